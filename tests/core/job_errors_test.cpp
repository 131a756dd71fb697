// Files that cannot be opened, inputs that end early, outputs that stay empty.

#include "job_test_support.h"
#include "temporary_output.h"

#include <fstream>

namespace {

// Checks what a job reports when an input or output cannot be opened, that a truncated input still
// converts, and how outputs reach their final names. OpenInputFile returns false and
// OpenOutputFile returns -1 on failure, and LastError names the file and the reason. While a run
// writes, the output lives under a ".kdpart" name, and the final name is only written when the run
// ends. An output that never ran is deleted. TemporaryOutputName and IsPlainOutputFile are tested
// directly, with long multi-byte names and with targets that are not files.
TEST_F(JobTest, MissingInputNamesTheFileAndTheReason) {
    const std::string missing = Out("no such.DAT");
    TCustomFFmpeg job(20);
    job.Reset();
    EXPECT_FALSE(job.OpenInputFile(missing));
    EXPECT_EQ(job.LastError(), missing + ": No such file or directory");
    EXPECT_EQ(job.InputCount(), 0);
}

TEST_F(JobTest, ZeroByteInputFailsWithAClearMessage) {
    const std::string empty = fixtures::Path(fixtures::Fixture::EmptyDat);
    TCustomFFmpeg job(20);
    job.Reset();
    EXPECT_FALSE(job.OpenInputFile(empty));
    // A zero-byte file gives the format error rather than the missing-file error.
    EXPECT_EQ(job.LastError(), empty + ": Invalid data found when processing input");
}

TEST_F(JobTest, TruncatedInputConvertsWhatItHas) {
    const std::string input = fixtures::Path(fixtures::Fixture::TruncatedDat);
    const std::string output = Out("cut.avi");
    TCustomFFmpeg job(20);
    job.Reset();
    ASSERT_TRUE(job.OpenInputFile(input)) << job.LastError();
    ASSERT_EQ(job.OpenOutputFile(output), 1);
    job.Start(false);
    EXPECT_TRUE(job.Finished()) << job.ExceptionMessage();
    const fixtures::MediaSummary out = fixtures::Summarize(output);
    ASSERT_TRUE(out.opened) << out.error;
    EXPECT_EQ(out.count("video"), 1);
    EXPECT_EQ(out.count("audio"), 1);
    // About 60 % of the 3 s original.
    EXPECT_GT(out.durationSec, 1.0);
    EXPECT_LT(out.durationSec, 2.5);
    // Decodable pictures, and not only a duration, must reach the output.
    EXPECT_GT(fixtures::CountDecoded(output, "video"), 25);
}

TEST_F(JobTest, OutputErrorsNameTheFile) {
    const std::string input = fixtures::Path(fixtures::Fixture::VcdPalDat);
    TCustomFFmpeg job(20);
    job.Reset();
    ASSERT_TRUE(job.OpenInputFile(input));
    const std::string noFolder = Out("missing/x.avi");
    // A missing folder already fails at OpenOutputFile, and the message gives the full path.
    EXPECT_EQ(job.OpenOutputFile(noFolder), -1);
    EXPECT_EQ(job.LastError(), noFolder + ": No such file or directory");
    const std::string unknown = Out("x.notaformat");
    EXPECT_EQ(job.OpenOutputFile(unknown), -1);
    EXPECT_EQ(job.LastError(), "Unable to find a suitable output format for '" + unknown + "'");
    EXPECT_EQ(job.OutputCount(), 0);
    // Neither failed open creates a file.
    EXPECT_FALSE(std::filesystem::exists(unknown));
}

TEST_F(JobTest, AnOutputThatStaysEmptyIsDeleted) {
    const std::string input = fixtures::Path(fixtures::Fixture::VcdPalDat);
    const std::string output = Out("never.avi");
    {
        TCustomFFmpeg job(20);
        job.Reset();
        ASSERT_TRUE(job.OpenInputFile(input));
        ASSERT_EQ(job.OpenOutputFile(output), 1);
        // Checked but not opened: a waiting job leaves nothing under its final name.
        EXPECT_FALSE(std::filesystem::exists(output));
        // Closing a job that never ran leaves nothing under the final name.
        job.Close();
        EXPECT_FALSE(std::filesystem::exists(output));
    }
    {
        // A job destroyed without running closes (and so deletes) it as well.
        TCustomFFmpeg job(20);
        job.Reset();
        ASSERT_TRUE(job.OpenInputFile(input));
        ASSERT_EQ(job.OpenOutputFile(output), 1);
    }
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(JobTest, TheOutputTakesItsNameOnlyWhenTheRunEnds) {
    // While the run writes, the file is under its temporary name only; a normal end and a user
    // stop both rename it (a stopped output is finished properly); an existing file under the
    // final name stays untouched until then.
    const std::string input = fixtures::Path(fixtures::Fixture::VcdPalDat);
    for (const bool stop : {false, true}) {
        const std::string output = Out(stop ? "stopped.avi" : "whole.avi");
        // "old" under the final name shows whether the run touches that file before it ends.
        std::ofstream(output) << "old";
        TCustomFFmpeg job(20);
        job.Reset();
        ASSERT_TRUE(job.OpenInputFile(input));
        ASSERT_EQ(job.OpenOutputFile(output), 1);
        int reports = 0;
        bool finalUntouched = true;
        bool temporaryThere = true;
        job.OnProgress = [&](TCustomFFmpeg* j, const TJobProgress& p) {
            if (p.FileIndex < 0)
                return; // the final report comes after the trailer
            ++reports;
            std::ifstream in(output);
            std::string text;
            in >> text;
            // During each report, the final name must still say "old" and the ".kdpart" file must
            // exist.
            finalUntouched = finalUntouched && text == "old";
            temporaryThere = temporaryThere && std::filesystem::exists(output + ".kdpart");
            // Stop on the first report. The stopped output is still finished and renamed, but
            // Finished() is false.
            if (stop)
                j->Stop(false);
        };
        job.ProgressInterval = 0;
        job.Start(false);
        EXPECT_GT(reports, 0);
        EXPECT_TRUE(finalUntouched) << output;
        EXPECT_TRUE(temporaryThere) << output;
        EXPECT_EQ(job.Finished(), !stop);
        EXPECT_FALSE(job.ExceptionRaised()) << job.ExceptionMessage();
        // After either kind of end, the temporary file is gone and the final name holds a readable
        // AVI.
        EXPECT_FALSE(std::filesystem::exists(output + ".kdpart"));
        const fixtures::MediaSummary s = fixtures::Summarize(output);
        ASSERT_TRUE(s.opened) << output << ": " << s.error;
        EXPECT_EQ(s.format, "avi");
    }
}

TEST(TemporaryOutputTest, TheNameFitsTheFileSystemAndIsAlwaysTheSame) {
    // A short name just gets ".kdpart" appended.
    EXPECT_EQ(TemporaryOutputName("/v/movie.avi"), "/v/movie.avi.kdpart");
    // 3-byte characters up to 255 bytes: the marker cannot simply be added.
    std::string name;
    // The loop stops at 83 characters (249 bytes), and ".avi" makes 253. Adding the 7-byte marker
    // would give 260, which is over 255.
    while (name.size() + 3 <= 251)
        name += "长";
    name += ".avi";
    const std::string temporary = TemporaryOutputName("/v/" + name);
    // Dropping "/v/" leaves only the file name part.
    const std::string part = temporary.substr(3);
    EXPECT_LE(part.size(), 255u);
    EXPECT_EQ(part.substr(part.size() - 7), ".kdpart");
    // The shortened name keeps whole characters, with a "~" right after the last one kept.
    EXPECT_NE(part.find("长~"), std::string::npos) << part;
    // The same name always gives the same temporary name. A name differing only in its first
    // character gives a different one.
    EXPECT_EQ(TemporaryOutputName("/v/" + name), temporary);
    EXPECT_NE(TemporaryOutputName("/v/x" + name.substr(1)), temporary);
    EXPECT_FALSE(IsPlainOutputFile("rtp://127.0.0.1:5004"));
    EXPECT_FALSE(IsPlainOutputFile("pipe:1"));
    EXPECT_FALSE(IsPlainOutputFile("/dev/null"));
    // A colon inside a path does not make it a URL.
    EXPECT_TRUE(IsPlainOutputFile("/v/a:b.avi"));
}

TEST_F(JobTest, AFailedRunLeavesNoEmptyFileAndNoOpenCodec) {
    // A stream map naming a stream the input lacks fails at run start, before anything is written.
    const std::string input = fixtures::Path(fixtures::Fixture::VcdPalDat);
    const std::string output = Out("failed.avi");
    TCustomFFmpeg job(20);
    job.Reset();
    ASSERT_TRUE(job.OpenInputFile(input));
    ASSERT_EQ(job.OpenOutputFile(output), 1);
    // The second map names stream 7 of input 0, which the VCD file does not have.
    job.Pending.streamMaps = {TStreamMap{0, 0, 0, 0}, TStreamMap{0, 7, 0, 7}};
    NoticeCounter notices;
    notices.Attach(job);
    job.Start(false);
    EXPECT_FALSE(job.Finished());
    EXPECT_TRUE(job.ExceptionRaised());
    EXPECT_EQ(job.ExceptionMessage(), "Could not find input stream #0.7");
    // The failed run still sends exactly one notice, closes every codec and leaves no file.
    EXPECT_EQ(notices.Count(), 1);
    EXPECT_EQ(job.OpenEncoderCount(), 0);
    EXPECT_EQ(job.OpenDecoderCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(output));
}

} // namespace
