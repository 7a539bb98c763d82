// Media tabs: a file the document names is found at its path, or by its own name (any case) in
// the Sounds, Graphics or Movies folder beside the document, the tab then naming it; a file still
// missing asks dialog 918, whose answers 2 and 5 hold for the rest of one open; the emptiness tests
// and the duplication of a picture tab.
#include "story/media/media_strings.h"
#include "story/media/media_tabs.h"
#include "story/media/movies.h"
#include "story/media/pictures.h"
#include "tests/story/media/media_fixture.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/memory.h"
#include "toolbox/movies/movie_file.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw.h"
#include "toolbox/sound/wave.h"

#include <sys/stat.h>

namespace {

std::vector<UInt8> small_wave()
{
    Wave_Sound s;
    s.rate = 8000;
    s.channels = 1;
    s.bits = 8;
    s.samples.assign(80, 128);
    return wave_bytes(s);
}

// A PICT file: the 512-byte header, then a recorded picture of the frame.
std::vector<UInt8> pict_file(Rect frame)
{
    GWorldPtr world = nullptr;
    CGrafPtr port;
    GDHandle device;
    GetGWorld(&port, &device);
    NewGWorld(&world, 32, &frame, nullptr, nullptr, 0);
    SetGWorld(world, nullptr);
    PicHandle pic = OpenPicture(&frame);
    PaintRect(&frame);
    ClosePicture();
    SetGWorld(port, device);
    DisposeGWorld(world);
    std::vector<UInt8> bytes(512, 0);
    const std::vector<UInt8> data = pict_to_bytes(pic);
    bytes.insert(bytes.end(), data.begin(), data.end());
    KillPicture(pic);
    return bytes;
}

class MediaTabs : public Media_Test {
protected:
    Media_Tab tab_naming(const std::string &name)
    {
        Media_Tab tab{};
        set_name(&tab.location, name);
        return tab;
    }
};

} // namespace

TEST_F(MediaTabs, AFileMovedBesideTheModelIsFoundAndTheTabUpdated)
{
    write("SOUNDS/Click.WAV", small_wave());
    write("Graphics/scene.pct", pict_file(Rect{0, 0, 30, 40}));
    write("Movies/intro.mov", {1, 2, 3});
    write("here.wav", small_wave());
    struct Case {
        SInt32 kind;
        std::string stored;
        std::string found; // relative to the folder
    } cases[] = {
        {kMediaSound, "/gone/away/click.wav", "SOUNDS/Click.WAV"},
        {kMediaSound, "click.wav", "SOUNDS/Click.WAV"},               // a bare name
        {kMediaSound, "D:\\old\\CLICK.wav", "SOUNDS/Click.WAV"},      // Windows separators
        {kMediaSound, "Disk:Sounds:click.wav", "SOUNDS/Click.WAV"},   // classic separators
        {kMediaSound, path("here.wav"), "here.wav"},                 // still at its path
        {kMediaPicture, "/elsewhere/Scene.PCT", "Graphics/scene.pct"},
        {kMediaMovie, "/elsewhere/intro.mov", "Movies/intro.mov"},
    };
    for (Case &c : cases) {
        Media_Tab tab = tab_naming(c.stored);
        EXPECT_TRUE(resolve_media_tab(&tab, c.kind, true)) << c.stored;
        EXPECT_EQ(name_of(tab.location), path(c.found)) << c.stored;
        if (c.kind == kMediaPicture) {
            Handle tab_handle = new_media_tab();
            *reinterpret_cast<Media_Tab *>(*tab_handle) = tab;
            const Rect frame = tab_picture_frame(tab_handle);
            EXPECT_EQ(frame.bottom, 30);
            EXPECT_EQ(frame.right, 40);
            dispose_picture_tab(tab_handle);
        }
    }
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_TRUE(alerts().empty());
}

TEST_F(MediaTabs, MissingFileAnswersHoldAsTheUserChose)
{
    // Each step: the answer scripted for the dialog (0: the dialog must not come), whether the tab
    // keeps its name.
    struct Step {
        SInt16 answer;
        bool keeps;
    };
    auto run = [&](const std::vector<Step> &steps, const char *what) {
        int i = 0;
        for (const Step &s : steps) {
            if (s.answer)
                script_dialog_click(s.answer);
            Media_Tab tab = tab_naming("/nowhere/missing" + std::to_string(i) + ".wav");
            const size_t before = dialog_script_left();
            EXPECT_EQ(resolve_media_tab(&tab, kMediaSound, true), s.keeps) << what << " step " << i;
            EXPECT_EQ(tab.location.name[0] != 0, s.keeps) << what << " step " << i;
            EXPECT_EQ(dialog_script_left(), s.answer ? before - 1 : before) << what << " step " << i;
            ++i;
        }
        clear_dialog_script();
    };
    // 1 keeps this time and 4 drops this time: both ask again; 2 keeps every later one unasked.
    run({{kKeepMissingOnce, true}, {kDropMissingOnce, false}, {kKeepMissingAll, true}, {0, true}, {0, true}},
        "first open");
    // A new open asks again; 5 drops every later one unasked.
    set_media_document_path((folder / "model.QRM").string().c_str());
    run({{kDropMissingAll, false}, {0, false}, {0, false}}, "second open");
    set_media_document_path((folder / "model.QRM").string().c_str());
    run({{kKeepMissingOnce, true}}, "third open");
    // Without report nothing is asked and the name stays.
    Media_Tab quiet = tab_naming("/nowhere/quiet.wav");
    EXPECT_TRUE(resolve_media_tab(&quiet, kMediaSound, false));
}

TEST_F(MediaTabs, TheDialogShowsTheMessageNamingTheFile)
{
    std::string shown;
    script_dialog_check([&](DialogPtr dialog) {
        SInt16 type;
        Handle item;
        Rect box;
        GetDItem(dialog, 3, &type, &item, &box);
        Str255 text;
        GetIText(item, text);
        shown.assign(reinterpret_cast<const char *>(text + 1), text[0]);
    });
    script_dialog_click(kDropMissingOnce);
    Media_Tab tab = tab_naming("/nowhere/scene.pct");
    EXPECT_FALSE(resolve_media_tab(&tab, kMediaPicture, true));
    EXPECT_NE(shown.find("/nowhere/scene.pct"), std::string::npos) << shown;
    EXPECT_NE(shown.find("picture"), std::string::npos) << shown;
}

// A tab read without a file name has nothing open, unless it is a picture that came with the
// document.
TEST_F(MediaTabs, AnUnnamedTabKeepsOnlyAPictureOfItsOwn)
{
    for (SInt32 kind : {kMediaMovie, kMediaSound, kMediaPicture}) {
        Handle stale = NewHandleClear(8);
        Media_Tab tab{};
        tab.data = stale;
        EXPECT_FALSE(resolve_media_tab(&tab, kind, true));
        EXPECT_EQ(tab.data, kind == kMediaPicture ? stale : nullptr) << kind;
        DisposeHandle(stale);
    }
}

TEST_F(MediaTabs, EmptinessAndDuplication)
{
    EXPECT_TRUE(media_tab_is_empty(nullptr));
    EXPECT_FALSE(tab_has_picture(nullptr));
    EXPECT_TRUE(picture_tab_is_empty(nullptr));
    // A picture in memory and no name: content, but an empty tab for the name test.
    Handle tab = new_media_tab();
    GWorldPtr world = nullptr;
    Rect frame = {0, 0, 12, 16};
    CGrafPtr port;
    GDHandle device;
    GetGWorld(&port, &device);
    NewGWorld(&world, 32, &frame, nullptr, nullptr, 0);
    SetGWorld(world, nullptr);
    PicHandle pic = OpenPicture(&frame);
    PaintOval(&frame);
    ClosePicture();
    SetGWorld(port, device);
    DisposeGWorld(world);
    reinterpret_cast<Media_Tab *>(*tab)->data = picture_record_of(pic);
    KillPicture(pic);
    EXPECT_TRUE(media_tab_is_empty(tab));
    EXPECT_TRUE(tab_has_picture(tab));
    EXPECT_EQ(tab_picture_frame(tab).right, 16);
    // A byte copy made independent: freeing the original leaves the copy whole.
    Handle copy = tab;
    ASSERT_EQ(HandToHand(&copy), noErr);
    duplicate_media_tab_handles(reinterpret_cast<Media_Tab *>(*copy));
    EXPECT_NE(reinterpret_cast<Media_Tab *>(*copy)->data, reinterpret_cast<Media_Tab *>(*tab)->data);
    dispose_picture_tab(tab);
    EXPECT_TRUE(tab_has_picture(copy));
    EXPECT_EQ(tab_picture_frame(copy).bottom, 12);
    dispose_picture_tab(copy);
}

namespace {

std::vector<UInt8> media_fixture(const char *name)
{
    return file_bytes(std::string(QUOREL_FIXTURES) + "/media/" + name);
}

// A file that claims `size` bytes without holding them: only its length is real.
void write_sparse(const std::string &file, const std::vector<UInt8> &head, long long size)
{
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(head.data()), std::streamsize(head.size()));
    std::filesystem::resize_file(file, std::uintmax_t(size));
}

} // namespace

// A file the document names that is there but does not open is told by what is wrong with it,
// never as a file that cannot be found: a folder or a pipe is not a file, a cut file is damaged,
// a 1 GB picture too large, a PNG or JPEG image or a text of another kind. A pipe never holds
// the read.
TEST_F(MediaTabs, TheQuestionSaysWhatIsWrongWithTheFile)
{
    std::vector<UInt8> cut_wave = small_wave();
    cut_wave.resize(40);
    std::vector<UInt8> bad_frame = pict_file(Rect{0, 0, 30, 40});
    bad_frame[512 + 6] = bad_frame[512 + 2]; // bottom = top
    bad_frame[512 + 7] = bad_frame[512 + 3];
    write("cut.wav", cut_wave);
    write("text.wav", {'h', 'e', 'l', 'l', 'o'});
    write("bad.pct", bad_frame);
    write("checks.png", media_fixture("checks.png"));
    write("gradient.jpg", media_fixture("gradient.jpg"));
    write("notes.txt", std::vector<UInt8>(600, 'x'));
    write_sparse(path("huge.pct"), pict_file(Rect{0, 0, 30, 40}), 1LL << 30);
    std::filesystem::create_directories(folder / "folder.pct");
    ASSERT_EQ(mkfifo(path("pipe.wav").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(path("pipe.pct").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(path("pipe.mov").c_str(), 0600), 0);
    struct Case {
        SInt32 kind;
        const char *file;
        Media_Problem problem;
    } cases[] = {
        {kMediaSound, "gone.wav", Media_Problem::missing},
        {kMediaSound, "pipe.wav", Media_Problem::not_a_file},
        {kMediaSound, "cut.wav", Media_Problem::damaged},
        {kMediaSound, "text.wav", Media_Problem::other_kind},
        {kMediaPicture, "gone.pct", Media_Problem::missing},
        {kMediaPicture, "pipe.pct", Media_Problem::not_a_file},
        {kMediaPicture, "folder.pct", Media_Problem::not_a_file},
        {kMediaPicture, "bad.pct", Media_Problem::damaged},
        {kMediaPicture, "huge.pct", Media_Problem::too_large},
        {kMediaPicture, "checks.png", Media_Problem::image},
        {kMediaPicture, "gradient.jpg", Media_Problem::image},
        {kMediaPicture, "notes.txt", Media_Problem::other_kind},
        {kMediaMovie, "gone.mov", Media_Problem::missing},
        {kMediaMovie, "pipe.mov", Media_Problem::not_a_file},
    };
    init_movies(); // the movie layer is there: a movie file is told by what is wrong with it
    for (const Case &c : cases) {
        std::string shown;
        script_dialog_check([&](DialogPtr dialog) { shown = dialog_item_text(dialog, 3); });
        script_dialog_click(kKeepMissingOnce);
        Media_Tab tab = tab_naming(path(c.file));
        resolve_media_tab(&tab, c.kind, true);
        EXPECT_EQ(shown, media_problem_message(c.kind, c.problem, path(c.file))) << c.file;
        clear_dialog_script();
        if (c.kind == kMediaPicture)
            close_picture_tab(&tab);
    }
    shutdown_movies();
    EXPECT_EQ(media_problem_message(kMediaPicture, Media_Problem::missing, "x"), media_message(kMissingPictureText, "x"));
    EXPECT_NE(media_problem_message(kMediaPicture, Media_Problem::damaged, "x"),
              media_problem_message(kMediaPicture, Media_Problem::missing, "x"));
}

// Every reader of a named media file takes a pipe for what it is, at once: the sound and movie
// players, the picture file check and the image conversion.
TEST_F(MediaTabs, EveryMediaReaderRefusesAPipeWithoutWaiting)
{
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    Wave_Sound sound;
    EXPECT_EQ(read_wave_file(path("pipe"), &sound), wave_not_a_file);
    Movie movie = nullptr;
    EXPECT_EQ(open_movie(path("pipe"), &movie), paramErr);
    EXPECT_EQ(movie, nullptr);
    File_Location location;
    set_name(&location, path("pipe"));
    alerts().clear();
    EXPECT_EQ(open_picture_file(&location, nullptr), nullptr);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0], "911 " + media_problem_message(kMediaPicture, Media_Problem::not_a_file, path("pipe")));
    std::string image = path("pipe");
    EXPECT_EQ(convert_image_to_pict(&image, nullptr), -1);
}
