/*
 * Keeps the update window's state as plain data: a status line, text lines, a progress value and
 * flags. The state moves through Reset, Begin, then Failed or Received, and finally StartDownload.
 * Progress runs 0, then 20, then 100 once a description is received; a failure leaves it at 20.
 * The link kept by Received is returned for opening only when IsWebLink accepts it.
 */
#include "update_check.h"

#include "settings_file.h"
#include "support_config.h"

#include <cstdlib>

using namespace update_texts;

TVersionDescription ReadVersionDescription(const TIniFile& ini) {
    TVersionDescription d;
    d.New = ini.ReadString("version", "new", "");
    d.Date = ini.ReadString("version", "date", "");
    d.Links1 = ini.ReadString("version", "links1", "");
    d.Size = ini.ReadString("version", "size", "");
    return d;
}

std::string UpdateUrl() {
    if (const char* url = std::getenv("KALEONDAT_UPDATE_URL"))
        return url;
    return KD_UPDATE_URL;
}

std::string UpdateIniPath() {
    return settings::ConfigFolder() + "/update.ini";
}

bool IsWebLink(const std::string& link) {
    std::string lower;
    // Any space, control character or DEL rejects the whole link; letters are lowercased only for
    // the scheme and host tests.
    for (char c : link) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f)
            return false;
        lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    for (const std::string scheme : {"http://", "https://"}) {
        if (lower.rfind(scheme, 0) == 0) {
            const std::string rest = lower.substr(scheme.size());
            const size_t hostEnd = rest.find_first_of("/?#");
            const std::string authority = rest.substr(0, hostEnd);
            return !authority.empty() && authority.front() != '@' && authority.front() != ':';
        }
    }
    return false;
}

void TUpdateCheck::Reset() {
    status_ = kStatusIdle;
    lines_.clear();
    progress_ = 0;
    downloadEnabled_ = false;
    checking_ = false;
}

void TUpdateCheck::Begin() {
    progress_ = 0;
    status_ = kStatusConnecting;
    lines_.clear();
    lines_.push_back(kLineConnecting);
    progress_ = 20;
    checking_ = true;
}

void TUpdateCheck::Failed() {
    // The progress bar keeps the 20 of the start.
    status_ = kFailed;
    lines_.assign(1, kFailed);
    checking_ = false;
}

void TUpdateCheck::Received(const TVersionDescription& d) {
    checking_ = false;
    progress_ = 50;
    status_ = kStatusChecking;
    // Only an exact match is "up to date": an older or an empty "new" is still offered.
    if (d.New == kOwnVersion) {
        status_ = kUpToDate;
        lines_.assign(1, kUpToDate);
        progress_ = 100;
        return;
    }
    lines_.clear();
    status_ = kStatusNewer;
    lines_.push_back(kLineNewer);
    lines_.push_back(kLineName);
    lines_.push_back("最新版本:" + d.New);
    lines_.push_back("更新日期:" + d.Date);
    lines_.push_back("软件大小:" + d.Size);
    lines_.push_back("下载链接:" + d.Links1);
    lines_.emplace_back();
    // The link is kept even when it is not a web address; it is checked only at StartDownload.
    downloadEnabled_ = true;
    downloadLink_ = d.Links1;
    progress_ = 100;
    lines_.push_back(kLineDone);
}

std::optional<std::string> TUpdateCheck::StartDownload() {
    lines_.clear();
    if (!IsWebLink(downloadLink_)) {
        lines_.push_back(std::string(kLinkRefused) + downloadLink_);
        return std::nullopt;
    }
    return downloadLink_;
}
