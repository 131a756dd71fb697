#pragma once

// The online update check as plain data: what the "网上升级" window shows at each step of a
// check, the version description it reads, and which download links it may hand to the desktop.
// The window only fetches the description file and mirrors this state into its controls.

#include "ini_file.h"

#include <optional>
#include <string>
#include <vector>

namespace update_texts {
inline constexpr const char* kOwnVersion = "1.63";
inline constexpr const char* kStatusIdle = "状态信息:";
inline constexpr const char* kStatusConnecting = "正在连接软件网站....";
inline constexpr const char* kLineConnecting = "正在连接软件网站,请您耐心等待....";
inline constexpr const char* kFailed = "连接失败!可能网络忙或没连接到网络...";
inline constexpr const char* kStatusChecking = "正在检测新版本的程序....";
inline constexpr const char* kUpToDate = "没有检测到新版本,现在使用的为最新版本!";
inline constexpr const char* kStatusNewer = "发现新版本程序,您可以升级下载新版本。";
inline constexpr const char* kLineNewer = "发现新版本程序....";
inline constexpr const char* kLineName = "软件名称:KaleonDAT格式转换器";
inline constexpr const char* kLineDone =
    "检测完成,您可以点击<开始下载>按钮打开下载最新升级版本。推荐您使用（网际快车）软件下载。";
// "开始下载" with a link that is not a web address.
inline constexpr const char* kLinkRefused = "下载链接不是http或https网址,已拒绝打开:";
} // namespace update_texts

// Section "version" of the description file; a missing key reads as "".
struct TVersionDescription {
    std::string New;
    std::string Date;
    std::string Links1;
    std::string Size;
};
TVersionDescription ReadVersionDescription(const TIniFile& ini);

// The address of the description file: $KALEONDAT_UPDATE_URL when set, else the address built in
// at configure time (empty when none was given).
std::string UpdateUrl();
// Where the description file is kept: "update.ini" in the settings folder.
std::string UpdateIniPath();

// True for an "http://" or "https://" address with a host and no blanks or control characters:
// the only links "开始下载" hands to the desktop, since the server's text decides what opens.
bool IsWebLink(const std::string& link);

class TUpdateCheck {
public:
    // The window is shown: status "状态信息:", no lines, progress 0, "开始下载" disabled.
    // DownloadLink stays.
    void Reset();
    // "检测升级" pressed, before the download starts (progress 20).
    void Begin();
    // The download failed (no connection, server error, time-out, file not written).
    void Failed();
    // The description file was fetched and read.
    void Received(const TVersionDescription& description);
    // "开始下载": empties the lines; the link to open, or none (with a line saying why) when the
    // link is not a web address.
    std::optional<std::string> StartDownload();

    const std::string& Status() const { return status_; }
    const std::vector<std::string>& Lines() const { return lines_; }
    int Progress() const { return progress_; }
    bool DownloadEnabled() const { return downloadEnabled_; }
    bool Checking() const { return checking_; }
    const std::string& DownloadLink() const { return downloadLink_; }

private:
    std::string status_ = update_texts::kStatusIdle;
    std::vector<std::string> lines_;
    int progress_ = 0;
    bool downloadEnabled_ = false;
    bool checking_ = false;
    std::string downloadLink_;
};
