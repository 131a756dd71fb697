/*
 * Turns a preset option value into key=value text and applies it to the pending state. ApplyPreset
 * tries the built-in table first, then files in a fixed order, and applies the first readable
 * regular file. ApplyPresetText sends codec keys through SetOption and all other keys to the
 * generic setter, passing the codec names as they stand at that line.
 */
#include "presets.h"

#include "ffmpeg_exception.h"
#include "option_dispatcher.h"
#include "option_values.h"
#include "str_format.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

bool IsRegularFile(const fs::path& path) {
    std::error_code ec;
    // The error_code overload turns a missing or unreadable path into false, so a bad candidate
    // only moves the search on and never throws.
    return fs::is_regular_file(path, ec);
}

bool ReadWholeFile(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

// The codec whose name prefixes a preset name that the table does not know as given.
std::string PrefixCodec(const TOptionState& s, const std::string& optionName) {
    if (optionName == "vpre" && !s.video.codecName.empty())
        return s.video.codecName;
    if (optionName == "apre" && !s.audio.codecName.empty())
        return s.audio.codecName;
    // Any other case, including vpre or apre with no codec set, yields the subtitle block's codec
    // name, which may be empty.
    return s.subtitle.codecName;
}

} // namespace

std::vector<std::string> PresetFolders() {
    std::vector<std::string> folders;
    if (const char* dir = std::getenv("KALEONDAT_PRESET_DIR"); dir && *dir)
        folders.emplace_back(dir);
    if (const char* home = std::getenv("HOME"); home && *home)
        folders.push_back(std::string(home) + "/.kaleondat/presets");
    folders.emplace_back("/usr/local/share/kaleondat/presets");
    folders.emplace_back("/usr/share/kaleondat/presets");
    std::error_code ec;
    // When /proc/self/exe cannot be read, the error is swallowed and the folder beside the program
    // is left out.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec)
        folders.push_back((exe.parent_path() / "presets").string());
    return folders;
}

void ApplyPreset(TOptionState& state, IOptionJob& job, const std::string& optionName,
                 const std::string& value) {
    if (value.empty())
        return;
    // fpre skips the table and codec prefixing, so only files are tried, and only under the exact
    // name.
    const bool useTable = optionName != "fpre";
    const std::string codec = useTable ? PrefixCodec(state, optionName) : std::string();
    if (useTable) {
        const TBuiltinPreset* preset = FindBuiltinPreset(value);
        if (!preset && !codec.empty())
            preset = FindBuiltinPreset(codec + "-" + value);
        if (preset) {
            ApplyPresetText(state, job, value, preset->text);
            return;
        }
    }

    // Not built in: a file, as given (absolute or relative to the working folder), else by its
    // name (and its codec-prefixed name) in the preset folders.
    std::vector<fs::path> candidates{fs::path(value)};
    // An absolute value is tried only as given; a relative one is tried in the working folder and
    // then in every preset folder, first plainly and then codec-prefixed.
    if (fs::path(value).is_relative()) {
        for (const std::string& folder : PresetFolders()) {
            candidates.push_back(fs::path(folder) / value);
            if (!codec.empty())
                candidates.push_back(fs::path(folder) / (codec + "-" + value));
        }
    }
    for (const fs::path& path : candidates) {
        std::string text;
        if (IsRegularFile(path) && ReadWholeFile(path, text)) {
            ApplyPresetText(state, job, value, text);
            return;
        }
    }
    throw FFmpegException(StrFormat("Preset \"%s\" not found", value.c_str()));
}

void ApplyPresetText(TOptionState& state, IOptionJob& job, const std::string& presetName,
                     const std::string& text) {
    for (const std::string& rawLine : options::SplitLines(options::Trim(text))) {
        const std::string line = options::Trim(rawLine);
        if (line.empty())
            continue;
        const size_t eq = line.find('=');
        const std::string key = eq == std::string::npos ? line : options::Trim(line.substr(0, eq));
        const std::string val = eq == std::string::npos ? "" : options::Trim(line.substr(eq + 1));
        // A line without '=' has an empty value, so "crf" alone, "crf=" and "=20" all raise the
        // syntax error.
        if (key.empty() || val.empty())
            throw FFmpegException(
                StrFormat("%s: Invalid syntax: \"%s\"", presetName.c_str(), line.c_str()));
        const std::string lower = options::Lower(key);
        // Codec keys are lowercased and dispatched, so a vcodec line changes the codec names
        // handed to the generic setter for the lines after it.
        if (lower == "acodec" || lower == "vcodec" || lower == "scodec") {
            SetOption(state, job, lower, val);
            continue;
        }
        const TGenericResult result = state.generic.Set(
            key, val, {state.video.codecName, state.audio.codecName, state.subtitle.codecName});
        // The dispatcher ignores the generic setter's result, but a preset treats anything other
        // than Set as an error and stops at that line, leaving earlier lines applied.
        if (result != TGenericResult::Set)
            throw FFmpegException(
                StrFormat("%s: Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"",
                          presetName.c_str(), line.c_str(), key.c_str(), val.c_str()));
    }
}
