#pragma once

#include <string>

// An INI file read and written key by key: a missing file, section or key reads as the caller's
// default; writing creates the file, the section and the key as needed and keeps every other
// line. Sections and keys compare without regard to ASCII case. Each write replaces the file
// atomically (a temporary beside it, then rename), so a crash never leaves half a settings file.
class TIniFile {
public:
    explicit TIniFile(std::string path) : path_(std::move(path)) {}

    const std::string& Path() const { return path_; }
    bool Exists() const;

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // False (with the reason in `error`) when the file cannot be written.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value,
                     std::string* error = nullptr);

private:
    std::string path_;
};
