#pragma once

#include "duration_source.h"
#include "pending_output_settings.h"
#include "user_message.h"

#include <cstdint>
#include <optional>
#include <string>

// Hours, minutes and seconds as the user typed them (digits only, may be empty).
struct TTimeFields {
    std::string Hours;
    std::string Minutes;
    std::string Seconds;

    bool operator==(const TTimeFields&) const = default;
};

// The group "分割截取视频" of the option window: a start and a stop time, the tick box
// "允许截取视频" that enables them, and the source's length in whole seconds. When the window
// opens the fields are preset to the whole source; on confirmation the range is checked against
// the source's length and stored as a start and a length in milliseconds.
//
// Times are computed in 64-bit milliseconds, so no field value the range accepts can wrap
// around; a field too large to be a time at all is refused with its own message.
class TTrimRange {
public:
    // The main window's setting before each add: unticked; the box can be ticked only when one
    // file is added, so that no range can be given for a batch.
    void PrepareForAdd(bool singleFile);

    // A click on the tick box. Ignored while the box is disabled; returns the new state.
    bool SetAllowed(bool ticked);

    bool Allowed() const { return Allowed_; }
    bool BoxEnabled() const { return BoxEnabled_; }
    // The six fields are enabled exactly while the box is ticked.
    bool FieldsEnabled() const { return Allowed_; }

    // The key filter of the six fields: Backspace, Enter and "0"-"9" pass; any other key is
    // swallowed and this returns "对不起，这里只能输入数字！" to show.
    static std::optional<TUserMessage> FilterKey(char32_t key);

    // Presets the fields for `fileName` (the file chosen for a single add): start 00:00:00, stop
    // at the source's length. A ".dat" file (any case) is read with the "mpeg" demuxer. A file
    // that cannot be opened leaves the stop fields empty and the previous length in place; a
    // file without a known length leaves them empty and lifts the length check (the range then
    // only needs start before stop). Without a source every open fails.
    void Init(IDurationSource* source, const std::string& fileName);

    // The range step of the confirmation. Unticked: start 0, "NoSelect". Ticked: empty fields
    // become "00", the range is checked and start, length and "Select" are written. Returns the
    // message to show when the range is refused (the window then stays open).
    std::optional<TUserMessage> Confirm(TPendingOutputSettings& pending);

    // Whole seconds of the source as decimal text; empty until a source was opened.
    const std::string& SourceSeconds() const { return SourceSeconds_; }
    // False after a source whose demuxer gave no length.
    bool SourceLengthKnown() const { return SourceLengthKnown_; }

    // The forced demuxer for a source file: "mpeg" for ".dat", else empty.
    static std::string ForcedFormatFor(const std::string& fileName);

    // "HH:MM:SS-HH:MM:SS" (each part one or more digits) into start and stop fields, as a
    // command line gives a range. False when the text has another shape.
    static bool ParseRangeText(const std::string& text, TTimeFields& start, TTimeFields& stop);

    // Two-digit text of a time part: one "0" in front when shorter than two characters.
    static std::string TwoDigits(std::int64_t value);

    static TUserMessage DigitsOnlyMessage();
    static TUserMessage StopAfterLengthMessage();
    static TUserMessage StartNotBeforeStopMessage();
    static TUserMessage TimeTooLargeMessage();

    TTimeFields Start;
    TTimeFields Stop;

private:
    bool Allowed_ = false;
    bool BoxEnabled_ = true;
    std::string SourceSeconds_;
    bool SourceLengthKnown_ = true;
};
