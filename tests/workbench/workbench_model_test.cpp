// The main window's model driven as the window would drive it: adding one and several files,
// the failure table, output names, removing, moving and clearing, runs with their progress,
// pause, stop, completion actions and a second start.

#include "workbench_test_support.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using fixtures::Fixture;

namespace {

constexpr int kAvi = 501; // "AVI视频格式": Divx 5 (mpeg4) video, MP3 audio
// The same format made slow (H.264 at 1280x720: some ten seconds for the 30-second source on two
// cores), for the tests that act while a conversion is under way; the plain one is over within
// a second.
const std::vector<std::pair<std::string, std::string>> kSlowAvi = {
    {"VideoEncoders", "H264/AVC高清视频压缩器"}, {"FrameSizes", "1280*720"}};

// Row sources reduced to file names, in row order, for compact comparisons.
std::vector<std::string> Sources(const TWorkbenchModel& m) {
    std::vector<std::string> v;
    for (const TJobRow& r : m.Rows())
        v.push_back(fs::path(r.SourceFile).filename().string());
    return v;
}

std::vector<std::string> Captions(const TWorkbenchModel& m) {
    std::vector<std::string> v;
    for (const TJobRow& r : m.Rows())
        v.push_back(r.Caption);
    return v;
}

std::vector<std::string> Statuses(const TWorkbenchModel& m) {
    std::vector<std::string> v;
    for (const TJobRow& r : m.Rows())
        v.push_back(r.Status);
    return v;
}

// True when any line contains text as a substring, since log lines may carry a path after the
// text.
bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

using ModelTest = WorkbenchTest;

// Three adds of DAT copies: rows are captioned 1 to 3 and slots 0 to 2 fill in row order.
TEST_F(ModelTest, ThreeAddsGiveNumberedRowsAndFullSlots) {
    auto m = MakeModel();
    EXPECT_EQ(m->State(), TRunState::rsEmpty);
    for (const char* name : {"a.DAT", "b.DAT", "c.DAT"})
        AddOne(*m, Source(Fixture::VcdPalDat, name), kAvi);
    // Each report is three lines, so Log[1] is the text of the first report, printed when the adds
    // fell short.
    ASSERT_EQ(m->RowCount(), 3) << (ui_.Log.empty() ? "" : ui_.Log[1]);
    EXPECT_EQ(Captions(*m), (std::vector<std::string>{"1", "2", "3"}));
    const TJobRow& row = m->Rows()[1];
    EXPECT_EQ(row.SourceFile, (root_ / "src" / "b.DAT").string());
    EXPECT_EQ(row.SourceExt, "DAT");
    EXPECT_EQ(row.TargetExt, "AVI");
    EXPECT_EQ(row.CurrentTime, "0");
    EXPECT_EQ(row.Progress, -1);
    EXPECT_EQ(row.Status, "准备");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m->Slots().SlotState[static_cast<size_t>(i)], "Full");
    EXPECT_EQ(m->Slots().SlotState[3], "kong");
    // A DAT source is read with the mpeg demuxer, and the AVI target keeps the DX50 tag of its
    // mpeg4 codec; with no range chosen the output starts at 0.
    EXPECT_EQ(m->Slots().SlotInputs[0].FileFormat, "mpeg");
    EXPECT_EQ(m->Slots().SlotOutputs[2].FileName, Out("c.avi"));
    EXPECT_EQ(m->Slots().SlotOutputs[2].VideoCodec, "mpeg4");
    EXPECT_EQ(m->Slots().SlotOutputs[2].VideoTag, "DX50");
    EXPECT_EQ(m->Slots().SlotOutputs[2].StartTime, 0);
    EXPECT_EQ(m->Engine().TaskCount(), 3) << "each add has the engine accept the file once";
    // The last added row becomes the selection, and its source becomes the preview.
    EXPECT_EQ(m->SelectedRow(), 2);
    EXPECT_EQ(m->PreviewFile(), m->Rows()[2].SourceFile);
    // Each report is an empty line, the text, an empty line.
    ASSERT_GE(ui_.Log.size(), 3u);
    EXPECT_EQ(ui_.Log[ui_.Log.size() - 3], "");
    EXPECT_EQ(ui_.Log[ui_.Log.size() - 2], "装入成功.");
    EXPECT_EQ(ui_.Log.back(), "");
    // One row or more makes the state rsReady, which enables Start.
    EXPECT_EQ(m->State(), TRunState::rsReady);
    EXPECT_TRUE(m->Controls().Start);
    EXPECT_TRUE(ui_.Messages.empty());
}

TEST_F(ModelTest, RemovingTheMiddleRowKeepsSlotsAlignedWithRows) {
    auto m = MakeModel();
    for (const char* name : {"a.DAT", "b.DAT", "c.DAT"})
        AddOne(*m, Source(Fixture::VcdPalDat, name), kAvi);
    ASSERT_EQ(m->RowCount(), 3);
    m->SelectRow(1);
    // Removing row 1 moves c's row and slot up, so slot 1 now holds c.avi and the deleted mark
    // sits in slot 500, as in the bare slot table.
    m->RemoveSelected();
    EXPECT_EQ(Sources(*m), (std::vector<std::string>{"a.DAT", "c.DAT"}));
    EXPECT_EQ(Captions(*m), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(m->Slots().SlotState[0], "Full");
    EXPECT_EQ(m->Slots().SlotState[1], "Full");
    EXPECT_EQ(m->Slots().SlotState[2], "kong");
    EXPECT_EQ(m->Slots().SlotState[499], "kong");
    EXPECT_EQ(m->Slots().SlotState[500], "DELETED");
    EXPECT_EQ(m->Slots().SlotOutputs[1].FileName, Out("c.avi"));
    EXPECT_EQ(m->Engine().TaskCount(), 2);
    EXPECT_FALSE(m->Controls().Remove) << "nothing is selected after a removal";
    EXPECT_TRUE(m->Controls().Start);

    // Nothing selected: the message, and nothing changes.
    m->RemoveSelected();
    // The prompt goes through ui_.Messages and the list stays as it was.
    ASSERT_EQ(ui_.Messages.size(), 1u);
    EXPECT_EQ(ui_.Messages[0].Text, "请先选择您需要删除的项目！");
    EXPECT_EQ(ui_.Messages[0].Caption, "提示");
    EXPECT_EQ(m->RowCount(), 2);

    // Removing the rest: an empty list, and the next file still goes to slot 0.
    m->SelectRow(0);
    m->RemoveSelected();
    m->SelectRow(0);
    m->RemoveSelected();
    EXPECT_EQ(m->RowCount(), 0);
    EXPECT_EQ(m->State(), TRunState::rsEmpty);
    EXPECT_FALSE(m->Controls().Clear);
    EXPECT_FALSE(m->Controls().Start);
    // After three removals slots 498 to 500 are deleted, yet the next add still takes slot 0, the
    // lowest free slot.
    EXPECT_EQ(m->Slots().SlotState[498], "DELETED");
    AddOne(*m, Source(Fixture::VcdPalDat, "d.DAT"), kAvi);
    ASSERT_EQ(m->RowCount(), 1);
    EXPECT_EQ(m->Slots().SlotInputs[0].FileName, (root_ / "src" / "d.DAT").string());
    EXPECT_EQ(m->Slots().SlotState[0], "Full");
}

TEST_F(ModelTest, MovingRowsExchangesSlotsAndEndsAreLeftAlone) {
    auto m = MakeModel();
    for (const char* name : {"a.DAT", "b.DAT", "c.DAT"})
        AddOne(*m, Source(Fixture::VcdPalDat, name), kAvi);
    // Moving the top row up and the bottom row down both do nothing.
    m->SelectRow(0);
    m->MoveUp();
    m->SelectRow(2);
    m->MoveDown();
    EXPECT_EQ(Sources(*m), (std::vector<std::string>{"a.DAT", "b.DAT", "c.DAT"}));
    m->SelectRow(0);
    // Moving row 0 down swaps rows and slots together; captions are renumbered by position and the
    // selection follows the row to 1.
    m->MoveDown();
    EXPECT_EQ(Sources(*m), (std::vector<std::string>{"b.DAT", "a.DAT", "c.DAT"}));
    EXPECT_EQ(Captions(*m), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(m->SelectedRow(), 1);
    EXPECT_EQ(m->Slots().SlotOutputs[0].FileName, Out("b.avi"));
    EXPECT_EQ(m->Slots().SlotOutputs[1].FileName, Out("a.avi"));
}

TEST_F(ModelTest, ClearingFreesEverySlotWhateverItsState) {
    auto m = MakeModel();
    for (const char* name : {"a.DAT", "b.DAT"})
        AddOne(*m, Source(Fixture::VcdPalDat, name), kAvi);
    m->SelectRow(0);
    m->RemoveSelected();
    // Changed so the check below shows that clearing resets the pending settings too.
    m->Pending().PendingVolume = "0";
    // Clearing also frees the deleted slot left by the removal, drops all engine tasks and
    // disables the list move and clear buttons.
    m->ClearList();
    EXPECT_EQ(m->RowCount(), 0);
    for (int i = 0; i < TSlotTable::MaxSlots; ++i)
        ASSERT_EQ(m->Slots().SlotState[static_cast<size_t>(i)], "kong") << i;
    EXPECT_EQ(m->Engine().TaskCount(), 0);
    EXPECT_EQ(m->Pending().PendingVolume, "256");
    EXPECT_EQ(m->State(), TRunState::rsEmpty);
    EXPECT_FALSE(m->Controls().ListMoveUp);
    EXPECT_FALSE(m->Controls().ListClear);
}

TEST_F(ModelTest, SeveralFilesAreListedInReverseOrder) {
    auto m = MakeModel();
    ui_.ManyFiles = std::vector<std::string>{Source(Fixture::VcdPalDat, "a.DAT"),
                                             Source(Fixture::VcdPalDat, "b.DAT"),
                                             Source(Fixture::Mp4H264Aac, "clip.mp4")};
    ui_.Script.Code = kAvi;
    // Files are added last to first: clip.mp4 takes slot 0 and row 1, and a.DAT ends in slot 2.
    // The mp4 gets no forced format, while a DAT gets "mpeg".
    m->AddManyFiles();
    EXPECT_EQ(Sources(*m), (std::vector<std::string>{"clip.mp4", "b.DAT", "a.DAT"}));
    EXPECT_EQ(Captions(*m), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(m->Slots().SlotOutputs[0].FileName, Out("clip.avi"));
    EXPECT_EQ(m->Slots().SlotInputs[0].FileFormat, "");
    EXPECT_EQ(m->Slots().SlotInputs[2].FileFormat, "mpeg");
    EXPECT_EQ(m->Slots().SlotInputs[2].StartTime, 0);
    EXPECT_EQ(m->SelectedRow(), 2) << "the last row is selected";
    ASSERT_EQ(ui_.Requests.size(), 1u) << "one catalogue for the whole selection";
    EXPECT_FALSE(ui_.Requests[0].SingleFile);
}

TEST_F(ModelTest, AnUnreadableFileOfASelectionIsSkippedWithOneMessage) {
    auto m = MakeModel();
    const std::string bad = Source(Fixture::EmptyDat, "bad.DAT");
    ui_.ManyFiles = std::vector<std::string>{Source(Fixture::VcdPalDat, "a.DAT"), bad,
                                             Source(Fixture::VcdPalDat, "c.DAT")};
    ui_.Script.Code = kAvi;
    // The walk goes from c.DAT towards a.DAT. bad.DAT in between cannot be read, so it is skipped
    // with one message naming it and a log line, and the walk carries on.
    m->AddManyFiles();
    EXPECT_EQ(Sources(*m), (std::vector<std::string>{"c.DAT", "a.DAT"}));
    ASSERT_EQ(ui_.Messages.size(), 1u);
    EXPECT_EQ(ui_.Messages[0].Text, "无法识别的音频或视频文件！" + bad);
    EXPECT_EQ(ui_.Messages[0].Caption, "提示");
    EXPECT_TRUE(Contains(ui_.Log, "***文件打开失败 "));
}

TEST_F(ModelTest, AMissingFileEndsTheWalkButKeepsTheRowsBeforeIt) {
    auto m = MakeModel();
    ui_.ManyFiles =
        std::vector<std::string>{Source(Fixture::VcdPalDat, "a.DAT"), (root_ / "gone.DAT").string(),
                                 Source(Fixture::VcdPalDat, "c.DAT")};
    ui_.Script.Code = kAvi;
    // Walking last to first, c.DAT is added, then the missing gone.DAT stops the walk, so a.DAT is
    // never reached. Unlike an unreadable file, this shows no message.
    m->AddManyFiles();
    EXPECT_EQ(Sources(*m), (std::vector<std::string>{"c.DAT"}));
    EXPECT_EQ(Captions(*m), (std::vector<std::string>{"1"})) << "rows added before are numbered";
    EXPECT_TRUE(ui_.Messages.empty());
}

TEST_F(ModelTest, CancellingTheCatalogueAddsNothing) {
    auto m = MakeModel();
    // The fake UI cancels the catalogue, so the add ends after showing it once.
    ui_.CancelCatalog = true;
    AddOne(*m, Source(Fixture::VcdPalDat, "a.DAT"), kAvi);
    EXPECT_EQ(ui_.CatalogShown, 1);
    EXPECT_EQ(m->RowCount(), 0);
    EXPECT_EQ(m->Slots().SlotState[0], "kong");
    EXPECT_EQ(m->Engine().TaskCount(), 0);
    // A cancelled file dialog does not even show the catalogue.
    ui_.OneFile.reset();
    m->AddOneFile();
    EXPECT_EQ(ui_.CatalogShown, 1);
}

TEST_F(ModelTest, ExistingOutputsAreNumberedNewOneNewTwo) {
    auto m = MakeModel();
    const std::string movie = Source(Fixture::VcdPalDat, "movie.DAT");
    // The same source three times: later rows get New_1 and New_2 instead of the first name, and
    // the pending output file keeps the last name given.
    for (int i = 0; i < 3; ++i)
        AddOne(*m, movie, kAvi);
    ASSERT_EQ(m->RowCount(), 3);
    EXPECT_EQ(m->Slots().SlotOutputs[0].FileName, Out("movie.avi"));
    EXPECT_EQ(m->Slots().SlotOutputs[1].FileName, Out("movie(New_1).avi"));
    EXPECT_EQ(m->Slots().SlotOutputs[2].FileName, Out("movie(New_2).avi"));
    EXPECT_EQ(m->Pending().PendingOutputFile, Out("movie(New_2).avi"));
}

TEST_F(ModelTest, AnOutputThatWouldOverwriteItsSourceIsRefused) {
    auto m = MakeModel();
    // The source lies in the output folder and has the target's extension.
    const std::string source = Out("clip.avi");
    fs::copy_file(fixtures::Path(Fixture::Ntsc2997Avi), source);
    const auto size = fs::file_size(source);
    // Even with overwriting chosen, an output that is its own source is refused with a message
    // naming it, before any task reaches the engine.
    m->RunSettings().OverwriteMode = 1; // "直接覆盖该文件"
    AddOne(*m, source, kAvi);
    EXPECT_EQ(m->RowCount(), 0);
    ASSERT_EQ(ui_.Messages.size(), 1u);
    EXPECT_EQ(ui_.Messages[0], TWorkbenchModel::OverwritesSourceMessage(source));
    EXPECT_NE(ui_.Messages[0].Text.find(source), std::string::npos);
    EXPECT_EQ(fs::file_size(source), size) << "the source was not touched";
    EXPECT_EQ(m->Engine().TaskCount(), 0);

    // Several files: that file is skipped, the others are added.
    ui_.ManyFiles = std::vector<std::string>{Source(Fixture::VcdPalDat, "a.DAT"), source};
    ui_.Script.Code = kAvi;
    // In a selection only that file is skipped, and a.DAT is added.
    m->AddManyFiles();
    EXPECT_EQ(Sources(*m), (std::vector<std::string>{"a.DAT"}));
    EXPECT_EQ(fs::file_size(source), size);

    // With new names the output simply gets a number.
    m->RunSettings().OverwriteMode = 0;
    // With new names the output becomes clip(New_1).avi and the add goes through.
    AddOne(*m, source, kAvi);
    ASSERT_EQ(m->RowCount(), 2);
    EXPECT_EQ(m->Slots().SlotOutputs[1].FileName, Out("clip(New_1).avi"));
}

TEST_F(ModelTest, NoFreeSlotRefusesTheAddAndChangesNothing) {
    auto m = MakeModel();
    AddOne(*m, Source(Fixture::VcdPalDat, "a.DAT"), kAvi);
    ASSERT_EQ(m->RowCount(), 1);
    // 501 additions since the last clearing: every other slot was released by a removal.
    for (int i = 1; i < TSlotTable::MaxSlots; ++i)
        m->Slots().SlotState[static_cast<size_t>(i)] = "DELETED";
    // Slot 0 is full and 1 to 500 are deleted, so FindFreeSlot has nothing to give.
    const int shown = ui_.CatalogShown;
    // The refusal comes before the catalogue, so the shown count is unchanged and the engine keeps
    // its one task.
    AddOne(*m, Source(Fixture::VcdPalDat, "b.DAT"), kAvi);
    EXPECT_EQ(m->RowCount(), 1);
    EXPECT_EQ(ui_.CatalogShown, shown) << "refused before any dialog";
    ASSERT_EQ(ui_.Messages.size(), 1u);
    EXPECT_EQ(ui_.Messages[0], TWorkbenchModel::NoFreeSlotMessage());
    EXPECT_EQ(m->Engine().TaskCount(), 1);
    ui_.ManyFiles = std::vector<std::string>{Source(Fixture::VcdPalDat, "c.DAT")};
    // Adding several files is refused the same way, with a second message.
    m->AddManyFiles();
    EXPECT_EQ(m->RowCount(), 1);
    EXPECT_EQ(ui_.Messages.size(), 2u);
}

TEST_F(ModelTest, SilentVolumeAndRangeReachTheRecords) {
    auto m = MakeModel();
    ui_.OneFile = Source(Fixture::VcdPalDat, "a.DAT");
    ui_.Script = TFormatScript{};
    ui_.Script.Code = kAvi;
    // "无声音" in the Volumes list gives volume 0, not an unset volume.
    ui_.Script.Picks = {{"Volumes", "无声音"}};
    // A range of 1 to 2 seconds: the input starts at 1,000,000 µs and the output records 2 − 1 = 1
    // s, 1,000,000 µs, with its own start left unset.
    ui_.Script.Range = "00:00:01-00:00:02";
    m->AddOneFile();
    ASSERT_EQ(m->RowCount(), 1) << ui_.ScriptError;
    EXPECT_EQ(m->Slots().SlotOutputs[0].AudioVolume, 0);
    EXPECT_EQ(m->Slots().SlotInputs[0].StartTime, 1000000);
    EXPECT_EQ(m->Slots().SlotOutputs[0].RecordingTime, 1000000);
    EXPECT_EQ(m->Slots().SlotOutputs[0].StartTime, AV_NOPTS_VALUE);
    // At the defaults the volume stays unset and the whole file is converted.
    AddOne(*m, Source(Fixture::VcdPalDat, "b.DAT"), kAvi);
    ASSERT_EQ(m->RowCount(), 2);
    EXPECT_EQ(m->Slots().SlotOutputs[1].AudioVolume, TOutputOptions{}.AudioVolume);
    EXPECT_EQ(m->Slots().SlotOutputs[1].StartTime, 0);
    EXPECT_EQ(m->Slots().SlotOutputs[1].RecordingTime, AV_NOPTS_VALUE);
}

TEST_F(ModelTest, ARunConvertsEveryRowAndASecondStartDoesItAgain) {
    auto m = MakeModel();
    // CompletionAction 2 opens the output folder after a run, and each of the two runs here opens
    // it once.
    m->RunSettings().CompletionAction = 2;
    for (const char* name : {"a.DAT", "b.DAT", "c.DAT"})
        AddOne(*m, Source(Fixture::VcdPalDat, name), kAvi);
    // Thread items count from 0 for one thread, so item 4 asks for five; with three rows only 3
    // are used.
    m->RunSettings().ThreadCountItem = 4;
    ASSERT_TRUE(RunToEnd(*m));
    EXPECT_EQ(m->LastThreadCount(), 3) << "never more threads than rows";
    EXPECT_EQ(Statuses(*m), (std::vector<std::string>{"完成", "完成", "完成"}));
    for (const TJobRow& r : m->Rows()) {
        EXPECT_EQ(r.Progress, 100);
        // CurrentTime holds a seconds count followed by "   (秒)".
        EXPECT_NE(r.CurrentTime.find("   (秒)"), std::string::npos) << r.CurrentTime;
    }
    for (const char* name : {"a.avi", "b.avi", "c.avi"}) {
        const fixtures::MediaSummary s = fixtures::Summarize(Out(name));
        ASSERT_TRUE(s.opened) << name << ": " << s.error;
        EXPECT_EQ(s.format, "avi");
        ASSERT_NE(s.first("video"), nullptr);
        EXPECT_EQ(s.first("video")->codec, "mpeg4");
        EXPECT_NEAR(s.durationSec, 3.0, 0.3);
    }
    EXPECT_EQ(m->State(), TRunState::rsReady);
    EXPECT_EQ(m->Engine().TaskCount(), 0) << "the end of a run clears the tasks";
    EXPECT_EQ(platform_.OpenedFolders, (std::vector<std::string>{OutDir()}));
    EXPECT_EQ(platform_.PowerOffs, 0);

    // A second start resets the rows and converts them all again.
    for (const char* name : {"a.avi", "b.avi", "c.avi"})
        fs::remove(Out(name));
    // Item 0 gives one thread, and the outputs were removed so the second run must write them
    // again.
    m->RunSettings().ThreadCountItem = 0;
    ASSERT_TRUE(RunToEnd(*m));
    EXPECT_EQ(m->LastThreadCount(), 1);
    EXPECT_EQ(Statuses(*m), (std::vector<std::string>{"完成", "完成", "完成"}));
    for (const char* name : {"a.avi", "b.avi", "c.avi"})
        EXPECT_TRUE(fixtures::Summarize(Out(name)).opened) << name;
    EXPECT_EQ(platform_.OpenedFolders.size(), 2u);
}

TEST_F(ModelTest, ANumberedOutputWhosePlainNameIsGoneIsWrittenUnderThePlainName) {
    auto m = MakeModel();
    const std::string movie = Source(Fixture::VcdPalDat, "movie.DAT");
    AddOne(*m, movie, kAvi);
    AddOne(*m, movie, kAvi);
    ASSERT_EQ(m->RowCount(), 2);
    // Removing row 0 leaves the row holding movie(New_1).avi in slot 0, and the plain file is then
    // removed so its name is free at start.
    m->SelectRow(0);
    m->RemoveSelected();
    ASSERT_EQ(m->Slots().SlotOutputs[0].FileName, Out("movie(New_1).avi"));
    std::error_code ec;
    fs::remove(Out("movie.avi"), ec);
    ASSERT_TRUE(RunToEnd(*m));
    // At start the numbered name falls back to the free plain name, and RunOutputFile reports the
    // name actually written.
    EXPECT_EQ(m->RunOutputFile(0), Out("movie.avi"));
    EXPECT_EQ(m->Slots().SlotOutputs[0].FileName, Out("movie(New_1).avi")) << "the slot keeps it";
    EXPECT_EQ(Statuses(*m), (std::vector<std::string>{"完成"}));
    EXPECT_TRUE(fixtures::Summarize(Out("movie.avi")).opened);
}

TEST_F(ModelTest, ProgressAndTerminationReactions) {
    auto m = MakeModel();
    AddOne(*m, Source(Fixture::VcdPalDat, "a.DAT"), kAvi);
    AddOne(*m, Source(Fixture::VcdPalDat, "b.DAT"), kAvi);
    ASSERT_TRUE(RunToEnd(*m));

    TProgressInfo p;
    p.TaskIndex = 1;
    // Durations are microseconds: 61,500,000 of 123,000,000 shows "61   (秒)" and 50 percent.
    p.CurrentDuration = 61500000;
    p.TotalDuration = 123000000;
    m->FFEngine1Progress(p);
    EXPECT_EQ(m->Rows()[1].CurrentTime, "61   (秒)");
    EXPECT_EQ(m->Rows()[1].Progress, 50);
    EXPECT_EQ(m->Rows()[1].Status, "转换中...");
    // 75,999,999 µs shows 75, not 76, so seconds are truncated; a total of -1 leaves the progress
    // value as it was.
    p.CurrentDuration = 75999999;
    p.TotalDuration = -1;
    m->FFEngine1Progress(p);
    EXPECT_EQ(m->Rows()[1].CurrentTime, "75   (秒)");
    EXPECT_EQ(m->Rows()[1].Progress, 50) << "an unknown total leaves the bar";
    EXPECT_EQ(m->Rows()[0].Status, "完成") << "each event touches only its own row";
    // Task 7 has no row among the two.
    p.TaskIndex = 7;
    m->FFEngine1Progress(p);
    EXPECT_EQ(m->RowCount(), 2) << "an event without a row is ignored";

    TTerminateInfo t;
    t.TaskIndex = 1;
    // A terminate with an exception shows ExceptionMsg as a warning under the program's caption
    // and gives the row the stop status.
    t.Exception = true;
    t.ExceptionMsg = "Unknown encoder 'nothing'";
    const size_t before = ui_.Messages.size();
    m->FFEngine1Terminate(t);
    ASSERT_EQ(ui_.Messages.size(), before + 1);
    EXPECT_EQ(ui_.Messages.back().Text, "Unknown encoder 'nothing'");
    EXPECT_EQ(ui_.Messages.back().Caption, "KaleonDAT格式转换器");
    EXPECT_EQ(ui_.Icons.back(), TMessageIcon::miWarning);
    EXPECT_EQ(m->Rows()[1].Status, "停止") << "a failed conversion does not show as running";
    t = TTerminateInfo{};
    t.TaskIndex = 1;
    // A finished terminate sets the done status and 100 percent, even after a failure was reported
    // for the same row.
    t.Finished = true;
    m->FFEngine1Terminate(t);
    EXPECT_EQ(m->Rows()[1].Status, "完成");
    EXPECT_EQ(m->Rows()[1].Progress, 100);
}

TEST_F(ModelTest, PauseMarksConvertingRowsAndAStopEndsThemStopped) {
    auto m = MakeModel();
    m->RunSettings().CompletionAction = 1; // "直接关闭计算机": the fake only counts
    for (const char* name : {"a.DAT", "b.DAT", "c.DAT"})
        AddOne(*m, Source(Fixture::Long30sDat, name), kAvi, kSlowAvi);
    // Long sources with the slow picks keep conversions running while the test acts. Item 1 means
    // two threads: rows 0 and 1 convert while row 2 waits at "准备".
    m->RunSettings().ThreadCountItem = 1;
    m->StartClick();
    EXPECT_EQ(m->State(), TRunState::rsRunning);
    EXPECT_FALSE(m->Controls().Add);
    EXPECT_TRUE(m->Controls().Pause);
    ASSERT_TRUE(PumpUntil(
        [&] { return m->Rows()[0].Status == "转换中..." && m->Rows()[1].Status == "转换中..."; }));
    // Pause marks only converting rows as paused, RunPaused reports "YES", and Start then resumes.
    m->PauseClick();
    EXPECT_EQ(m->RunPaused(), std::string("YES"));
    EXPECT_EQ(Statuses(*m), (std::vector<std::string>{"暂停", "暂停", "准备"}));
    EXPECT_EQ(m->State(), TRunState::rsPaused);
    EXPECT_TRUE(m->Controls().Start) << "转换 resumes";
    EXPECT_FALSE(m->Controls().Pause);

    // A cancelled stop changes nothing.
    ui_.ConfirmAnswer = false;
    // A declined confirmation leaves the run paused and not stopped.
    m->StopClick();
    EXPECT_EQ(m->State(), TRunState::rsPaused);
    EXPECT_EQ(m->RunStopped(), std::string("NO"));

    // Resume, then a confirmed stop.
    m->StartClick();
    EXPECT_EQ(m->RunPaused(), std::string("NO"));
    EXPECT_EQ(m->State(), TRunState::rsRunning);
    ui_.ConfirmAnswer = true;
    // The confirmed stop ends both running rows with the stop status and leaves row 2 waiting; the
    // state returns to rsReady.
    m->StopClick();
    EXPECT_EQ(ui_.Messages.back().Text, "您确实要终止目前的转换工作吗？");
    EXPECT_EQ(ui_.Messages.back().Caption, "提示信息");
    ASSERT_TRUE(PumpUntil([&] { return !m->RunInProgress(); }));
    EXPECT_EQ(m->RunStopped(), std::string("YES"));
    EXPECT_EQ(Statuses(*m), (std::vector<std::string>{"停止", "停止", "准备"}));
    EXPECT_EQ(m->State(), TRunState::rsReady);
    EXPECT_EQ(platform_.PowerOffs, 1) << "the completion action runs after a stop too";
    EXPECT_EQ(m->Engine().TaskCount(), 0);
}

TEST_F(ModelTest, AStopWhilePausedEndsTheRunStopped) {
    auto m = MakeModel();
    // One slow conversion, paused and then stopped without resuming.
    AddOne(*m, Source(Fixture::Long30sDat, "long.DAT"), kAvi, kSlowAvi);
    m->StartClick();
    ASSERT_TRUE(PumpUntil([&] { return m->Rows()[0].Status == "转换中..."; }));
    m->PauseClick();
    EXPECT_EQ(m->Rows()[0].Status, "暂停");
    m->StopClick();
    ASSERT_TRUE(PumpUntil([&] { return !m->RunInProgress(); }));
    EXPECT_EQ(m->Rows()[0].Status, "停止");
    EXPECT_EQ(m->RunPaused(), std::string("NO")) << "转换 starts a new run afterwards";
    EXPECT_EQ(m->State(), TRunState::rsReady);
    const fixtures::MediaSummary s = fixtures::Summarize(Out("long.avi"));
    ASSERT_TRUE(s.opened) << s.error;
    // The output is readable but shorter than the 30-second source, since the run was cut short.
    EXPECT_LT(s.durationSec, 29.0);
}

TEST_F(ModelTest, ClosingDuringARunStopsItWithWaiting) {
    auto m = MakeModel();
    AddOne(*m, Source(Fixture::Long30sDat, "long.DAT"), kAvi, kSlowAvi);
    m->StartClick();
    ASSERT_TRUE(PumpUntil([&] { return m->Rows()[0].Status == "转换中..."; }));
    const auto started = std::chrono::steady_clock::now();
    m.reset(); // the window closes: handlers detached, the run stopped, the engine freed
    // Destruction blocks until the run has stopped and must return within 20 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    // Runs whatever was left queued on the dispatcher after the model is gone; neither the folder
    // nor the power-off action may follow.
    Dispatcher().ProcessPending();
    const fixtures::MediaSummary s = fixtures::Summarize(Out("long.avi"));
    ASSERT_TRUE(s.opened) << s.error;
    EXPECT_GT(s.durationSec, 0.0);
    EXPECT_LT(s.durationSec, 29.0);
    EXPECT_EQ(platform_.OpenedFolders.size(), 0u);
    EXPECT_EQ(platform_.PowerOffs, 0);
}

TEST_F(ModelTest, StartUpReadsTheOutputFolderAndBrowsingSavesIt) {
    {
        // First start: the default folder is created and saved.
        TWorkbenchModel first(ui_, platform_);
        // Built without MakeModel, so the output folder comes from fresh settings: the default
        // under HOME, created on disk.
        EXPECT_EQ(first.OutputDir(), (root_ / "home" / "Video_Directory").string());
        EXPECT_TRUE(fs::is_directory(first.OutputDir()));
        // SetOutputDir with its default second argument saves the folder, which the second model
        // then reads.
        first.SetOutputDir(OutDir());
    }
    TWorkbenchModel second(ui_, platform_);
    EXPECT_EQ(second.OutputDir(), OutDir());
    // The other run settings start at completion 2, overwrite 0, priority 3 and thread item 0.
    EXPECT_EQ(second.RunSettings().CompletionAction, 2);
    EXPECT_EQ(second.RunSettings().OverwriteMode, 0);
    EXPECT_EQ(second.RunSettings().CpuPriority, 3);
    EXPECT_EQ(second.RunSettings().ThreadCountItem, 0);
    // Thread items are zero-based: item 9 reads "10个文件".
    EXPECT_EQ(TRunSettings::ThreadCountItemText(9), "10个文件");
    EXPECT_EQ(second.RunPaused(), std::string("NO"));
    EXPECT_EQ(second.State(), TRunState::rsEmpty);
    EXPECT_TRUE(second.Controls().ListMoveUp) << "available at start-up";
    EXPECT_FALSE(second.Controls().Remove);
    // A folder that no longer exists is not saved.
    second.SetOutputDir((root_ / "gone").string());
    // gone does not exist, so it was not saved, and the third model still reads the out folder.
    TWorkbenchModel third(ui_, platform_);
    EXPECT_EQ(third.OutputDir(), OutDir());
}

// One row per run state with the expected enablement of each control. The move flag covers both
// move buttons, and Completion stays enabled in every state.
TEST(RunControls, StateTable) {
    struct Row {
        TRunState state;
        bool add, remove, clear, start, pause, stop, move, browse;
    } rows[] = {
        {TRunState::rsEmpty, true, false, false, false, false, false, false, true},
        {TRunState::rsReady, true, true, true, true, false, false, true, true},
        {TRunState::rsRunning, false, false, false, false, true, true, false, false},
        {TRunState::rsPaused, false, false, false, true, false, true, false, false},
    };
    for (const Row& r : rows) {
        const TWorkbenchControls c = ControlsFor(r.state, TWorkbenchControls{});
        SCOPED_TRACE(RunStateName(r.state));
        EXPECT_EQ(c.Add, r.add);
        EXPECT_EQ(c.Remove, r.remove);
        EXPECT_EQ(c.Clear, r.clear);
        EXPECT_EQ(c.Start, r.start);
        EXPECT_EQ(c.Pause, r.pause);
        EXPECT_EQ(c.Stop, r.stop);
        EXPECT_EQ(c.ListMoveUp, r.move);
        EXPECT_EQ(c.ListMoveDown, r.move);
        EXPECT_EQ(c.Browse, r.browse);
        EXPECT_TRUE(c.Completion);
    }
    // Stopping keeps "转换" and "暂停" as they were.
    const TWorkbenchControls paused = ControlsFor(TRunState::rsPaused, {});
    // ControlsFor takes the previous controls: in rsStopping, Start keeps its paused value while
    // Pause, Stop and Add are off.
    const TWorkbenchControls stopping = ControlsFor(TRunState::rsStopping, paused);
    EXPECT_TRUE(stopping.Start);
    EXPECT_FALSE(stopping.Pause);
    EXPECT_FALSE(stopping.Stop);
    EXPECT_FALSE(stopping.Add);
}

} // namespace
