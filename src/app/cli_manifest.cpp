/*
 * Writes and reads the batch manifest, and works out a task's state from the files on disk.
 * ManifestText emits the header line and one tab-separated line per task. ReadManifest splits each
 * line with SplitTabs and checks the field count, the running index, the absolute paths and both
 * JSON records, stopping at the first damaged line. FileIdentity gives the size and nanosecond
 * modification time that TaskState compares with Replaces, so that an old file that is to be
 * overwritten is not taken for a finished output.
 */
#include "cli_manifest.h"

#include "records_json.h"
#include "temporary_output.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

// Every tab starts a field and empty fields are kept, so "a<TAB><TAB>b" gives "a", "" and "b", and
// a line with no tab gives one field; a count of 6 therefore means exactly five tabs.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        const size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string::npos ? tab : tab - from));
        if (tab == std::string::npos)
            return fields;
        from = tab + 1;
    }
}

template <typename Record>
bool ParseRecord(const std::string& text, Record& record, std::string& error) {
    // With exceptions turned off, bad text gives a discarded value instead of throwing.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        error = "not JSON";
        return false;
    }
    return RecordFromJson(json, record, error);
}

bool ParseIndex(const std::string& text, int& index) {
    // At most nine digits keeps the value below 10^9, inside int, so stoi cannot overflow; signs
    // and spaces are refused.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    index = std::stoi(text);
    return true;
}

} // namespace

bool FitsManifest(const std::string& path) {
    return path.find_first_of("\t\r\n") == std::string::npos;
}

std::string FileIdentity(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return "-";
    // Seconds and nanoseconds are combined into one count. For example, 12 s and 5 ns give
    // 12000000005, so a 300-byte file reads "300:12000000005".
    const long long mtime =
        static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return std::to_string(static_cast<long long>(st.st_size)) + ":" + std::to_string(mtime);
}

std::string ManifestText(const std::vector<TManifestTask>& tasks) {
    std::string text = std::string(kManifestMagic) + "\t" + std::to_string(kManifestVersion) + "\n";
    for (const TManifestTask& t : tasks) {
        // dump() escapes every control character, so a record never breaks its line.
        text += std::to_string(t.Index) + "\t" + t.Source + "\t" + t.Output + "\t" + t.Replaces +
                "\t" + RecordToJson(t.Input).dump() + "\t" + RecordToJson(t.OutputRecord).dump() +
                "\n";
    }
    return text;
}

bool ReadManifest(const std::string& path, std::vector<TManifestTask>& tasks, std::string& error) {
    tasks.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open the manifest";
        return false;
    }
    std::string line;
    const std::string header =
        std::string(kManifestMagic) + "\t" + std::to_string(kManifestVersion);
    // A header with the magic word but another version asks for a new plan; any other first line,
    // or an empty file, is reported as not a manifest.
    if (!std::getline(in, line) || line != header) {
        const std::vector<std::string> f = SplitTabs(line);
        if (f.size() == 2 && f[0] == kManifestMagic)
            error = path + ": a manifest of format version " + f[1] + "; this program reads " +
                    "version " + std::to_string(kManifestVersion) + " (plan it again)";
        else
            error = path + ": not a kaleondat-cli manifest (the first line must be \"" +
                    kManifestMagic + "<TAB>" + std::to_string(kManifestVersion) + "\")";
        return false;
    }
    int lineNumber = 1;
    while (std::getline(in, line)) {
        ++lineNumber;
        // One blank line at the very end is tolerated; a blank line anywhere else has one field
        // and is refused.
        if (line.empty() && in.peek() == std::char_traits<char>::eof())
            break;
        const std::string where = path + ":" + std::to_string(lineNumber) + ": damaged task line (";
        const std::vector<std::string> f = SplitTabs(line);
        if (f.size() != 6) {
            error = where + std::to_string(f.size()) + " fields, 6 expected)";
            return false;
        }
        TManifestTask task;
        // Indices must run 0, 1, 2 in line order, so a missing, duplicated or reordered line is
        // refused.
        if (!ParseIndex(f[0], task.Index) || task.Index != static_cast<int>(tasks.size())) {
            error = where + "index '" + f[0] + "', " + std::to_string(tasks.size()) + " expected)";
            return false;
        }
        task.Source = f[1];
        task.Output = f[2];
        task.Replaces = f[3];
        if (task.Source.empty() || task.Source.front() != '/' || task.Output.empty() ||
            task.Output.front() != '/') {
            error = where + "the source and the output must be absolute paths)";
            return false;
        }
        std::string reason;
        if (!ParseRecord(f[4], task.Input, reason)) {
            error = where + "input record: " + reason + ")";
            return false;
        }
        if (!ParseRecord(f[5], task.OutputRecord, reason)) {
            error = where + "output record: " + reason + ")";
            return false;
        }
        tasks.push_back(std::move(task));
    }
    // Reaching the end of the file sets only eof and fail; bad marks a real read error.
    if (in.bad()) {
        error = path + ": read error";
        return false;
    }
    return true;
}

const char* TaskState(const TManifestTask& task) {
    struct stat st {};
    // With Replaces "-", any existing output counts as done. With an identity recorded, a file of
    // the same size and nanosecond time is still the old one.
    if (::stat(task.Output.c_str(), &st) == 0 && FileIdentity(task.Output) != task.Replaces)
        return "done";
    if (::stat(TemporaryOutputName(task.Output).c_str(), &st) == 0)
        return "unfinished";
    return "missing";
}
