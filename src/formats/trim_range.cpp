/*
 * Implements the trim range of the option window: start and stop times typed as hour, minute and
 * second digit fields, checked and turned into a millisecond start and length in the pending
 * output settings. PrepareForAdd runs first; it clears the tick and decides whether the box can be
 * ticked. Init reads the source length through IDurationSource and puts it in Stop. Confirm checks
 * the fields against that length and writes either a selected range or no selection. FilterKey
 * limits typed keys, and ParseRangeText reads pasted "h:m:s-h:m:s" text.
 */
#include "trim_range.h"

#include "text_values.h"

#include <limits>

namespace {

constexpr std::int64_t kMicrosecondsPerSecond = 1000000;
constexpr std::int64_t kMillisecondsPerSecond = 1000;

// A field's number. Fields hold digits only; anything else (pasted text, a sign) fails with the
// conversion message. A value above the 32-bit range is not a time anyone means and would make
// the arithmetic meaningless, so it gets a message of its own.
std::optional<TUserMessage> ReadField(const std::string& field, std::int64_t& value) {
    // An empty field reads as 0 here; Confirm fills empty fields with "00" before reading anyway.
    value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') {
            return TUserMessage{NotValidIntegerText(field), "提示"};
        }
        value = value * 10 + (c - '0');
        // Stopping just above the 32-bit maximum means any run of digits fits in the 64-bit
        // accumulator.
        if (value > std::numeric_limits<std::int32_t>::max()) {
            return TTrimRange::TimeTooLargeMessage();
        }
    }
    return std::nullopt;
}

// Milliseconds of three fields; each part below 2^31 keeps the sum far inside 64 bits.
std::optional<TUserMessage> ReadTime(const TTimeFields& fields, std::int64_t& ms) {
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    std::int64_t seconds = 0;
    if (auto message = ReadField(fields.Hours, hours)) {
        return message;
    }
    if (auto message = ReadField(fields.Minutes, minutes)) {
        return message;
    }
    if (auto message = ReadField(fields.Seconds, seconds)) {
        return message;
    }
    // For "01", "02" and "03": (3600 + 120 + 3) * 1000 = 3723000 ms.
    ms = (hours * 3600 + minutes * 60 + seconds) * kMillisecondsPerSecond;
    return std::nullopt;
}

bool AllDigits(const std::string& text) {
    // Unlike ReadField, an empty part fails here, so pasted text must give all three parts.
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool SplitTime(const std::string& text, TTimeFields& fields) {
    const std::size_t first = text.find(':');
    if (first == std::string::npos) {
        return false;
    }
    const std::size_t second = text.find(':', first + 1);
    // Exactly two colons are required: "1:2" and "1:2:3:4" both fail.
    if (second == std::string::npos || text.find(':', second + 1) != std::string::npos) {
        return false;
    }
    TTimeFields parsed{text.substr(0, first), text.substr(first + 1, second - first - 1),
                       text.substr(second + 1)};
    if (!AllDigits(parsed.Hours) || !AllDigits(parsed.Minutes) || !AllDigits(parsed.Seconds)) {
        return false;
    }
    // The caller's fields change only on success.
    fields = parsed;
    return true;
}

} // namespace

void TTrimRange::PrepareForAdd(bool singleFile) {
    // Each add clears the tick, and the box can be ticked only when a single file is added.
    Allowed_ = false;
    BoxEnabled_ = singleFile;
}

bool TTrimRange::SetAllowed(bool ticked) {
    // While the box is disabled a tick is ignored and the stored state (false after PrepareForAdd)
    // is returned, so the caller can reset the check box to match.
    if (BoxEnabled_) {
        Allowed_ = ticked;
    }
    return Allowed_;
}

std::optional<TUserMessage> TTrimRange::FilterKey(char32_t key) {
    constexpr char32_t kBackspace = 8;
    constexpr char32_t kEnter = 13;
    // Backspace and Enter pass so that editing and confirming still work; any other key, including
    // ":" and "-", gets the digits-only message.
    if (key == kBackspace || key == kEnter || (key >= U'0' && key <= U'9')) {
        return std::nullopt;
    }
    return DigitsOnlyMessage();
}

// The extension comes from the name part, so a dot in a folder name is ignored. Upper-case ASCII
// is folded, so ".DAT" also gets the forced "mpeg" format.
std::string TTrimRange::ForcedFormatFor(const std::string& fileName) {
    const std::string name = NamePart(fileName);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return {};
    }
    std::string ext = name.substr(dot);
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return ext == ".dat" ? "mpeg" : "";
}

std::string TTrimRange::TwoDigits(std::int64_t value) {
    std::string text = std::to_string(value);
    // Pads only to two digits; larger values keep all of theirs, so 125 hours shows as "125".
    if (text.size() < 2) {
        text.insert(0, "0");
    }
    return text;
}

void TTrimRange::Init(IDurationSource* source, const std::string& fileName) {
    TDurationResult result;
    if (source != nullptr) {
        // A null source leaves `result` at its default value.
        result = source->ReadDuration(fileName, ForcedFormatFor(fileName));
    }
    // Start is reset to zero on every outcome.
    Start = {"00", "00", "00"};
    // A negative length is the demuxer's "no value" marker or garbage: no length either way.
    if (result.Kind == TDurationResult::drKnown && result.DurationUs < 0) {
        result.Kind = TDurationResult::drNoDuration;
    }
    switch (result.Kind) {
    case TDurationResult::drKnown: {
        // Integer division drops partial seconds, so Stop never exceeds the real length. For
        // 3725.9 s: seconds 3725, hours 1, minutes (3725 - 3600) / 60 = 2, rest 5, giving "01",
        // "02", "05".
        const std::int64_t seconds = result.DurationUs / kMicrosecondsPerSecond;
        SourceSeconds_ = std::to_string(seconds);
        SourceLengthKnown_ = true;
        const std::int64_t hours = seconds / 3600;
        const std::int64_t minutes = (seconds - hours * 3600) / 60;
        const std::int64_t rest = seconds - hours * 3600 - minutes * 60;
        Stop = {TwoDigits(hours), TwoDigits(minutes), TwoDigits(rest)};
        break;
    }
    case TDurationResult::drNoDuration:
        SourceSeconds_.clear();
        SourceLengthKnown_ = false;
        Stop = {};
        break;
    // On failure SourceSeconds_ and SourceLengthKnown_ keep whatever an earlier Init left, so an
    // earlier length can still bound Stop.
    case TDurationResult::drFailed:
        Stop = {};
        break;
    }
}

std::optional<TUserMessage> TTrimRange::Confirm(TPendingOutputSettings& pending) {
    if (!Allowed_) {
        // With no tick the start is cleared and no trim is selected; PendingTrimLength is left as
        // it was.
        pending.PendingTrimStart = 0;
        pending.TrimMode = kTrimNoSelect;
        return std::nullopt;
    }
    // Every empty field reads "00" (and shows it) before anything is checked.
    for (TTimeFields* fields : {&Start, &Stop}) {
        for (std::string* field : {&fields->Hours, &fields->Minutes, &fields->Seconds}) {
            if (field->empty()) {
                *field = "00";
            }
        }
    }
    std::int64_t startMs = 0;
    std::int64_t stopMs = 0;
    // Start is read before Stop, so the first bad field decides the message.
    if (auto message = ReadTime(Start, startMs)) {
        return message;
    }
    if (auto message = ReadTime(Stop, stopMs)) {
        return message;
    }
    if (SourceLengthKnown_) {
        // Only Init writes the length, as the text of a whole number of seconds that is far
        // below the 64-bit limit even in milliseconds; empty means no source was ever read.
        if (SourceSeconds_.empty()) {
            return TUserMessage{NotValidIntegerText(SourceSeconds_), "提示"};
        }
        // The test is in milliseconds, and a stop equal to the length is allowed: with length
        // "125" the limit is 125000, so 00:02:06 (126000) is rejected.
        if (stopMs > std::stoll(SourceSeconds_) * kMillisecondsPerSecond) {
            return StopAfterLengthMessage();
        }
    }
    // Equal times are rejected too, so a selected range always has a positive length.
    if (stopMs <= startMs) {
        return StartNotBeforeStopMessage();
    }
    // From 00:00:10 to 00:01:00 this stores start 10000 and length 50000.
    pending.PendingTrimStart = startMs;
    pending.PendingTrimLength = stopMs - startMs;
    pending.TrimMode = kTrimSelect;
    return std::nullopt;
}

bool TTrimRange::ParseRangeText(const std::string& text, TTimeFields& start, TTimeFields& stop) {
    // The text is split at the first "-"; any later "-" lands in the stop part and fails its digit
    // check. Both outputs are written only when both halves parse.
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) {
        return false;
    }
    TTimeFields first;
    TTimeFields second;
    if (!SplitTime(text.substr(0, dash), first) || !SplitTime(text.substr(dash + 1), second)) {
        return false;
    }
    start = first;
    stop = second;
    return true;
}

// These messages share the caption that ReadField uses for its conversion message.
TUserMessage TTrimRange::DigitsOnlyMessage() {
    return {"对不起，这里只能输入数字！", "提示"};
}

TUserMessage TTrimRange::StopAfterLengthMessage() {
    return {"截取时间设置错误，不允许停止时间大于时间长度！", "提示"};
}

TUserMessage TTrimRange::StartNotBeforeStopMessage() {
    return {"截取时间设置错误，不允许起始时间大于等于停止时间！", "提示"};
}

TUserMessage TTrimRange::TimeTooLargeMessage() {
    return {"截取时间设置错误，输入的时间数值过大！", "提示"};
}
