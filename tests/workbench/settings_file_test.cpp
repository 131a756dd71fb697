/*
 * Checks the settings helpers against a real ini file kept in a folder that belongs to one test.
 * SetUp points HOME and KALEONDAT_CONFIG_DIR into that folder before any test calls
 * settings::SystemIni. As a result the file resolves to config/system.ini beneath it, and the
 * default output folder to home/Video_Directory. The tests cover the first start, case-insensitive
 * reading with "Error" taken as a missing value, and the fallback when a saved folder cannot be
 * made. They also cover the four accepted snapshot types and the error text of a failed write.
 */
#include "settings_file.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Reads in binary mode so the \r\n line ends the ini writer produces reach the comparison
// unchanged.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A home and a settings folder of the test's own.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep concurrent processes and separate tests out of one
        // folder; remove_all drops anything an earlier crashed run left behind.
        root = fs::temp_directory_path() /
               ("kd_settings_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "home");
        // Both variables must be set before a test builds its TIniFile, since the expected paths
        // below depend on them; the config folder itself is not created here.
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("KALEONDAT_CONFIG_DIR", (root / "config").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

} // namespace

TEST_F(SettingsTest, FirstStartCreatesTheFileAndTheDefaultFolders) {
    TIniFile ini = settings::SystemIni();
    // Nothing has been written yet, so the first load has to create the file as well as the output
    // folder.
    EXPECT_FALSE(ini.Exists());
    const std::string out = settings::LoadOutputDir(ini);
    EXPECT_EQ(out, (root / "home" / "Video_Directory").string());
    EXPECT_TRUE(fs::is_directory(out));
    EXPECT_EQ(settings::LoadSnapshotType(ini), "BMP");
    EXPECT_EQ(ini.Path(), (root / "config" / "system.ini").string());
    // The whole file is compared byte for byte: CRLF line ends and an empty line between the two
    // sections.
    EXPECT_EQ(ReadAll(ini.Path()),
              "[OutPath]\r\nOutPath=" + out + "\r\n\r\n[SnapShot]\r\nPicture=BMP\r\n");
}

TEST_F(SettingsTest, SavedValuesMissingValuesAndErrorValues) {
    TIniFile ini = settings::SystemIni();
    fs::create_directories(root / "config");
    const std::string saved = (root / "home" / "新建 文件夹" / "out").string();
    // Lower-case section and key, spaces round the "=", and a path with a space and a non-ASCII
    // folder name; the load still returns the path without the leading space, so lookup ignores
    // case and the value is trimmed.
    std::ofstream(ini.Path()) << "; kept comment\n[outpath]\noutpath = " << saved
                              << "\n[SnapShot]\nPicture=Error\n[skin]\nSetSkin=skin3\n";
    // A saved folder that does not exist yet is created and used.
    EXPECT_EQ(settings::LoadOutputDir(ini), saved);
    EXPECT_TRUE(fs::is_directory(saved));
    // "Error" counts as missing: BMP is written over it, other keys and lines stay.
    EXPECT_EQ(settings::LoadSnapshotType(ini), "BMP");
    // Reading back with "Error" as default shows BMP replaced the stored value, while the [skin]
    // key, read here in other case, is kept.
    EXPECT_EQ(ini.ReadString("SnapShot", "Picture", "Error"), "BMP");
    EXPECT_EQ(ini.ReadString("SKIN", "setskin", "Error"), "skin3");
    EXPECT_NE(ReadAll(ini.Path()).find("; kept comment"), std::string::npos);
    EXPECT_EQ(ini.ReadString("skin", "Missing", "Error"), "Error");

    // Truncating leaves only an OutPath of "Error" in the file.
    std::ofstream(ini.Path(), std::ios::trunc) << "[OutPath]\nOutPath=Error\n";
    EXPECT_EQ(settings::LoadOutputDir(ini), settings::DefaultOutputDir());
    // The default folder is also written back in place of "Error".
    EXPECT_EQ(settings::ReadValue(ini, "OutPath", "OutPath"), settings::DefaultOutputDir());
}

TEST_F(SettingsTest, UncreatableFolderFallsBackAndMissingFolderIsNotSaved) {
    TIniFile ini = settings::SystemIni();
    std::ofstream(root / "home" / "plainfile") << "x";
    // plainfile is a regular file, so no folder can be created beneath it; WriteValue stores the
    // path anyway and only the load rejects it.
    const std::string impossible = (root / "home" / "plainfile" / "sub").string();
    ASSERT_TRUE(settings::WriteValue(ini, "OutPath", "OutPath", impossible));
    EXPECT_EQ(settings::LoadOutputDir(ini), settings::DefaultOutputDir());
    EXPECT_EQ(settings::ReadValue(ini, "OutPath", "OutPath"), settings::DefaultOutputDir());

    // SaveOutputDir returns false for a folder that does not exist and keeps the stored value; an
    // existing folder is stored and read back.
    EXPECT_FALSE(settings::SaveOutputDir(ini, (root / "gone").string()));
    EXPECT_EQ(settings::ReadValue(ini, "OutPath", "OutPath"), settings::DefaultOutputDir());
    EXPECT_TRUE(settings::SaveOutputDir(ini, (root / "home").string()));
    EXPECT_EQ(settings::ReadValue(ini, "OutPath", "OutPath"), (root / "home").string());
}

TEST_F(SettingsTest, SnapshotTypeKeepsTheFourValidValues) {
    TIniFile ini = settings::SystemIni();
    for (const char* v : {"BMP", "JPG", "GIF", "PNG"}) {
        settings::WriteValue(ini, "SnapShot", "Picture", v);
        EXPECT_EQ(settings::LoadSnapshotType(ini), v);
    }
    settings::WriteValue(ini, "SnapShot", "Picture", "jpg");
    EXPECT_EQ(settings::LoadSnapshotType(ini), "BMP");
    EXPECT_EQ(settings::LoadSnapshotDir(ini), settings::DefaultSnapshotDir());
    EXPECT_TRUE(fs::is_directory(settings::DefaultSnapshotDir()));
}

TEST_F(SettingsTest, UnwritableSettingsFolderReportsTheReason) {
    // Permission bits do not stop root, so the write would succeed and the check would prove
    // nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes everywhere";
    fs::create_directories(root / "ro");
    // Read and search only: the folder can be listed but no file can be created in it.
    fs::permissions(root / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    TIniFile ini((root / "ro" / "system.ini").string());
    std::string error;
    EXPECT_FALSE(ini.WriteString("a", "b", "c", &error));
    // The error text carries the system's reason, and the whole string is printed if the check
    // fails.
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
    // Restores write access so TearDown's remove_all can delete the folder.
    fs::permissions(root / "ro", fs::perms::owner_all);
}
