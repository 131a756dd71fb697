// Every catalogue code at its defaults, added as the main window adds a file and converted in
// one run: the generated DAT for every code, and the MP3 fixture as well for the audio formats.
// Each output must open with libavformat and have the container and codecs its preset row
// implies. A code the installed libraries cannot serve is a failing row.

#include "workbench_test_support.h"

#include "format_catalog_data.h"

#include <chrono>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using fixtures::Fixture;

namespace {

// What a code's defaults give: the demuxer that reads the file back, the video codec ("" for an
// audio format: no video stream at all) and the audio codec.
struct TExpected {
    int Code;
    const char* Demuxer;
    const char* Video;
    const char* Audio;
};

constexpr const char* kMp4 = "mov,mp4,m4a,3gp,3g2,mj2";
constexpr const char* kMkv = "matroska,webm";

// Video encoder items map to: "Divx 5"/"MPEG4"/"XviD 1" -> mpeg4, "XviD 2" -> libxvid,
// "H264/AVC" -> h264, "Divx" -> msmpeg4v3, "Mjpeg" -> mjpeg, "MPEG" -> mpeg1video, "WMV" -> wmv2,
// "ASF" -> msmpeg4v3 in asf, the disc encoders -> the disc's codec; "FLASH", "FLV", "QuickTime"
// and "VOB" leave the container's own codec (QuickTime's is H.264 where libx264 is installed).
// Audio items likewise ("MP3" -> mp3, "AAC" -> aac, "MP2", "WAVE", "RM", "VOB" and "自动" -> the
// container's own).
constexpr TExpected kExpected[] = {
    {1, "avi", "mpeg4", "mp3"},
    {2, "avi", "mpeg4", "mp3"},
    {3, "avi", "mpeg4", "mp3"},
    {4, kMp4, "mpeg4", "aac"},
    {5, kMp4, "mpeg4", "aac"},
    {6, kMp4, "mpeg4", "aac"},
    {7, kMp4, "mpeg4", "aac"},
    {8, kMp4, "mpeg4", "aac"},
    {9, kMp4, "mpeg4", "aac"},
    {10, kMp4, "mpeg4", "mp3"},
    {11, kMp4, "h264", "mp3"},
    {12, kMp4, "mpeg4", "mp3"},
    {13, "swf", "flv1", "mp3"},
    {14, "flv", "flv1", "mp3"},
    {15, "rm", "rv10", "ac3"},
    {16, kMkv, "mpeg4", "mp3"},
    {17, kMp4, "h264", "aac"},
    {18, "mpeg", "mpeg1video", "mp2"},
    {19, "mpeg", "mpeg2video", "mp3"},
    {20, "mpeg", "mpeg2video", "mp3"},
    {21, "mpeg", "mpeg1video", "mp3"},
    {22, "asf", "wmv2", "wmav2"},
    {23, "asf", "msmpeg4v3", "wmav2"},
    {24, "avi", "mjpeg", "mp3"},
    {100, "avi", "mpeg4", "aac"},
    {101, "avi", "h264", "aac"},
    {102, kMp4, "mpeg4", "mp3"},
    {103, "avi", "mpeg4", "mp3"},
    {104, kMp4, "mpeg4", "aac"},
    {105, kMp4, "mpeg4", "mp3"},
    {106, kMp4, "h264", "aac"},
    {107, kMkv, "mpeg4", "aac"},
    {108, "avi", "h264", "aac"},
    {109, kMp4, "mpeg4", "mp3"},
    {110, "avi", "mpeg4", "mp3"},
    {111, kMp4, "h264", "aac"},
    {112, kMp4, "mpeg4", "mp3"},
    {113, kMp4, "h264", "aac"},
    {114, "avi", "mpeg4", "aac"},
    {115, "avi", "mpeg4", "aac"},
    {116, kMp4, "mpeg4", "mp3"},
    {117, kMkv, "h264", "aac"},
    {118, kMp4, "mpeg4", "aac"},
    {119, "avi", "mpeg4", "mp3"}, // "XviD 视频压缩器2": libxvid writes MPEG-4 video
    {200, "mp3", "", "mp3"},
    {201, "asf", "", "wmav2"},
    {202, "wav", "", "pcm_s16le"},
    {203, kMp4, "", "aac"},
    {204, "ac3", "", "ac3"},
    {205, "ogg", "", "vorbis"},
    {206, "mp3", "", "mp2"},
    {207, "flac", "", "flac"},
    {208, "rm", "", "ac3"},
    {209, "amr", "", "amr_nb"},
    {500, kMp4, "mpeg4", "mp3"},
    {501, "avi", "mpeg4", "mp3"},
    {502, "mp3", "", "mp3"},
    {503, "mpeg", "mpeg1video", "mp2"},
    {504, "mpeg", "mpeg2video", "mp2"},
    {505, "swf", "flv1", "mp3"},
    {506, "flv", "flv1", "mp3"},
    {507, "mpeg", "mpeg1video", "mp2"},
    {508, kMp4, "mpeg4", "aac"},
    {509, kMp4, "mpeg4", "aac"},
    {510, kMp4, "mpeg4", "aac"},
    {511, kMp4, "mpeg4", "aac"},
    {512, "avi", "mpeg4", "mp3"}, // libxvid
    {513, "avi", "mpeg4", "mp3"},
    {514, "asf", "wmv2", "wmav2"},
    {515, "mpeg", "mpeg2video", "mp3"},
    {516, "mpeg", "mpeg2video", "mp3"},
    {517, "mpeg", "mpeg1video", "mp3"},
    {518, kMp4, "h264", "mp3"},
    {519, kMp4, "mpeg4", "mp3"},
    {520, kMkv, "mpeg4", "mp3"},
    {521, "asf", "msmpeg4v3", "wmav2"},
    {522, kMp4, "mpeg4", "aac"},
    {523, kMp4, "h264", "mp3"},
    {524, kMp4, "h264", "aac"},
    {525, "asf", "", "wmav2"},
    {526, "wav", "", "pcm_s16le"},
};

struct TCase {
    const TExpected* Want;
    std::string Source;
    int Row = -1;          // -1: the add was refused
    std::string AddReport; // the log of a refused add
};

// Checks one converted row; empty when it passes, else why it fails.
std::string Check(const TCase& c, const TWorkbenchModel& m) {
    if (c.Row < 0)
        return "not added: " + c.AddReport;
    const TJobRow& row = m.Rows()[static_cast<size_t>(c.Row)];
    const std::string out = m.RunOutputFile(c.Row);
    std::ostringstream why;
    if (row.Status != "完成")
        why << "status \"" << row.Status << "\"; ";
    const fixtures::MediaSummary s = fixtures::Summarize(out);
    if (!s.opened) {
        why << "output " << out << " does not open: " << s.error;
        return why.str();
    }
    if (s.format != c.Want->Demuxer)
        why << "container " << s.format << " (want " << c.Want->Demuxer << "); ";
    const fixtures::StreamSummary* v = s.first("video");
    const fixtures::StreamSummary* a = s.first("audio");
    if (*c.Want->Video == '\0') {
        if (v != nullptr)
            why << "unexpected video stream " << v->codec << "; ";
    } else if (v == nullptr) {
        why << "no video stream; ";
    } else if (v->codec != c.Want->Video) {
        why << "video " << v->codec << " (want " << c.Want->Video << "); ";
    }
    if (a == nullptr)
        why << "no audio stream; ";
    else if (a->codec != c.Want->Audio)
        why << "audio " << a->codec << " (want " << c.Want->Audio << "); ";
    if (s.durationSec > 0 && (s.durationSec < 2.0 || s.durationSec > 4.5))
        why << "duration " << s.durationSec << " s; ";
    return why.str();
}

using AllCodesTest = WorkbenchTest;

TEST_F(AllCodesTest, EveryCatalogueCodeConvertsAtItsDefaults) {
    // The table covers the catalogue exactly.
    std::map<int, const TExpected*> byCode;
    for (const TExpected& e : kExpected)
        byCode[e.Code] = &e;
    int entries = 0;
    for (const TCatalogTab& tab : CatalogTabs()) {
        for (const TCatalogEntry& entry : tab.Entries) {
            ++entries;
            EXPECT_TRUE(byCode.count(entry.Code)) << "no expectation for code " << entry.Code;
        }
    }
    ASSERT_EQ(entries, kCatalogEntryCount);
    ASSERT_EQ(byCode.size(), static_cast<size_t>(kCatalogEntryCount));

    auto m = MakeModel();
    std::vector<TCase> cases;
    for (const TExpected& e : kExpected) {
        const std::string dat = Source(Fixture::VcdPalDat, "c" + std::to_string(e.Code) + ".DAT");
        cases.push_back({&e, dat, -1, {}});
        if (*e.Video == '\0')
            cases.push_back(
                {&e, Source(Fixture::Mp3Audio, "m" + std::to_string(e.Code) + ".mp3"), -1, {}});
    }
    for (TCase& c : cases) {
        const int before = m->RowCount();
        ui_.Log.clear();
        AddOne(*m, c.Source, c.Want->Code);
        if (m->RowCount() == before + 1) {
            c.Row = before;
        } else {
            for (const std::string& line : ui_.Log)
                c.AddReport += line.empty() ? "" : line + " ";
            c.AddReport += ui_.ScriptError;
        }
    }

    m->RunSettings().ThreadCountItem = 1; // two files at once
    const auto started = std::chrono::steady_clock::now();
    // 94 conversions: about 35 s in the release build, several times that under the sanitizers.
    ASSERT_TRUE(RunToEnd(*m, std::chrono::seconds(540))) << "the run did not end";
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
            .count();

    std::ostringstream table;
    int passed = 0;
    for (const TCase& c : cases) {
        const std::string why = Check(c, *m);
        const std::string source = fs::path(c.Source).filename().string();
        if (why.empty()) {
            ++passed;
        } else {
            ADD_FAILURE() << "code " << c.Want->Code << " from " << source << ": " << why;
        }
        table << c.Want->Code << "\t" << source << "\t" << (why.empty() ? "ok" : "FAIL " + why)
              << "\n";
    }
    std::printf("%d of %zu conversions pass (run took %lld s)\n%s", passed, cases.size(),
                static_cast<long long>(seconds), table.str().c_str());
    if (passed != static_cast<int>(cases.size())) {
        std::printf("messages of the run:\n");
        for (const TUserMessage& msg : ui_.Messages)
            std::printf("  %s\n", msg.Text.c_str());
    }
}

} // namespace
