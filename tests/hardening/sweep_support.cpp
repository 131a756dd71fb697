#include "sweep_support.h"

#include <cstdlib>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;

namespace hardening {

TScratch::TScratch(const std::string& tag) {
    std::random_device rd;
    root_ = fs::temp_directory_path() /
            ("kd_hard_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
    fs::create_directories(root_ / "src");
    fs::create_directories(root_ / "out");
    fs::create_directories(root_ / "home");
    // Inherited by the program: its settings file and default folder are the test's own.
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("KALEONDAT_CONFIG_DIR", (root_ / "config").c_str(), 1);
}

TScratch::~TScratch() {
    std::error_code ec;
    // Files a test made unreadable or read-only are still removable by their owner.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
}

std::string TScratch::CopyOf(const std::string& fixturePath, const std::string& name) const {
    const fs::path to = root_ / "src" / name;
    fs::copy_file(fixturePath, to, fs::copy_options::overwrite_existing);
    return to.string();
}

std::string WithFile(const std::string& pattern, const std::string& file) {
    std::string text = pattern;
    for (size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at)) {
        text.replace(at, 2, file);
        at += file.size();
    }
    return text;
}

bool IsEmptyFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && fs::file_size(path, ec) == 0;
}

} // namespace hardening
