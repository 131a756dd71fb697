/*
 * Locates the configuration folder and system.ini from environment variables, and reads and writes
 * the saved output folder and snapshot settings through the ini file. Reads go through ReadValue,
 * which turns the sentinel default into an empty string, and writes go through WriteValue, which
 * creates the ini's folder first. The Load functions repair what they read: a missing, invalid or
 * uncreatable value is replaced by the default, which is also written back.
 */
#include "settings_file.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace settings {

namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to /tmp, so every default path is still absolute.
    return (home && *home) ? home : "/tmp";
}

bool MakeFolder(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Success means the folder exists afterwards, whether it was just made or was already there.
    return fs::is_directory(folder, ec);
}

// Uses the saved folder of `section`/`key`, created when needed; the default otherwise.
std::string LoadFolder(TIniFile& ini, const char* section, const char* key,
                       const std::string& fallback) {
    const std::string saved = ReadValue(ini, section, key);
    if (!saved.empty() && MakeFolder(saved))
        return saved;
    // The default is saved even if it could not be created; the result of creating it is not
    // checked.
    MakeFolder(fallback);
    WriteValue(ini, section, key, fallback);
    return fallback;
}

} // namespace

std::string ConfigFolder() {
    if (const char* dir = std::getenv("KALEONDAT_CONFIG_DIR"); dir && *dir)
        return dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::string(xdg) + "/kaleondat";
    return HomeFolder() + "/.config/kaleondat";
}

TIniFile SystemIni() {
    return TIniFile(ConfigFolder() + "/system.ini");
}

std::string DefaultOutputDir() {
    return HomeFolder() + "/Video_Directory";
}

std::string DefaultSnapshotDir() {
    return DefaultOutputDir() + "/快照";
}

std::string ReadValue(const TIniFile& ini, const char* section, const char* key) {
    // The sentinel lets a missing key and a key holding an empty string both come back as "".
    const std::string v = ini.ReadString(section, key, "Error");
    return v == "Error" ? std::string() : v;
}

bool WriteValue(TIniFile& ini, const char* section, const char* key, const std::string& value) {
    const fs::path folder = fs::path(ini.Path()).parent_path();
    if (!folder.empty())
        MakeFolder(folder.string());
    return ini.WriteString(section, key, value);
}

std::string LoadOutputDir(TIniFile& ini) {
    return LoadFolder(ini, "OutPath", "OutPath", DefaultOutputDir());
}

bool SaveOutputDir(TIniFile& ini, const std::string& outputDir) {
    std::error_code ec;
    if (outputDir.empty() || !fs::is_directory(outputDir, ec))
        return false;
    return WriteValue(ini, "OutPath", "OutPath", outputDir);
}

std::string LoadSnapshotType(TIniFile& ini) {
    const std::string v = ReadValue(ini, "SnapShot", "Picture");
    // The comparison is case-sensitive, so a saved "png" counts as invalid and is replaced by BMP.
    if (v == "BMP" || v == "JPG" || v == "GIF" || v == "PNG")
        return v;
    WriteValue(ini, "SnapShot", "Picture", "BMP");
    return "BMP";
}

std::string LoadSnapshotDir(TIniFile& ini) {
    return LoadFolder(ini, "SnapShot", "Dir", DefaultSnapshotDir());
}

} // namespace settings
