#pragma once

// The task option text: "key=value" lines that the workbench hands to the engine for an input
// (applied before the file is opened) or an output (applied around its opening). A line ends at a
// line break ("\r\n", "\n" or "\r") or at the token "<CRLF>", so that a whole text fits on one line
// of a settings file. Keys are lower-cased but not trimmed; values pass unchanged.

#include "option_job.h"
#include "option_state.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct TOptionLine {
    std::string key; // lower-cased, not trimmed
    std::string value;
};

// Lines of a text in order; empty lines and lines with an empty key are dropped.
std::vector<TOptionLine> SplitTaskOptionText(const std::string& text);

enum class TTaskKeyClass {
    NewStream, // "newvideo", "newaudio", "newsubtitle"
    PerStream, // "acodec", "vcodec", "scodec", "apre", "vpre", "spre", "s", "vfilters", "vf"
    Plain,     // every other option name
};
TTaskKeyClass ClassifyTaskKey(const std::string& lowerKey);

// Applies a text in text order through the option dispatcher. New-stream keys, presets and
// filters are skipped; the codec keys and "s" only when `includeCodecKeys`.
void ApplyTaskOptionText(TOptionState& state, IOptionJob& job, const std::string& text,
                         bool includeCodecKeys);

// For an input: the codec keys force the decoders and "s" gives the size of raw input. Call it
// after the job reset and before the input record's fields and the opening of the file.
inline void ApplyInputOptionText(TOptionState& state, IOptionJob& job, const std::string& text) {
    ApplyTaskOptionText(state, job, text, true);
}

// The fields of an output record that seed the defaults list ("" = not set).
struct TOutputStreamDefaults {
    std::string audioCodec, videoCodec, subtitleCodec;
    std::string audioPreset, videoPreset, subtitlePreset;
    std::string frameSize, videoFilters;
};

// The defaults list of one output: "def_" entries and the per-stream lines of the text, in order.
class TDefaultsList {
public:
    // Setting an empty value removes the entry; an absent entry reads as "".
    void Set(const std::string& name, const std::string& value);
    std::string Get(const std::string& name) const;
    bool Has(const std::string& name) const;
    void Append(const std::string& name, const std::string& value);
    // The first line named exactly `name`, removed from the list; nullopt when none is left.
    std::optional<std::string> TakeFirst(const std::string& name);
    const std::vector<std::pair<std::string, std::string>>& Lines() const { return lines_; }

private:
    std::vector<std::pair<std::string, std::string>> lines_;
};

// One output's text with its defaults list, applied step by step in the order the output's
// opening needs. The engine calls, in order: its target preset, ApplyCodecs, ApplyPresets,
// ApplyPlainKeys, its record fields, ApplySizeAndFilters, the opening of the file, and when that
// succeeded ApplyNewStreamGroups.
class TOutputOptionText {
public:
    TOutputOptionText(const std::string& text, const TOutputStreamDefaults& record);

    const std::vector<TOptionLine>& Lines() const { return lines_; }
    const TDefaultsList& Defaults() const { return defaults_; }

    // "acodec", "vcodec", "scodec" with their "def_" values.
    void ApplyCodecs(TOptionState& state, IOptionJob& job) const;
    // "apre", "vpre", "spre" with their "def_" values.
    void ApplyPresets(TOptionState& state, IOptionJob& job) const;
    // The plain keys of the text in text order.
    void ApplyPlainKeys(TOptionState& state, IOptionJob& job) const;
    // "s" with "def_s" and "vfilters" with "def_vf".
    void ApplySizeAndFilters(TOptionState& state, IOptionJob& job) const;
    // After the file opened: for each new-stream line, take its kind's keys from the defaults
    // list, then add the stream. Consumes the list's lines.
    void ApplyNewStreamGroups(TOptionState& state, IOptionJob& job);

private:
    void Take(TOptionState& state, IOptionJob& job, const std::string& key);

    std::string text_;
    std::vector<TOptionLine> lines_;
    TDefaultsList defaults_;
};

// The engine's own steps around the text (any may be empty).
struct TOutputOpenSteps {
    std::function<void()> applyTarget;       // the target preset of the record
    std::function<void()> applyRecordFields; // the record's other fields
    std::function<bool()> openOutput;        // opens the file; false = failed (no groups then)
};

// The complete order for an output. Returns what openOutput returned (true when there is none).
// An option error raises FFmpegException.
bool ApplyOutputOptionText(TOptionState& state, IOptionJob& job, const std::string& text,
                           const TOutputStreamDefaults& record, const TOutputOpenSteps& steps);
