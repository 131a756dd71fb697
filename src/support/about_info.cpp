/*
 * Gives the about and help actions their targets. Web and mail links come from build
 * configuration, and the help page path is found on disk. Both are handed to the desktop opener
 * after trimming.
 */
#include "about_info.h"

#include "desktop_opener.h"
#include "support_config.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string TrimBlanks(const std::string& s) {
    const char* ws = " \t\r\n";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos)
        return std::string();
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

} // namespace

TMakerLinks TMakerLinks::Configured() {
    return TMakerLinks{KD_WEB_SITE, KD_SUPPORT_MAIL};
}

std::string TMakerLinks::MailTarget() const {
    const std::string address = TrimBlanks(SupportMail);
    // A blank address yields no target, so OpenLinkTarget then refuses it.
    return address.empty() ? std::string() : "mailto:" + address;
}

bool OpenLinkTarget(const std::string& target) {
    const std::string t = TrimBlanks(target);
    // True means only that the target went to the opener; the result of Open is not consulted.
    if (t.empty())
        return false;
    DesktopOpener().Open(t);
    return true;
}

std::string HelpFile(const std::string& programFolder) {
    std::vector<fs::path> candidates;
    // A set, non-empty KALEONDAT_HELP_DIR is the only place looked at; otherwise the program's
    // help folder comes before the install directory.
    if (const char* dir = std::getenv("KALEONDAT_HELP_DIR"); dir && *dir)
        candidates.push_back(fs::path(dir) / "index.html");
    else {
        if (!programFolder.empty())
            candidates.push_back(fs::path(programFolder) / "help" / "index.html");
        candidates.push_back(fs::path(KD_HELP_INSTALL_DIR) / "index.html");
    }
    for (const fs::path& p : candidates) {
        std::error_code ec;
        // The error_code overloads keep missing or unreadable paths from throwing; the first
        // regular file wins, returned as a normalized absolute path.
        if (fs::is_regular_file(p, ec))
            return fs::absolute(p, ec).lexically_normal().string();
    }
    return std::string();
}

bool OpenHelpFile(const std::string& programFolder) {
    const std::string file = HelpFile(programFolder);
    if (file.empty())
        return false;
    DesktopOpener().Open(file);
    return true;
}
