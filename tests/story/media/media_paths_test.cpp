// A media file whose path is longer than the 255 bytes a document keeps: choosing it is refused
// and the user is told once for the document, not at every later choice.
#include "tests/story/play/play_session.h"

#include "shell/program/event_loop.h"
#include "store/interface/media_records.h"
#include "story/media/media_strings.h"
#include "story/media/media_tabs.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/testing/test_driver.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Writes a 512-byte zero header followed by the picture data. The picture is recorded through the
// current port, so the caller must have one set up.
void write_pict_file(const fs::path &file)
{
    Rect frame = {0, 0, 20, 20};
    PicHandle pic = OpenPicture(&frame);
    PaintRect(&frame);
    ClosePicture();
    std::vector<UInt8> bytes(512, 0);
    const std::vector<UInt8> data = pict_to_bytes(pic);
    bytes.insert(bytes.end(), data.begin(), data.end());
    KillPicture(pic);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
}

class Media_Paths : public Play_Session {};

TEST_F(Media_Paths, APathLongerThanADocumentKeepsIsRefusedAndToldOnce)
{
    start_example("population.qrm");
    run_loop_until_idle();
    fs::path deep = folder;
    // Each pass adds a separator and 60 letters, so a 40-byte start ends at 345. Many short
    // folders are used because file systems limit the length of a single name.
    while (deep.string().size() < 300)
        deep /= std::string(60, 'd');
    fs::create_directories(deep);
    write_pict_file(deep / "herd.pct");
    set_standard_file_folder(deep.string());
    alerts.clear();

    // The second pass must be refused like the first but add no alert.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The position is worked out inside the callback, when the dialog is on screen. The click
        // selects the folder's only file, and the scripted Open button then takes it.
        script_dialog_check([](DialogPtr) {
            const Rect r = standard_file_dialog_rect();
            post_click(Point{SInt16(r.top + kSFListRect.top + 9), SInt16(r.left + 60)});
        });
        script_dialog_click(sfItemOpenButton);
        Media_Tab tab{};
        EXPECT_FALSE(choose_picture_tab_file(&tab)) << "attempt " << attempt;
        // An empty script proves that the dialog really came up on this attempt too.
        EXPECT_EQ(dialog_script_left(), 0u);
        // A refused choice must leave the tab unnamed, not holding a shortened path.
        EXPECT_EQ(tab.location.name[0], 0);
    }
    ASSERT_EQ(alerts.size(), 1u) << "told once for the document";
    EXPECT_NE(alerts[0].text.find("255"), std::string::npos) << alerts[0].text;
    EXPECT_NE(alerts[0].text.find("herd.pct"), std::string::npos) << alerts[0].text;
}

} // namespace
