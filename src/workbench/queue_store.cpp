/*
 * Keeps the job list in a JSON file between sessions. Save writes a document holding the format
 * name, version 1 and one object per row to a temporary file beside the target. It forces that
 * file to the disk, renames it over the target and syncs the folder, so a crash leaves either the
 * old file or the new one. Load reads the file back. A file that cannot be opened gives the
 * default result, while one that fails ParseQueue's checks is renamed to ".bad" and the reason
 * goes into Message.
 */
#include "queue_store.h"

#include "records_json.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Save writes both values and ParseQueue requires them; a file of any other version is refused and
// moved aside.
constexpr const char* kFormatName = "kaleondat-queue";
constexpr int kFormatVersion = 1;

// Writes all of `data` to a new file and forces it to the disk before the caller renames it.
bool WriteDurably(const std::string& path, const std::string& data, std::string& error) {
    // O_TRUNC overwrites a leftover temporary file of the same name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        // A write interrupted by a signal is retried. A write of zero bytes counts as a failure,
        // so the loop cannot spin forever.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // fsync comes before close, so the data is on the disk before the caller renames the file.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        error = "cannot flush " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// The rename is only durable once the folder's entry is on the disk too.
void SyncFolder(const fs::path& folder) {
    // A folder that cannot be opened is skipped; the file itself is already in place.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool RowFromJson(const json& j, TSavedRow& row, std::string& error) {
    if (!j.is_object()) {
        error = "a row is not an object";
        return false;
    }
    const auto input = j.find("input");
    const auto output = j.find("output");
    const auto status = j.find("status");
    // The input, output and status are required, and the status must be a string; duration_us may
    // be missing.
    if (input == j.end() || output == j.end() || status == j.end() || !status->is_string()) {
        error = "a row lacks its input, output or status";
        return false;
    }
    if (!RecordFromJson(*input, row.Input, error) || !RecordFromJson(*output, row.Output, error))
        return false;
    row.Status = status->get<std::string>();
    // Without duration_us, the row keeps its default duration.
    if (const auto d = j.find("duration_us"); d != j.end()) {
        if (!d->is_number_integer()) {
            error = "duration_us is not an integer";
            return false;
        }
        row.DurationUs = d->get<int64_t>();
    }
    // A row whose records lack a file name is refused, and with it the whole file.
    if (row.Input.FileName.empty() || row.Output.FileName.empty()) {
        error = "a row has no source or output file";
        return false;
    }
    return true;
}

bool ParseQueue(const std::string& text, std::vector<TSavedRow>& rows, std::string& error) {
    // Exceptions are turned off; text that does not parse comes back as a discarded value.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "not a JSON object";
        return false;
    }
    const auto format = doc.find("format");
    const auto version = doc.find("version");
    const auto list = doc.find("rows");
    if (format == doc.end() || *format != kFormatName || version == doc.end() ||
        !version->is_number_integer()) {
        error = "not a saved queue of this program";
        return false;
    }
    if (version->get<int>() != kFormatVersion) {
        error = "saved queue of format version " + std::to_string(version->get<int>()) +
                " (this program reads version " + std::to_string(kFormatVersion) + ")";
        return false;
    }
    if (list == doc.end() || !list->is_array()) {
        error = "no list of rows";
        return false;
    }
    // The first bad row fails the whole load, and its reason is kept in `error`.
    for (const json& j : *list) {
        TSavedRow row;
        if (!RowFromJson(j, row, error))
            return false;
        rows.push_back(std::move(row));
    }
    return true;
}

} // namespace

std::string TQueueStore::DefaultPath() {
    // A non-empty XDG_STATE_HOME comes first. With HOME=/home/a, the path is
    // /home/a/.local/state/kaleondat/queue.json, and without HOME the path starts at /tmp.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        return std::string(state) + "/kaleondat/queue.json";
    const char* home = std::getenv("HOME");
    return std::string((home && *home) ? home : "/tmp") + "/.local/state/kaleondat/queue.json";
}

bool TQueueStore::Save(const std::vector<TSavedRow>& rows, std::string& error) const {
    json list = json::array();
    for (const TSavedRow& row : rows) {
        list.push_back({{"status", row.Status},
                        {"duration_us", row.DurationUs},
                        {"input", RecordToJson(row.Input)},
                        {"output", RecordToJson(row.Output)}});
    }
    const json doc = {{"format", kFormatName}, {"version", kFormatVersion}, {"rows", list}};
    // Invalid UTF-8 in a file name must not make the dump throw: it is replaced in the text, and
    // the row then fails to find its file when restored rather than losing the whole queue.
    const std::string text = doc.dump(1, '\t', false, json::error_handler_t::replace) + "\n";

    const fs::path target(path_);
    std::error_code ec;
    // An error creating the folder is ignored here; the open in WriteDurably then fails and
    // reports it.
    if (target.has_parent_path())
        fs::create_directories(target.parent_path(), ec);
    // The process id keeps the temporary name apart from other processes, for example
    // "queue.json.tmp1234".
    const std::string temp = path_ + ".tmp" + std::to_string(::getpid());
    if (!WriteDurably(temp, text, error)) {
        ::unlink(temp.c_str());
        return false;
    }
    // rename replaces an existing target in one step; on failure the temporary file is removed and
    // the old queue stays.
    if (std::rename(temp.c_str(), path_.c_str()) != 0) {
        error = "cannot replace " + path_ + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    // A bare file name has no parent path, so the current folder is synced instead.
    SyncFolder(target.has_parent_path() ? target.parent_path() : fs::path("."));
    return true;
}

TQueueLoad TQueueStore::Load() const {
    TQueueLoad result;
    std::ifstream in(path_, std::ios::binary);
    // A missing or unreadable file returns the result as default-constructed, with no rows and no
    // message.
    if (!in)
        return result;
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    if (ParseQueue(text.str(), result.Rows, error)) {
        result.Kind = TQueueLoad::qlLoaded;
        return result;
    }
    // ParseQueue may have added rows before it failed, so they are dropped here.
    result.Rows.clear();
    result.Kind = TQueueLoad::qlMovedAside;
    const std::string aside = path_ + ".bad";
    // The file is moved aside so the next start does not stumble on it again; an earlier ".bad"
    // file is replaced. In both cases Message holds the reason.
    if (std::rename(path_.c_str(), aside.c_str()) == 0)
        result.Message = path_ + ": " + error + "; moved aside as " + aside;
    else
        result.Message =
            path_ + ": " + error + "; could not move it aside: " + std::strerror(errno);
    return result;
}
