#pragma once

// A fresh folder per test (or per suite) with the program's home and settings folder inside it,
// so that the program run by a test never reads or writes the user's own.

#include <filesystem>
#include <string>

namespace hardening {

class TScratch {
public:
    explicit TScratch(const std::string& tag);
    ~TScratch();
    TScratch(const TScratch&) = delete;
    TScratch& operator=(const TScratch&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    std::string Src(const std::string& name) const { return (root_ / "src" / name).string(); }
    std::string Out(const std::string& name) const { return (root_ / "out" / name).string(); }
    std::string OutDir() const { return (root_ / "out").string(); }
    // A copy of a fixture in src/.
    std::string CopyOf(const std::string& fixturePath, const std::string& name) const;

private:
    std::filesystem::path root_;
};

// "%s" in `pattern` replaced by `file` (every occurrence).
std::string WithFile(const std::string& pattern, const std::string& file);

// True when `path` exists and is a regular file of size 0.
bool IsEmptyFile(const std::string& path);

} // namespace hardening
