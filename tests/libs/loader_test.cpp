/*
 * Exercises the library loader through the single shared FFLoader() state: the file name used for
 * each library, loading a whole set with its post-load steps, failing with the missing file's name
 * and rolling back, searching a given folder before the system path, and refusing a wrong major
 * version. Because every test works on that one loader, each test that changes it puts it back at
 * the end by clearing the file override, resetting the library path, restoring the expected
 * version or reloading, so later tests still find the libraries loaded.
 */
#include "ff_loader.h"
#include "ff_logger.h"
#include "file_names.h"

extern "C" {
#include <libavutil/log.h>
}

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
// Read before and after loading to check that loading a set leaves the process's working directory
// unchanged.
std::string CurrentDir() {
    return std::filesystem::current_path().string();
}
} // namespace

TEST(Loader, FileNamesOfTheLibraries) {
    EXPECT_EQ(FFLoader().GetLibraryFileName(libAVCodec), "libavcodec.so.59");
    EXPECT_EQ(FFLoader().GetLibraryFileName(libSwScale), "libswscale.so.6");
    EXPECT_EQ(FFLoader().GetLibraryFileName(libSDL), "libSDL2-2.0.so.0");
}

TEST(Loader, EngineSetLoadsAndRunsThePostLoadSteps) {
    const std::string before = CurrentDir();
    std::string error;
    ASSERT_TRUE(LoadLibrarySet(kEngineLibraries, "", error)) << error;
    EXPECT_TRUE(FFLoader().AreLibsLoaded(kEngineLibraries));
    EXPECT_TRUE(FFLoader().IsLibLoaded(libAVUtil));
    EXPECT_FALSE(FFLoader().IsLibLoaded(libAVDevice)); // in neither set
    EXPECT_TRUE(UnicodeProtocolRegistered());
    EXPECT_NE(TFFLogger::Instance(), nullptr); // created on demand by the libavutil step
    EXPECT_EQ(CurrentDir(), before);
}

TEST(Loader, MissingFileFailsWithTheNameAndRollsBackOnlyWhatItLoaded) {
    std::string error;
    ASSERT_TRUE(LoadLibrarySet(kEngineLibraries, "", error)) << error;
    const std::string before = CurrentDir();
    // The override makes only the SDL file unloadable; it is cleared at the end of the test so
    // later loads use the real file again.
    FFLoader().SetFileNameOverride(libSDL, "/nonexistent/folder/libSDL-missing.so");
    EXPECT_FALSE(LoadLibrarySet(kPlayerLibraries, "", error));
    // rfind at position 0 checks that the error starts with this prefix; the rest is the system's
    // own message.
    EXPECT_EQ(error.rfind("Load library /nonexistent/folder/libSDL-missing.so error: ", 0), 0u)
        << error;
    EXPECT_FALSE(FFLoader().AreLibsLoaded(kPlayerLibraries));
    // The engine's libraries were loaded before this call and stay in use.
    EXPECT_TRUE(FFLoader().AreLibsLoaded(kEngineLibraries));
    EXPECT_EQ(CurrentDir(), before);
    FFLoader().SetFileNameOverride(libSDL, "");
}

TEST(Loader, LibraryFolderIsSearchedFirstThenTheSystemPath) {
    // A folder without the library: the plain name is found on the system's search path.
    const auto folder = std::filesystem::temp_directory_path() / "kd_loader_empty_folder";
    std::filesystem::create_directories(folder);
    // Unloaded first so the load below has to find the file again rather than reuse a loaded copy.
    FFLoader().UnloadLib(libSwScale);
    EXPECT_FALSE(FFLoader().IsLibLoaded(libSwScale));
    std::string error;
    EXPECT_TRUE(LoadLibrarySet(LibBit(libSwScale), folder.string(), error)) << error;
    EXPECT_TRUE(FFLoader().IsLibLoaded(libSwScale));
    // Reset after loading with a folder, so later loads in this process do not search that folder
    // first.
    FFLoader().SetLibraryPath("");
}

TEST(Loader, VersionMismatchIsRefusedWithAMessage) {
    FFLoader().UnloadLib(libAVFilter);
    // Expecting major version 1 makes LoadLib refuse the real file and name both it and the
    // expected version; setting -1 afterwards returns to the normal expectation, and the reload
    // must then succeed.
    FFLoader().SetExpectedMajorForTest(libAVFilter, 1);
    EXPECT_FALSE(FFLoader().LoadLib(libAVFilter));
    EXPECT_NE(FFLoader().LastErrMsg().find("libavfilter.so.8"), std::string::npos)
        << FFLoader().LastErrMsg();
    EXPECT_NE(FFLoader().LastErrMsg().find("version 1 expected"), std::string::npos);
    EXPECT_FALSE(FFLoader().IsLibLoaded(libAVFilter));
    FFLoader().SetExpectedMajorForTest(libAVFilter, -1);
    EXPECT_TRUE(FFLoader().LoadLib(libAVFilter)) << FFLoader().LastErrMsg();
}
