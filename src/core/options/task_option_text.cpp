/*
 * Applies a task's option text to the pending state around the opening of one output file. The
 * text is key=value lines, and the token <CRLF> also breaks a line. Keys are lowercased and sorted
 * into plain keys, per-stream keys and new-stream markers. TOutputOptionText keeps a def_ default
 * for each per-stream key, taking record fields before the text, plus a queue of every per-stream
 * value. ApplyOutputOptionText runs a fixed order: target, codecs, presets, plain keys, record
 * fields, size and filters, output open, then the new-stream groups.
 */
#include "task_option_text.h"

#include "option_dispatcher.h"
#include "option_values.h"

#include <algorithm>

namespace {

const char* const kLineToken = "<CRLF>";

bool IsCodecKey(const std::string& key) {
    return key == "acodec" || key == "vcodec" || key == "scodec" || key == "s";
}

// Applies one option unless its value is empty: an empty default means "not set".
void ApplyIfSet(TOptionState& state, IOptionJob& job, const std::string& key,
                const std::string& value) {
    if (!value.empty())
        SetOption(state, job, key, value);
}

} // namespace

std::vector<TOptionLine> SplitTaskOptionText(const std::string& text) {
    std::string normalised = options::Trim(text);
    for (size_t at = normalised.find(kLineToken); at != std::string::npos;
         at = normalised.find(kLineToken, at + 1))
        normalised.replace(at, std::char_traits<char>::length(kLineToken), "\n");
    std::vector<TOptionLine> lines;
    for (const std::string& line : options::SplitLines(normalised)) {
        const size_t eq = line.find('=');
        // Only the key is lowercased; the value keeps its case and blanks, and a line without '='
        // becomes a key with an empty value.
        TOptionLine parsed{options::Lower(line.substr(0, eq)),
                           eq == std::string::npos ? std::string() : line.substr(eq + 1)};
        if (!parsed.key.empty())
            lines.push_back(std::move(parsed));
    }
    return lines;
}

TTaskKeyClass ClassifyTaskKey(const std::string& key) {
    if (key == "newvideo" || key == "newaudio" || key == "newsubtitle")
        return TTaskKeyClass::NewStream;
    for (const char* k :
         {"acodec", "vcodec", "scodec", "apre", "vpre", "spre", "s", "vfilters", "vf"}) {
        if (key == k)
            return TTaskKeyClass::PerStream;
    }
    return TTaskKeyClass::Plain;
}

void ApplyTaskOptionText(TOptionState& state, IOptionJob& job, const std::string& text,
                         bool includeCodecKeys) {
    for (const TOptionLine& line : SplitTaskOptionText(text)) {
        const TTaskKeyClass kind = ClassifyTaskKey(line.key);
        if (kind == TTaskKeyClass::NewStream)
            continue;
        // Of the per-stream keys, only acodec, vcodec, scodec and s pass, and only when
        // includeCodecKeys is true; presets, vf and vfilters are always skipped here.
        if (kind == TTaskKeyClass::PerStream && !(IsCodecKey(line.key) && includeCodecKeys))
            continue;
        // Plain keys are applied in text order even with an empty value, unlike ApplyIfSet.
        SetOption(state, job, line.key, line.value);
    }
}

void TDefaultsList::Set(const std::string& name, const std::string& value) {
    auto it = std::find_if(lines_.begin(), lines_.end(),
                           [&](const auto& line) { return line.first == name; });
    // An empty value removes the first entry of that name, so an empty record field leaves the
    // default open to a value from the text.
    if (value.empty()) {
        if (it != lines_.end())
            lines_.erase(it);
    } else if (it != lines_.end()) {
        it->second = value;
    } else {
        lines_.emplace_back(name, value);
    }
}

std::string TDefaultsList::Get(const std::string& name) const {
    auto it = std::find_if(lines_.begin(), lines_.end(),
                           [&](const auto& line) { return line.first == name; });
    return it == lines_.end() ? std::string() : it->second;
}

bool TDefaultsList::Has(const std::string& name) const {
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const auto& line) { return line.first == name; });
}

void TDefaultsList::Append(const std::string& name, const std::string& value) {
    lines_.emplace_back(name, value);
}

// Entries of one name come out in the order they were appended, so each key's entries act as a
// queue.
std::optional<std::string> TDefaultsList::TakeFirst(const std::string& name) {
    auto it = std::find_if(lines_.begin(), lines_.end(),
                           [&](const auto& line) { return line.first == name; });
    if (it == lines_.end())
        return std::nullopt;
    std::string value = std::move(it->second);
    lines_.erase(it);
    return value;
}

TOutputOptionText::TOutputOptionText(const std::string& text, const TOutputStreamDefaults& record)
    : text_(text), lines_(SplitTaskOptionText(text)) {
    // The record's fields come first, so they win over the text as the first stream's defaults.
    defaults_.Set("def_acodec", record.audioCodec);
    defaults_.Set("def_vcodec", record.videoCodec);
    defaults_.Set("def_scodec", record.subtitleCodec);
    defaults_.Set("def_apre", record.audioPreset);
    defaults_.Set("def_vpre", record.videoPreset);
    defaults_.Set("def_spre", record.subtitlePreset);
    defaults_.Set("def_s", record.frameSize);
    defaults_.Set("def_vf", record.videoFilters);
    for (const TOptionLine& line : lines_) {
        if (ClassifyTaskKey(line.key) != TTaskKeyClass::PerStream || line.value.empty())
            continue;
        // vfilters is stored as vf, so both spellings share def_vf and one queue.
        const std::string key = line.key == "vfilters" ? "vf" : line.key;
        if (!defaults_.Has("def_" + key))
            defaults_.Set("def_" + key, line.value);
        // The value that became the default is queued too. With an empty record codec, the lines
        // "vcodec=mpeg4", "newvideo", "vcodec=h264", "newvideo" give def_vcodec mpeg4 and the
        // queue mpeg4, h264. The output open then uses mpeg4, and the two new video streams get
        // mpeg4 and then h264.
        defaults_.Append(key, line.value);
    }
}

void TOutputOptionText::ApplyCodecs(TOptionState& state, IOptionJob& job) const {
    for (const char* key : {"acodec", "vcodec", "scodec"})
        ApplyIfSet(state, job, key, defaults_.Get(std::string("def_") + key));
}

// This runs after ApplyCodecs so that a preset's codec-prefixed lookup sees the codec just set.
void TOutputOptionText::ApplyPresets(TOptionState& state, IOptionJob& job) const {
    for (const char* key : {"apre", "vpre", "spre"})
        ApplyIfSet(state, job, key, defaults_.Get(std::string("def_") + key));
}

void TOutputOptionText::ApplyPlainKeys(TOptionState& state, IOptionJob& job) const {
    ApplyTaskOptionText(state, job, text_, false);
}

void TOutputOptionText::ApplySizeAndFilters(TOptionState& state, IOptionJob& job) const {
    ApplyIfSet(state, job, "s", defaults_.Get("def_s"));
    ApplyIfSet(state, job, "vfilters", defaults_.Get("def_vf"));
}

void TOutputOptionText::Take(TOptionState& state, IOptionJob& job, const std::string& key) {
    const std::optional<std::string> line = defaults_.TakeFirst(key);
    // When the queue is empty, the def_ value is used again, so extra new-stream markers repeat
    // the first stream's default.
    ApplyIfSet(state, job, key, line ? *line : defaults_.Get("def_" + key));
}

void TOutputOptionText::ApplyNewStreamGroups(TOptionState& state, IOptionJob& job) {
    for (const TOptionLine& line : lines_) {
        if (line.key == "newaudio") {
            Take(state, job, "acodec");
            Take(state, job, "apre");
        } else if (line.key == "newvideo") {
            Take(state, job, "vcodec");
            Take(state, job, "vpre");
            Take(state, job, "s");
            Take(state, job, "vf");
        } else if (line.key == "newsubtitle") {
            Take(state, job, "scodec");
            Take(state, job, "spre");
        } else {
            continue;
        }
        // Each marker first sets its kind's codec, preset and, for video, size and filters, and
        // then creates the stream; a second call finds the queues emptied.
        SetOption(state, job, line.key, line.value);
    }
}

bool ApplyOutputOptionText(TOptionState& state, IOptionJob& job, const std::string& text,
                           const TOutputStreamDefaults& record, const TOutputOpenSteps& steps) {
    TOutputOptionText output(text, record);
    if (steps.applyTarget)
        steps.applyTarget();
    output.ApplyCodecs(state, job);
    output.ApplyPresets(state, job);
    output.ApplyPlainKeys(state, job);
    if (steps.applyRecordFields)
        steps.applyRecordFields();
    output.ApplySizeAndFilters(state, job);
    // A failed open returns false before any new-stream marker runs, because new streams are added
    // to the last opened output file.
    if (steps.openOutput && !steps.openOutput())
        return false;
    output.ApplyNewStreamGroups(state, job);
    return true;
}
