// The fixture of the media tests: the platform layer headless with the resource file, the test
// clock, sounds in the capture sink, a scratch folder of the test's own (the document's folder),
// and a record of the alerts shown.
#pragma once

#include "store/interface/interface_services.h"
#include "store/services/shell_services.h"
#include "toolbox/files/files.h"
#include "toolbox/resources.h"
#include "toolbox/sound/sound.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// A file that cannot be opened gives an empty vector, because the iterator of a failed stream
// already equals the end.
inline std::vector<UInt8> file_bytes(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<UInt8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Media_Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(InitResources(), 0);
        start_test_session(1000);
        use_sound_capture(true);
        clear_sound_capture();
        // The list is static and outlives each fixture object, so alerts of the previous test
        // would otherwise be counted in this one.
        alerts().clear();
        // The message is a Pascal string, with its length in byte 0 and its text from byte 1.
        // Alert 911 with the text "x" is recorded as "911 x".
        shell_services().show_message_alert = [](short id, ConstStringPtr message) {
            alerts().push_back(std::to_string(id) + " " +
                               std::string(reinterpret_cast<const char *>(message + 1), message[0]));
            return true;
        };
        const char *tmp = std::getenv("TEST_TMPDIR");
        // The test name and process id keep tests running side by side out of each other's
        // folders. An unset or empty TEST_TMPDIR falls back to the system's temporary directory.
        folder = std::filesystem::path(tmp && *tmp ? tmp : std::filesystem::temp_directory_path().string()) /
                 ("media_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                  std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // Only the path is set here and no model.QRM is written; what matters is its folder,
        // beside which media are looked for.
        set_media_document_path((folder / "model.QRM").string().c_str());
    }
    void TearDown() override
    {
        set_file_write_limit(-1);
        clear_dialog_script();
        end_test_session();
        use_sound_capture(false);
        clear_sound_capture();
        reset_shell_services();
        set_media_document_path("");
        use_real_clock();
        std::filesystem::remove_all(folder);
    }

    // Static, so that the alert hook, which captures nothing, can reach it.
    static std::vector<std::string> &alerts()
    {
        static std::vector<std::string> shown;
        return shown;
    }
    std::string path(const std::string &relative) const { return (folder / relative).string(); }
    // Creates the folders on the way first, since opening a stream does not: "SOUNDS/Click.WAV"
    // needs SOUNDS to exist. The temporary stream closes at the end of the statement, so the file
    // is complete on return.
    void write(const std::string &relative, const std::vector<UInt8> &bytes) const
    {
        std::filesystem::create_directories((folder / relative).parent_path());
        std::ofstream(folder / relative, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                                  std::streamsize(bytes.size()));
    }
    // The name may have at most 255 bytes, as its length is kept in one byte.
    static void set_name(File_Location *location, const std::string &name)
    {
        *location = File_Location{};
        location->name[0] = UInt8(name.size());
        std::memcpy(location->name + 1, name.data(), name.size());
    }
    static std::string name_of(const File_Location &location)
    {
        return std::string(reinterpret_cast<const char *>(location.name + 1), location.name[0]);
    }

    std::filesystem::path folder;
};
