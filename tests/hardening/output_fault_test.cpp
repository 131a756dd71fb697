// Faults on the output side and sources the program may not read, through `kaleondat-cli
// convert`: a missing output folder is created; a folder that cannot be written and a file in
// place of the folder are refused with a message when the file is added; a full disk fails the
// row with the library's words and the run goes on to its end without leaving empty files; an
// output named like its source is refused. A test run as root drops to an unprivileged user for
// the permission cases.

#include "bad_media.h"
#include "cli_runner.h"
#include "fixtures.h"
#include "sweep_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;
using fixtures::Fixture;

namespace hardening {
using namespace clitest;
namespace {

class OutputFaultTest : public ::testing::Test {
protected:
    OutputFaultTest() : s_("out") {}

    std::string Dat(const std::string& name) const {
        return s_.CopyOf(fixtures::Path(Fixture::VcdPalDat), name);
    }
    // As root the permission cases run the program as an unprivileged user, who must be able to
    // reach the program itself (a build under a private home folder cannot be reached).
    enum class TRunAs { Self, Nobody, Impossible };
    TRunAs PrepareUnprivilegedRun() const {
        if (geteuid() != 0)
            return TRunAs::Self;
        if (RunCli({"formats"}, std::chrono::seconds(30), {}, kNobody, kNobody).exitCode != 0)
            return TRunAs::Impossible;
        OpenForEveryone();
        return TRunAs::Nobody;
    }
    // Lets an unprivileged user walk the scratch folder and write where the program writes.
    void OpenForEveryone() const {
        for (const fs::path& p :
             {s_.Root(), s_.Root() / "src", s_.Root() / "out", s_.Root() / "home"})
            fs::permissions(p, fs::perms::all);
        fs::create_directories(s_.Root() / "config");
        fs::permissions(s_.Root() / "config", fs::perms::all);
    }

    TScratch s_;
};

TEST_F(OutputFaultTest, AMissingOutputFolderIsCreated) {
    const std::string dat = Dat("a.DAT");
    const fs::path folder = s_.Root() / "new" / "deeper";
    const CliResult r =
        RunCli({"convert", "--format", "501", "--output-dir", folder.string(), dat});
    ASSERT_FALSE(r.timedOut) << r.Dump();
    EXPECT_EQ(r.exitCode, 0) << r.Dump();
    const fixtures::MediaSummary m = fixtures::Summarize((folder / "a.avi").string());
    ASSERT_TRUE(m.opened) << m.error;
    EXPECT_NEAR(m.durationSec, 3.0, 0.3);
}

TEST_F(OutputFaultTest, AFileInPlaceOfTheFolderIsRefusedWhenAdding) {
    const std::string dat = Dat("a.DAT");
    const fs::path notAFolder = s_.Root() / "out" / "not_a_folder";
    std::ofstream(notAFolder) << "x";
    const CliResult r =
        RunCli({"convert", "--format", "501", "--output-dir", notAFolder.string(), dat});
    ASSERT_FALSE(r.timedOut) << r.Dump();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("***不能进行正常转换: " + notAFolder.string() + "/a.avi: Not a directory"),
              std::string::npos)
        << r.Dump();
    EXPECT_TRUE(r.out.empty()) << "no row is added";
}

TEST_F(OutputFaultTest, SeveralFilesIntoAnUnusableFolderFailEachAtTheStart) {
    // Adding several files keeps a row whose output the engine refused (the window does so);
    // the run then fails each of them by name instead of reporting anything done.
    const std::string a = Dat("a.DAT");
    const std::string b = Dat("b.DAT");
    const fs::path notAFolder = s_.Root() / "out" / "not_a_folder";
    std::ofstream(notAFolder) << "x";
    const CliResult r =
        RunCli({"convert", "--format", "501", "--output-dir", notAFolder.string(), a, b});
    ASSERT_FALSE(r.timedOut) << r.Dump();
    EXPECT_EQ(r.exitCode, 1);
    for (const std::string& source : {a, b}) {
        const std::string name = fs::path(source).stem().string() + ".avi";
        EXPECT_NE(r.err.find("***不能进行正常转换: " + (notAFolder / name).string() +
                             ": Not a directory"),
                  std::string::npos)
            << r.Dump();
        EXPECT_NE(r.err.find(source + ": At least one output file must be specified"),
                  std::string::npos)
            << r.Dump();
    }
    EXPECT_EQ(FinalStatuses(r.out), (std::vector<std::string>{"准备", "准备"})) << r.Dump();
}

TEST_F(OutputFaultTest, AFolderWithoutWritePermissionIsRefusedWhenAdding) {
    const TRunAs how = PrepareUnprivilegedRun();
    if (how == TRunAs::Impossible)
        GTEST_SKIP() << "running as root, and the unprivileged user cannot run " << KD_CLI_PATH;
    const bool root = how == TRunAs::Nobody;
    const std::string dat = Dat("a.DAT");
    const fs::path locked = s_.Root() / "out" / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    const CliResult r =
        RunCli({"convert", "--format", "501", "--output-dir", locked.string(), dat},
               std::chrono::seconds(30), {}, root ? kNobody : -1, root ? kNobody : -1);
    ASSERT_FALSE(r.timedOut) << r.Dump();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("***不能进行正常转换: " + locked.string() + "/a.avi: Permission denied"),
              std::string::npos)
        << r.Dump();
    EXPECT_TRUE(fs::is_empty(locked));
}

TEST_F(OutputFaultTest, AnUnreadableSourceIsNamedAndTheOthersAreConverted) {
    const TRunAs how = PrepareUnprivilegedRun();
    if (how == TRunAs::Impossible)
        GTEST_SKIP() << "running as root, and the unprivileged user cannot run " << KD_CLI_PATH;
    const bool root = how == TRunAs::Nobody;
    const std::string secret = Dat("secret.DAT");
    const std::string good = Dat("good.DAT");
    fs::permissions(secret, fs::perms::none);
    const std::string hash = root ? FileSha256(secret) : "";
    const int as = root ? kNobody : -1;

    const CliResult r =
        RunCli({"convert", "--format", "501", "--output-dir", s_.OutDir(), secret, good},
               std::chrono::seconds(30), {}, as, as);
    ASSERT_FALSE(r.timedOut) << r.Dump();
    EXPECT_EQ(r.exitCode, 1) << "a batch with a file left out is not a full success";
    EXPECT_NE(r.err.find("kaleondat-cli convert: " + secret + ": Permission denied"),
              std::string::npos)
        << r.Dump();
    const std::vector<std::string> statuses = FinalStatuses(r.out);
    EXPECT_EQ(statuses, std::vector<std::string>{"完成"}) << r.Dump();
    EXPECT_TRUE(fixtures::Summarize(s_.Out("good.avi")).opened);
    EXPECT_FALSE(fs::exists(s_.Out("secret.avi")));

    const CliResult p = RunCli({"probe", secret}, std::chrono::seconds(30), {}, as, as);
    EXPECT_EQ(p.exitCode, 1);
    EXPECT_NE(p.err.find(secret + ": Permission denied"), std::string::npos) << p.Dump();
    if (root) {
        EXPECT_EQ(FileSha256(secret), hash);
    }
}

TEST_F(OutputFaultTest, AnOutputNamedLikeItsSourceIsRefused) {
    // With overwriting chosen, an AVI source converted to AVI in its own folder would be written
    // over while it is being read.
    const std::string avi = s_.CopyOf(fixtures::Path(Fixture::Ntsc2997Avi), "same.avi");
    const std::string good = Dat("good.DAT");
    const std::string hash = FileSha256(avi);
    const std::string srcDir = (s_.Root() / "src").string();
    const CliResult r =
        RunCli({"convert", "--format", "501", "--overwrite", "--output-dir", srcDir, avi, good});
    ASSERT_FALSE(r.timedOut) << r.Dump();
    EXPECT_NE(r.err.find("[提示] 输出文件与源文件是同一个文件，不能覆盖源文件！" + avi),
              std::string::npos)
        << r.Dump();
    EXPECT_EQ(FinalStatuses(r.out), std::vector<std::string>{"完成"}) << r.Dump();
    EXPECT_EQ(FileSha256(avi), hash) << "the source was written over";
    EXPECT_TRUE(fixtures::Summarize(s_.Src("good.avi")).opened);
}

// A file-system of 200 KiB made for the test; skipped where mounting is not permitted.
class FullDiskTest : public OutputFaultTest {
protected:
    void SetUp() override {
        disk_ = s_.Root() / "small_disk";
        fs::create_directories(disk_);
        if (mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=200k") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                         << "): the full-disk case needs root in a system that allows mounts";
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_)
            umount2(disk_.c_str(), MNT_DETACH);
    }
    fs::path disk_;
    bool mounted_ = false;
};

TEST_F(FullDiskTest, EachRowFailsWithTheLibrarysWordsAndNoEmptyFileIsLeft) {
    const std::string first = Dat("first.DAT");
    const std::string second = Dat("second.DAT");
    const CliResult r =
        RunCli({"convert", "--format", "501", "--output-dir", disk_.string(), first, second});
    ASSERT_FALSE(r.timedOut) << r.Dump();
    EXPECT_EQ(r.exitCode, 1);
    // Both rows ran: the first fills the disk, the second finds it full; each says so.
    for (const std::string& source : {first, second})
        EXPECT_NE(r.err.find(source + ": av_interleaved_write_frame(): No space left on device"),
                  std::string::npos)
            << source << "\n"
            << r.Dump();
    EXPECT_NE(r.err.find("[KaleonDAT格式转换器] av_interleaved_write_frame(): No space left on "
                         "device"),
              std::string::npos);
    // A failed row is never reported done, nor left showing a conversion that is over: it keeps
    // "准备" when no progress came before the failure, else it reads "停止".
    const std::vector<std::string> statuses = FinalStatuses(r.out);
    ASSERT_EQ(statuses.size(), 2u) << r.Dump();
    for (const std::string& status : statuses)
        EXPECT_TRUE(status == "准备" || status == "停止") << status << "\n" << r.Dump();
    for (const fs::directory_entry& e : fs::directory_iterator(disk_))
        EXPECT_GT(e.file_size(), 0u) << e.path() << " is empty";
    EXPECT_FALSE(fs::exists(disk_ / "first.avi")) << "the second job found no room at all";
}

} // namespace
} // namespace hardening
