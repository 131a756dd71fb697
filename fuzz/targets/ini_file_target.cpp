#include "fuzz_targets.h"

#include "ini_file.h"
#include "settings_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kdfuzz {

namespace {

// One file per process: parallel fuzzing jobs must not share it.
std::string TempIniPath() {
    return (std::filesystem::temp_directory_path() /
            ("kd_fuzz_ini_" + std::to_string(::getpid()) + ".ini"))
        .string();
}

[[noreturn]] void Broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "settings file: %s (%s)\n", what, detail.c_str());
    std::abort();
}

} // namespace

std::string IniFile(const uint8_t* data, size_t size) {
    const std::string path = TempIniPath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TIniFile ini(path);
    // The keys the program reads at start-up and when it takes a snapshot.
    const std::string outPath = settings::ReadValue(ini, "OutPath", "OutPath");
    const std::string snapDir = settings::ReadValue(ini, "SnapShot", "Dir");
    const std::string picture = settings::ReadValue(ini, "SnapShot", "Picture");
    const std::string skin = settings::ReadValue(ini, "skin", "SetSkin");

    // A write keeps every other key and reads back as written.
    const std::string written = "/tmp/kd fuzz/输出";
    std::string error;
    if (!ini.WriteString("OutPath", "OutPath", written, &error))
        Broken("write failed", error);
    const std::string back = settings::ReadValue(ini, "OutPath", "OutPath");
    if (back != written)
        Broken("a written key reads back differently", back);
    if (settings::ReadValue(ini, "SnapShot", "Dir") != snapDir)
        Broken("a write changed another key", "SnapShot/Dir");
    if (settings::ReadValue(ini, "SnapShot", "Picture") != picture)
        Broken("a write changed another key", "SnapShot/Picture");
    if (settings::ReadValue(ini, "skin", "SetSkin") != skin)
        Broken("a write changed another key", "skin/SetSkin");

    // The snapshot type is checked and repaired in place.
    const std::string type = settings::LoadSnapshotType(ini);
    if (type != "BMP" && type != "JPG" && type != "GIF" && type != "PNG")
        Broken("snapshot type out of range", type);
    std::remove(path.c_str());
    return outPath + "|" + snapDir + "|" + picture + "|" + skin + "|" + type;
}

} // namespace kdfuzz
