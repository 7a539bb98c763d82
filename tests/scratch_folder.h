// A test's scratch folder: made fresh and empty under the tests' temporary folder (TEST_TMPDIR,
// else the system's), with a name of its own, and removed with everything in it when the record
// goes, so that a test leaves no file behind whether it passes or fails.
#pragma once

#include <filesystem>
#include <string>

struct Scratch_Folder {
    explicit Scratch_Folder(const std::string &label = "scratch");
    ~Scratch_Folder();
    Scratch_Folder(const Scratch_Folder &) = delete;
    Scratch_Folder &operator=(const Scratch_Folder &) = delete;

    std::string file(const std::string &name) const { return (path / name).string(); }

    std::filesystem::path path; // empty when the folder could not be made
};

// The tests' temporary folder, ending in '/'.
std::string test_temporary_folder();
