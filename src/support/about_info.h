#pragma once

// The About window's texts, the maker's web and mail links, and the help page: the rules behind
// the links of the About window and of the main window's help menu.

#include <string>

namespace about_texts {
inline constexpr const char* kCaption = "关于";
inline constexpr const char* kTitleLine = "KaleonDAT格式转换器 8.4.8";
inline constexpr const char* kCreditLine = "KaleonDAT 开发组 出品 · 基于 FFmpeg、Qt 与 SDL";
inline constexpr const char* kWebPrefix = "网址：";
inline constexpr const char* kMailPrefix = "联系信箱：";
} // namespace about_texts

struct TMakerLinks {
    std::string WebSite;     // the maker's web address
    std::string SupportMail; // the maker's support address, without "mailto:"

    // The addresses built in at configure time.
    static TMakerLinks Configured();

    std::string WebTarget() const { return WebSite; }
    // "mailto:" + the address; empty when there is no address, so that an empty label opens
    // nothing rather than a blank mail.
    std::string MailTarget() const;
};

// Opens `target` with the desktop's default handler when, without surrounding blanks, it is not
// empty; true when it was handed over. Nothing is shown to the user either way.
bool OpenLinkTarget(const std::string& target);

// The help page to open: $KALEONDAT_HELP_DIR/index.html when set, else "help/index.html" beside
// the program, else the installed copy. Empty when none of them exists.
std::string HelpFile(const std::string& programFolder);
// "帮助系统?": opens the help page when there is one; a missing page opens and shows nothing.
bool OpenHelpFile(const std::string& programFolder);
