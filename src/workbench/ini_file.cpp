/*
 * Reads and writes INI-style key=value entries, matching section and key names with ASCII case
 * folded. Each call rereads the whole file, and nothing is cached between calls. WriteString loads
 * every line, replaces the key in the first matching section or adds it, and writes the whole file
 * with CRLF line ends to a temporary file. That file is then renamed over the original.
 */
#include "ini_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// '\r' is in the set so carriage returns left in a line are trimmed along with spaces and tabs.
std::string Trim(const std::string& s) {
    const char* ws = " \t\r";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos)
        return std::string();
    const size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// Only ASCII letters fold; other bytes, such as UTF-8 text, must match exactly.
bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    // A missing or unreadable file gives no lines, so reads return their defaults and a write
    // starts a new file.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// "[name]" -> name; anything else -> false.
bool SectionName(const std::string& line, std::string& name) {
    const std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']')
        return false;
    // Spaces inside the brackets are trimmed too: "[ Main ]" is section "Main".
    name = Trim(t.substr(1, t.size() - 2));
    return true;
}

bool KeyValue(const std::string& line, std::string& key, std::string& value) {
    const std::string t = Trim(line);
    // Lines starting with ';' or '#' are comments; the split is at the first '=', so "a=b=c" gives
    // key "a" and value "b=c".
    if (t.empty() || t[0] == ';' || t[0] == '#')
        return false;
    const size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
}

} // namespace

bool TIniFile::Exists() const {
    struct stat st {};
    return ::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    bool inSection = false;
    // Each header resets inSection, so a key is found in any repeat of the section, and the first
    // match in file order wins.
    for (const std::string& line : ReadLines(path_)) {
        std::string name, k, v;
        if (SectionName(line, name)) {
            inSection = SameText(name, section);
            continue;
        }
        if (inSection && KeyValue(line, k, v) && SameText(k, key))
            return v;
    }
    return defaultValue;
}

bool TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value, std::string* error) {
    std::vector<std::string> lines = ReadLines(path_);
    bool inSection = false, sectionSeen = false, written = false;
    size_t sectionEnd = 0; // index after the last line of the wanted section
    // The loop stops at the first header after the first matching section, so a later repeat of
    // that section is never changed.
    for (size_t i = 0; i < lines.size() && !written; ++i) {
        std::string name, k, v;
        if (SectionName(lines[i], name)) {
            if (inSection)
                break;
            inSection = SameText(name, section);
            if (inSection) {
                sectionSeen = true;
                // sectionEnd follows the last non-blank line of the section, so an added key goes
                // before any blank lines that separate it from the next section.
                sectionEnd = i + 1;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (KeyValue(lines[i], k, v) && SameText(k, key)) {
            // The file's own spelling of the key is kept, and everything after '=' is replaced.
            lines[i] = k + "=" + value;
            written = true;
        } else if (!Trim(lines[i]).empty()) {
            sectionEnd = i + 1;
        }
    }
    if (!written) {
        if (sectionSeen) {
            lines.insert(lines.begin() + static_cast<long>(sectionEnd), key + "=" + value);
        } else {
            // A blank line is added to separate the new section from a last line that is not
            // blank.
            if (!lines.empty() && !Trim(lines.back()).empty())
                lines.emplace_back();
            lines.push_back("[" + section + "]");
            lines.push_back(key + "=" + value);
        }
    }

    std::ostringstream text;
    for (const std::string& line : lines)
        text << line << "\r\n";
    // The process id in the temporary name keeps two processes writing the same file from sharing
    // one temporary file.
    const std::string tmp = path_ + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text.str();
        out.flush();
        if (!out) {
            const int err = errno;
            std::remove(tmp.c_str());
            if (error)
                *error = path_ + ": " + std::strerror(err);
            return false;
        }
    }
    // On POSIX, rename replaces the old file in one step, so a reader sees either the old file or
    // the new one, never a half-written file.
    if (std::rename(tmp.c_str(), path_.c_str()) != 0) {
        const int err = errno;
        std::remove(tmp.c_str());
        if (error)
            *error = path_ + ": " + std::strerror(err);
        return false;
    }
    return true;
}
