// The rules below the support windows: the skin values and menu, the update check's outcomes and
// texts, the links of About and the help menu, and the legibility of every look's style sheet.
#include "about_info.h"
#include "desktop_opener.h"
#include "skin_table.h"
#include "update_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A unique temporary folder made by mkdtemp and removed with all its contents on destruction.
// Removal errors go into the error_code instead of throwing.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp rewrites the trailing XXXXXX in place, which is why the template is a mutable
        // string.
        std::string templ = (fs::temp_directory_path() / "kd-support-XXXXXX").string();
        path_ = ::mkdtemp(templ.data());
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// Reads the whole file in binary mode so CRLF line ends survive for byte checks. A file that
// cannot be opened gives an empty string, since the insertion reads nothing.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// The menu has 17 entries while the table holds 18 values. skin17 is the value absent from the
// expected list: FindSkin accepts it, but no menu entry selects it. Order is compared index by
// index, so the menu order is part of the contract.
TEST(SkinTable, MenuListsSeventeenLooksInMenuOrderWithTheirValues) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"微软MSN皮肤", "skin2"},   {"冬天的色彩皮肤", "skin18"},   {"WMP10皮肤", "skin3"},
        {"WinXP标准皮肤", "skin4"}, {"Protein样式皮肤", "skin5"},   {"RealOne风格皮肤", "skin6"},
        {"深蓝色皮肤", "skin7"},    {"蓝色玻璃皮肤", "skin8"},      {"Vista风格皮肤", "skin9"},
        {"Mac苹果皮肤", "skin1"},   {"深绿色皮肤", "skin10"},       {"桔红色皮肤", "skin11"},
        {"绿色玻璃皮肤", "skin12"}, {"时尚蓝色blue皮肤", "skin13"}, {"时尚的Cyan皮肤", "skin14"},
        {"运动黑色皮肤", "skin15"}, {"XP绿色皮肤", "skin16"},
    };
    const std::vector<TSkinEntry> items = SkinMenuItems();
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].MenuCaption, expected[i].first) << i;
        EXPECT_EQ(items[i].Value, expected[i].second) << i;
    }
    // Only the two looks that were skin files of the old MSN and WMP10 kind restore the window.
    for (const TSkinEntry& e : SkinTable())
        EXPECT_EQ(e.RestoresApplication,
                  std::string(e.Value) == "skin2" || std::string(e.Value) == "skin3")
            << e.Value;
}

// Matching is exact. There is no trimming, no case folding, no leading zero and no lookup by menu
// caption, and "Error", the value read when nothing is set, is rejected too.
TEST(SkinTable, OnlyTheEighteenValuesSelectALookComparedExactly) {
    for (int i = 1; i <= 18; ++i)
        EXPECT_TRUE(FindSkin("skin" + std::to_string(i))) << i;
    for (const char* other : {"other", "Error", "", "skin0", "skin19", "SKIN1", " skin1", "skin1 ",
                              "skin01", "1", "Mac苹果皮肤"})
        EXPECT_FALSE(FindSkin(other)) << "'" << other << "'";
}

TEST(SkinSetting, MissingFileReadsErrorAndIsNotCreatedAWriteKeepsTheOtherKeys) {
    TempFolder dir;
    TIniFile ini((dir.Path() / "cfg" / "system.ini").string());
    // A missing file reads as "Error", and reading does not create it.
    EXPECT_EQ(ReadSkinValue(ini), "Error");
    EXPECT_FALSE(fs::exists(ini.Path()));

    // The write creates the missing cfg folder, and a later write of the same key leaves OutPath
    // intact.
    ASSERT_TRUE(WriteSkinValue(ini, "skin18")); // the folder does not exist yet
    EXPECT_EQ(ReadSkinValue(ini), "skin18");
    ASSERT_TRUE(ini.WriteString("OutPath", "OutPath", "/tmp/out"));
    ASSERT_TRUE(WriteSkinValue(ini, "skin3"));
    EXPECT_EQ(ReadSkinValue(ini), "skin3");
    EXPECT_EQ(ini.ReadString("OutPath", "OutPath", "Error"), "/tmp/out");
    // The raw bytes show the section and key on CRLF-separated lines, with no spaces around '='.
    EXPECT_NE(ReadFile(ini.Path()).find("[skin]\r\nSetSkin=skin3"), std::string::npos);
}

// ---- the update check ----

TEST(UpdateCheck, AnExactlyEqualVersionIsUpToDateAnythingElseIsOfferedWithSevenLines) {
    struct Case {
        std::string New;
        bool Newer;
    };
    // "Newer" means any string not byte-equal to the current "1.63". An older number, "1.630"
    // (numerically equal) and an empty version are all offered.
    for (const Case& c : std::vector<Case>{{"1.63", false},
                                           {"1.70", true},
                                           {"1.50", true}, // older still counts as newer
                                           {"1.630", true},
                                           {"", true}}) {
        TUpdateCheck check;
        check.Reset();
        check.Begin();
        EXPECT_EQ(check.Status(), "正在连接软件网站....");
        EXPECT_EQ(check.Lines(), std::vector<std::string>{"正在连接软件网站,请您耐心等待...."});
        // Begin sets progress to 20, and Received sets it to 100 whether or not a download is
        // offered.
        EXPECT_EQ(check.Progress(), 20);
        check.Received({c.New, "2026-12-01", "https://example.org/kd.deb", "25 MB"});
        EXPECT_EQ(check.Progress(), 100) << c.New;
        EXPECT_EQ(check.DownloadEnabled(), c.Newer) << c.New;
        if (!c.Newer) {
            EXPECT_EQ(check.Status(), "没有检测到新版本,现在使用的为最新版本!");
            EXPECT_EQ(check.Lines(),
                      std::vector<std::string>{"没有检测到新版本,现在使用的为最新版本!"});
            EXPECT_EQ(check.DownloadLink(), "");
            continue;
        }
        EXPECT_EQ(check.Status(), "发现新版本程序,您可以升级下载新版本。");
        // Received takes new, date, link, size in that order, but the lines list version, date,
        // size, then link, followed by a blank line and the closing instruction, eight strings in
        // all.
        const std::vector<std::string> lines = {
            "发现新版本程序....",
            "软件名称:KaleonDAT格式转换器",
            "最新版本:" + c.New,
            "更新日期:2026-12-01",
            "软件大小:25 MB",
            "下载链接:https://example.org/kd.deb",
            "",
            "检测完成,您可以点击<开始下载>"
            "按钮打开下载最新升级版本。推荐您使用（网际快车）软件下载。"};
        EXPECT_EQ(check.Lines(), lines) << c.New;
        EXPECT_EQ(check.DownloadLink(), "https://example.org/kd.deb");
    }
}

// Reset clears status, lines, progress and the download button but keeps the last link. Failed
// ends checking and leaves progress at the 20 set by Begin.
TEST(UpdateCheck, FailureLeavesProgressAtTwentyAndShowingAgainKeepsTheLink) {
    TUpdateCheck check;
    check.Begin();
    check.Received({"2.0", "", "https://example.org/a", ""});
    check.Reset();
    EXPECT_EQ(check.Status(), "状态信息:");
    EXPECT_TRUE(check.Lines().empty());
    EXPECT_EQ(check.Progress(), 0);
    EXPECT_FALSE(check.DownloadEnabled());
    EXPECT_EQ(check.DownloadLink(), "https://example.org/a");

    check.Begin();
    EXPECT_TRUE(check.Checking());
    check.Failed();
    EXPECT_FALSE(check.Checking());
    EXPECT_EQ(check.Status(), "连接失败!可能网络忙或没连接到网络...");
    EXPECT_EQ(check.Lines(), std::vector<std::string>{"连接失败!可能网络忙或没连接到网络..."});
    EXPECT_EQ(check.Progress(), 20);
}

TEST(UpdateCheck, MissingKeysReadAsEmptyAndTheDescriptionIsReadFromSectionVersion) {
    TempFolder dir;
    const fs::path file = dir.Path() / "update.ini";
    // Only the [version] section is read, so new=9.9 under [other] is ignored. Spaces around '='
    // are trimmed, CRLF line ends are accepted, and the missing date and size keys come back
    // empty.
    std::ofstream(file)
        << "[other]\nnew=9.9\n[version]\r\nnew = 1.70\r\nlinks1=https://x.org/k\r\n";
    const TVersionDescription d = ReadVersionDescription(TIniFile(file.string()));
    EXPECT_EQ(d.New, "1.70");
    EXPECT_EQ(d.Links1, "https://x.org/k");
    EXPECT_EQ(d.Date, "");
    EXPECT_EQ(d.Size, "");
}

TEST(UpdateCheck, OnlyWebAddressesAreHandedToTheDesktop) {
    // Only http or https in any letter case, with a non-empty host, is accepted. A space, a
    // newline or leading whitespace anywhere rejects the link, and so does any other scheme.
    const std::map<std::string, bool> cases = {
        {"http://example.org/kd.deb", true},
        {"https://example.org", true},
        {"HTTPS://Example.org/a?b=c#d", true},
        {"https://127.0.0.1:8080/x", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"xterm -e rm -rf ~", false},
        {"mailto:a@b.c", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org/kd.deb", false},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"https://exa mple.org", false},
        {"https://example.org/\n/usr/bin/x", false},
        {" https://example.org", false},
        {"httpsx://example.org", false},
    };
    for (const auto& [link, web] : cases)
        EXPECT_EQ(IsWebLink(link), web) << "'" << link << "'";

    // DownloadEnabled depends only on the version. The link is tested when StartDownload runs: a
    // refused link returns nothing and replaces the lines with the refusal, and an accepted one
    // returns the link and clears the lines.
    TUpdateCheck check;
    check.Begin();
    check.Received({"1.70", "", "file:///etc/passwd", ""});
    EXPECT_TRUE(check.DownloadEnabled());
    EXPECT_FALSE(check.StartDownload());
    EXPECT_EQ(check.Lines(), std::vector<std::string>{
                                 "下载链接不是http或https网址,已拒绝打开:file:///etc/passwd"});
    check.Begin();
    check.Received({"1.70", "", "https://example.org/k", ""});
    EXPECT_EQ(check.StartDownload(), std::optional<std::string>("https://example.org/k"));
    EXPECT_TRUE(check.Lines().empty());
}

TEST(UpdateCheck, TheEnvironmentOverridesTheBuiltInAddress) {
    ::setenv("KALEONDAT_UPDATE_URL", "http://127.0.0.1:1/update.ini", 1);
    EXPECT_EQ(UpdateUrl(), "http://127.0.0.1:1/update.ini");
    ::unsetenv("KALEONDAT_UPDATE_URL");
    EXPECT_EQ(UpdateUrl(), KD_TEST_BUILT_IN_UPDATE_URL);
    ::setenv("KALEONDAT_CONFIG_DIR", "/some/where", 1);
    EXPECT_EQ(UpdateIniPath(), "/some/where/update.ini");
    ::unsetenv("KALEONDAT_CONFIG_DIR");
}

// ---- About and help links ----

TEST(Links, EmptyTargetsOpenNothingOthersOpenTrimmed) {
    // The test relies on RecordingDesktopOpener() returning the same recorder each time, and
    // clears it so Opened() lists only the calls below.
    RecordingDesktopOpener().Clear();
    EXPECT_FALSE(OpenLinkTarget(""));
    EXPECT_FALSE(OpenLinkTarget("  \t "));
    EXPECT_FALSE(OpenLinkTarget(TMakerLinks{"", ""}.MailTarget()));
    // Blank or whitespace-only targets return false and are not recorded. Opened targets arrive
    // with the surrounding spaces removed, and the mail address gets the "mailto:" prefix.
    EXPECT_TRUE(OpenLinkTarget("  https://kaleondat.example.org/ "));
    EXPECT_TRUE(OpenLinkTarget(TMakerLinks{"", " help@x.org "}.MailTarget()));
    EXPECT_EQ(RecordingDesktopOpener().Opened(),
              (std::vector<std::string>{"https://kaleondat.example.org/", "mailto:help@x.org"}));
    const TMakerLinks configured = TMakerLinks::Configured();
    EXPECT_FALSE(configured.WebSite.empty());
    EXPECT_EQ(configured.MailTarget(), "mailto:" + configured.SupportMail);
}

TEST(Links, HelpOpensThePageBesideTheProgramAndAMissingPageOpensNothing) {
    TempFolder dir;
    RecordingDesktopOpener().Clear();
    ::unsetenv("KALEONDAT_HELP_DIR");
    // Nothing beside this program folder, nothing installed at the test's prefix.
    if (HelpFile((dir.Path() / "bin").string()).empty()) {
        EXPECT_FALSE(OpenHelpFile((dir.Path() / "bin").string()));
        EXPECT_TRUE(RecordingDesktopOpener().Opened().empty());
    }
    // A help/index.html beside the given program folder is found and opened by its full path.
    fs::create_directories(dir.Path() / "bin" / "help");
    std::ofstream(dir.Path() / "bin" / "help" / "index.html") << "<html></html>";
    EXPECT_TRUE(OpenHelpFile((dir.Path() / "bin").string()));
    ASSERT_EQ(RecordingDesktopOpener().Opened().size(), 1u);
    EXPECT_EQ(RecordingDesktopOpener().Opened()[0],
              (dir.Path() / "bin" / "help" / "index.html").string());

    RecordingDesktopOpener().Clear();
    ::setenv("KALEONDAT_HELP_DIR", (dir.Path() / "nowhere").c_str(), 1);
    EXPECT_FALSE(OpenHelpFile((dir.Path() / "bin").string()));
    EXPECT_TRUE(RecordingDesktopOpener().Opened().empty());
    ::unsetenv("KALEONDAT_HELP_DIR");
}

TEST(Links, TheShippedHelpDescribesTheProgram) {
    // A missing page reads as empty, so every topic check then fails.
    const std::string page = ReadFile(fs::path(KD_TEST_HELP_DIR) / "index.html");
    for (const char* topic :
         {"添加一个视频文件", "选择转换格式", "选项设置", "转换", "暂停", "停止", "捕捉快照",
          "皮肤", "网上升级", "kaleondat-cli", "system.ini"})
        EXPECT_NE(page.find(topic), std::string::npos) << topic;
}

// ---- the style sheets ----

namespace {

// Channels are in 0..1, as Colours produces them.
struct TRgb {
    double R, G, B;
};

// The sRGB transfer curve: values up to 0.04045 are divided by 12.92, and larger ones follow the
// 2.4 power curve, giving linear light.
double Channel(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Relative luminance with weights that sum to 1, so white is 1.0 and black is 0.
double Luminance(const TRgb& c) {
    return 0.2126 * Channel(c.R) + 0.7152 * Channel(c.G) + 0.0722 * Channel(c.B);
}

// The ratio does not depend on argument order. It runs from 1 for equal colours to 21 for black on
// white, that is (1 + 0.05) / (0 + 0.05).
double Contrast(const TRgb& a, const TRgb& b) {
    double la = Luminance(a), lb = Luminance(b);
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

// Every "#rrggbb" in a declaration value (a plain colour or the stops of a gradient).
std::vector<TRgb> Colours(const std::string& value) {
    std::vector<TRgb> out;
    static const std::regex hex("#([0-9a-fA-F]{6})");
    for (auto it = std::sregex_iterator(value.begin(), value.end(), hex);
         it != std::sregex_iterator(); ++it) {
        // For "#1a2b3c", v is 0x1a2b3c and R is 0x1a / 255 = 26 / 255, about 0.102.
        const unsigned v = std::stoul((*it)[1].str(), nullptr, 16);
        out.push_back({((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0});
    }
    return out;
}

struct TRule {
    std::string Selector;
    std::map<std::string, std::string> Declarations;
};

std::vector<TRule> ParseSheet(const std::string& text) {
    // The non-greedy match removes each comment separately, so text between two comments is kept.
    const std::string noComments = std::regex_replace(text, std::regex(R"(/\*[\s\S]*?\*/)"), "");
    std::vector<TRule> rules;
    // A rule is the selector text before '{' and a body without braces. Text outside braces only
    // ends up in the next selector, which is then trimmed.
    static const std::regex block(R"(([^{}]+)\{([^{}]*)\})");
    for (auto it = std::sregex_iterator(noComments.begin(), noComments.end(), block);
         it != std::sregex_iterator(); ++it) {
        TRule rule;
        rule.Selector = std::regex_replace((*it)[1].str(), std::regex(R"(^\s+|\s+$)"), "");
        std::stringstream decls((*it)[2].str());
        std::string decl;
        while (std::getline(decls, decl, ';')) {
            const size_t colon = decl.find(':');
            if (colon == std::string::npos)
                continue;
            // All whitespace is stripped from the property name, while the value keeps its spaces.
            // A repeated property in one rule keeps the last value.
            const std::string key =
                std::regex_replace(decl.substr(0, colon), std::regex(R"(\s+)"), "");
            rule.Declarations[key] = decl.substr(colon + 1);
        }
        rules.push_back(rule);
    }
    return rules;
}

// background-color is preferred over the shorthand when both are present. With neither, the empty
// result makes Colours return nothing.
std::string Background(const TRule& rule) {
    for (const char* key : {"background-color", "background"})
        if (auto it = rule.Declarations.find(key); it != rule.Declarations.end())
            return it->second;
    return std::string();
}

} // namespace

// Text against its background at 4.5:1 or more, for every text colour a sheet declares: against
// the background of its own rule, else the window's; selection colours against each other; the
// progress bar's text against both the groove and the filled part.
TEST(SkinSheets, EveryLookIsLegibleAndItsOwn) {
    // Sheets are compared with comments stripped, so 18 distinct entries means no two looks differ
    // only in their comments.
    std::set<std::string> distinct;
    for (int i = 1; i <= 18; ++i) {
        const std::string value = "skin" + std::to_string(i);
        const std::string text = ReadFile(fs::path(KD_TEST_SKINS_DIR) / (value + ".qss"));
        ASSERT_FALSE(text.empty()) << value;
        distinct.insert(std::regex_replace(text, std::regex(R"(/\*[\s\S]*?\*/)"), ""));
        const std::vector<TRule> rules = ParseSheet(text);
        // The first rule must be the window and dialog rule, whose background is the fallback for
        // rules that set none.
        ASSERT_GT(rules.size(), 20u) << value;
        ASSERT_EQ(rules[0].Selector, "QMainWindow, QDialog") << value;
        const std::vector<TRgb> window = Colours(Background(rules[0]));
        ASSERT_FALSE(window.empty()) << value;
        std::vector<TRgb> progressText;
        std::vector<TRgb> progressChunk;
        int pairs = 0;
        // Every text colour is tested against every background colour, gradient stops included.
        // pairs counts the comparisons so that a sheet whose colours were not parsed cannot pass
        // with nothing checked.
        auto check = [&](const std::string& where, const std::vector<TRgb>& fg,
                         const std::vector<TRgb>& bg) {
            for (const TRgb& f : fg)
                for (const TRgb& b : bg) {
                    ++pairs;
                    EXPECT_GE(Contrast(f, b), 4.5) << value << " " << where;
                }
        };
        for (const TRule& rule : rules) {
            const auto& d = rule.Declarations;
            std::vector<TRgb> bg = Colours(Background(rule));
            // A rule that sets no background is judged against the window's.
            if (bg.empty())
                bg = window;
            if (auto it = d.find("color"); it != d.end()) {
                check(rule.Selector + " color", Colours(it->second), bg);
                if (auto alt = d.find("alternate-background-color"); alt != d.end())
                    check(rule.Selector + " alternate", Colours(it->second), Colours(alt->second));
            }
            if (d.count("selection-color") && d.count("selection-background-color"))
                check(rule.Selector + " selection", Colours(d.at("selection-color")),
                      Colours(d.at("selection-background-color")));
            if (rule.Selector == "QProgressBar")
                progressText = Colours(d.at("color"));
            if (rule.Selector == "QProgressBar::chunk")
                progressChunk = Colours(Background(rule));
        }
        ASSERT_FALSE(progressText.empty()) << value;
        // The bar's text against its own groove is covered by the loop. This adds the text against
        // the filled chunk.
        check("progress text on the filled part", progressText, progressChunk);
        EXPECT_GT(pairs, 40) << value;
    }
    EXPECT_EQ(distinct.size(), 18u);
}
