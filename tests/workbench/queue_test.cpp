// The saved queue: the list kept on disk after every change, restored at start-up, and a damaged
// file moved aside instead of taking the program down.

#include "workbench_test_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using fixtures::Fixture;

namespace {

// The catalogue code given to AddOne for every row. The all-codes table expects it to produce an
// AVI file.
constexpr int kAvi = 501;

// Reads in binary so the byte count matches the truncation loop below, which writes whole.data()
// back byte for byte.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class QueueTest : public WorkbenchTest {
protected:
    std::string QueuePath() const { return (root_ / "state" / "queue.json").string(); }
    // The queue file is attached before any row is added, so every later change is written to it.
    std::unique_ptr<TWorkbenchModel> MakeQueuedModel() {
        auto m = MakeModel();
        m->UseQueueFile(QueuePath());
        return m;
    }
};

TEST_F(QueueTest, EveryStatusSurvivesTheStoreAndOnlyUnfinishedRowsComeBack) {
    std::vector<TSavedRow> rows;
    const char* statuses[] = {"准备", "转换中...", "暂停", "完成", "停止"};
    for (int i = 0; i < 5; ++i) {
        TSavedRow r;
        r.Input.FileName = Source(Fixture::VcdPalDat, "s" + std::to_string(i) + ".DAT");
        // A distinct start time per row (0, 1, 2, ... seconds) shows that the round trip keeps the
        // row order, not just the values.
        r.Input.StartTime = 1000000 * i;
        r.Output.FileName = Out("s" + std::to_string(i) + ".avi");
        r.Output.VideoCodec = "mpeg4";
        r.Output.AudioVolume = 512;
        r.Status = statuses[i];
        r.DurationUs = 3000000;
        rows.push_back(r);
    }
    std::string error;
    ASSERT_TRUE(TQueueStore(QueuePath()).Save(rows, error)) << error;
    const TQueueLoad load = TQueueStore(QueuePath()).Load();
    ASSERT_EQ(load.Kind, TQueueLoad::qlLoaded);
    ASSERT_EQ(load.Rows.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(load.Rows[i].Status, rows[i].Status);
        EXPECT_EQ(load.Rows[i].Input.FileName, rows[i].Input.FileName);
        EXPECT_EQ(load.Rows[i].Input.StartTime, rows[i].Input.StartTime);
        EXPECT_EQ(load.Rows[i].Output.FileName, rows[i].Output.FileName);
        EXPECT_EQ(load.Rows[i].Output.VideoCodec, "mpeg4");
        EXPECT_EQ(load.Rows[i].Output.AudioVolume, 512);
        EXPECT_EQ(load.Rows[i].DurationUs, 3000000);
    }

    auto m = MakeQueuedModel();
    // Of the five rows only "完成" is dropped. The other four come back, all reset to "准备" and
    // recaptioned 1 to 4.
    EXPECT_EQ(m->RestoreQueue(), 4) << "the finished row is not converted again";
    ASSERT_EQ(m->RowCount(), 4);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(m->Rows()[static_cast<size_t>(r)].Status, "准备");
        EXPECT_EQ(m->Rows()[static_cast<size_t>(r)].Caption, std::to_string(r + 1));
        EXPECT_EQ(m->Slots().SlotState[static_cast<size_t>(r)], TSlotTable::kFull);
    }
    // Slot 3 holds s4.avi because s3 (the finished row) was skipped, which shifts s4 from index 4
    // to index 3.
    EXPECT_EQ(m->Slots().SlotOutputs[3].FileName, Out("s4.avi")) << "names kept as given";
    EXPECT_EQ(m->State(), TRunState::rsReady);
    // Exactly one log line reports the restore, not one line per row.
    EXPECT_EQ(std::count_if(ui_.Log.begin(), ui_.Log.end(),
                            [](const std::string& l) { return l.find("4个文件") != l.npos; }),
              1);
}

TEST_F(QueueTest, TheModelSavesEachChangeAndARestoredRowConvertsUnderItsName) {
    {
        auto m = MakeQueuedModel();
        for (const char* name : {"a.DAT", "b.DAT", "c.DAT"})
            AddOne(*m, Source(Fixture::VcdPalDat, name), kAvi);
        EXPECT_EQ(TQueueStore(QueuePath()).Load().Rows.size(), 3u);
        // Starting from a,b,c: moving c up gives a,c,b, and removing row 0 leaves c,b. The file
        // must show that order after each change.
        m->SelectRow(2);
        m->MoveUp();
        m->SelectRow(0);
        m->RemoveSelected();
        const TQueueLoad load = TQueueStore(QueuePath()).Load();
        ASSERT_EQ(load.Rows.size(), 2u);
        EXPECT_EQ(fs::path(load.Rows[0].Input.FileName).filename(), "c.DAT");
        EXPECT_EQ(fs::path(load.Rows[1].Input.FileName).filename(), "b.DAT");
        EXPECT_GT(load.Rows[0].DurationUs, 2500000) << "the probed length travels with the row";
    }
    // The program ended (or died) with the two rows waiting.
    auto m = MakeQueuedModel();
    // The view records every RunEnded call. It is attached before RestoreQueue so that nothing
    // from the restored run is missed.
    struct TEndView : IWorkbenchView {
        std::vector<std::pair<int, int>> Ends;
        void RowChanged(int) override {}
        void ListChanged() override {}
        void ControlsChanged() override {}
        void RunEnded(int converted, int failed) override { Ends.emplace_back(converted, failed); }
    } view;
    m->SetView(&view);
    ASSERT_EQ(m->RestoreQueue(), 2);
    ASSERT_TRUE(RunToEnd(*m));
    EXPECT_EQ(view.Ends, (std::vector<std::pair<int, int>>{{2, 0}})) << "one end, both converted";
    EXPECT_TRUE(fixtures::Summarize(Out("c.avi")).opened);
    EXPECT_TRUE(fixtures::Summarize(Out("b.avi")).opened);
    // A restored row writes to its saved name. If a "(New_1)" copy exists, the name was
    // regenerated instead.
    EXPECT_FALSE(fs::exists(Out("c(New_1).avi")));
    EXPECT_TRUE(TQueueStore(QueuePath()).Load().Rows.empty()) << "finished rows leave the queue";

    // Clearing an already empty list still leaves a file that loads, with no rows.
    m->ClearList();
    EXPECT_EQ(TQueueStore(QueuePath()).Load().Kind, TQueueLoad::qlLoaded);
    EXPECT_TRUE(TQueueStore(QueuePath()).Load().Rows.empty());
}

TEST_F(QueueTest, AQueueCutAtAnyByteLoadsOrIsMovedAsideNeverCrashes) {
    std::vector<TSavedRow> rows(2);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].Input.FileName = Source(Fixture::VcdPalDat, "x" + std::to_string(i) + ".DAT");
        rows[i].Output.FileName = Out("x" + std::to_string(i) + ".avi");
        rows[i].Status = "准备";
    }
    std::string error;
    ASSERT_TRUE(TQueueStore(QueuePath()).Save(rows, error)) << error;
    const std::string whole = ReadAll(QueuePath());
    const std::string bad = QueuePath() + ".bad";
    // Each length from 0 up to one byte short of the whole file is tried. Each must either load
    // both rows or be moved aside, never throw or crash.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        {
            // The inner scope closes the stream so the truncated bytes are on disk before Load
            // reads them.
            std::ofstream out(QueuePath(), std::ios::binary | std::ios::trunc);
            out.write(whole.data(), static_cast<std::streamsize>(cut));
        }
        const TQueueLoad load = TQueueStore(QueuePath()).Load();
        if (load.Kind == TQueueLoad::qlLoaded) {
            EXPECT_EQ(load.Rows.size(), 2u) << "cut at " << cut;
        } else {
            // An ASSERT stops the loop at the first cut that yields any other kind.
            ASSERT_EQ(load.Kind, TQueueLoad::qlMovedAside) << "cut at " << cut;
            EXPECT_FALSE(fs::exists(QueuePath())) << "cut at " << cut;
            EXPECT_TRUE(fs::exists(bad)) << "cut at " << cut;
        }
    }

    // A foreign JSON file and a later format version are moved aside too, with a log line.
    for (const char* text : {"{\"rows\": []}", "[1, 2]",
                             "{\"format\": \"kaleondat-queue\", \"version\": 9, \"rows\": []}",
                             "{\"format\": \"kaleondat-queue\", \"version\": 1, \"rows\": [{}]}"}) {
        // The four texts cover: no format field, an array, version 9, and a row with no fields.
        std::ofstream(QueuePath(), std::ios::trunc) << text;
        auto m = MakeQueuedModel();
        // The log is cleared so the count below sees only this restore's line.
        ui_.Log.clear();
        EXPECT_EQ(m->RestoreQueue(), 0) << text;
        // The .bad file holds exactly this text, even though an earlier pass already left one
        // there.
        EXPECT_EQ(ReadAll(bad), text);
        ASSERT_EQ(ui_.Log.size(), 1u) << text;
        EXPECT_NE(ui_.Log[0].find("queue.json.bad"), std::string::npos) << ui_.Log[0];
    }
}

} // namespace
