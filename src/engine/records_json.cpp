/*
 * Converts the input and output option records to and from JSON objects, with each field's name
 * listed once in a visitor template that both directions walk. TWriter stores every field as it
 * is, except non-finite floats. TReader checks each present field's JSON type and integer range,
 * stops at the first mismatch, and leaves missing fields unchanged. An output record carries its
 * stream information as a nested "StreamInfo" object. A second TReader reads that object, and its
 * prefix puts the path into error messages, as in StreamInfo.Year.
 */
#include "records_json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace {

using nlohmann::json;

// One visitor describes every field once; writing and reading both walk it, so the two cannot
// drift apart when a field is added.
struct TWriter {
    json& out;
    template <typename T>
    void operator()(const char* name, const T& value) {
        // A NaN or infinity therefore reads back as -1.
        if constexpr (std::is_floating_point_v<T>) {
            // JSON has no NaN or infinity: an unset float is negative anyway, keep it finite.
            out[name] = std::isfinite(value) ? static_cast<double>(value) : -1.0;
        } else {
            out[name] = value;
        }
    }
};

// Fills a record from a JSON object one named field at a time. ok turns false at the first bad
// field, and every later call then returns at once, so error names that first field.
struct TReader {
    const json& in;
    std::string& error;
    // Put before the field name in error text; empty for top-level fields.
    std::string prefix;
    bool ok = true;

    template <typename T>
    void operator()(const char* name, T& value) {
        if (!ok)
            return;
        const auto it = in.find(name);
        // An absent field keeps the value already in the record, so defaults survive a partial
        // object.
        if (it == in.end())
            return;
        bool typeOk = false;
        // Tested before the integral case because bool is an integral type: a JSON 1 is refused
        // for a bool field, and true is refused for an integer one.
        if constexpr (std::is_same_v<T, bool>) {
            typeOk = it->is_boolean();
        } else if constexpr (std::is_integral_v<T>) {
            typeOk = it->is_number_integer();
            if (typeOk) {
                // Out-of-range numbers are refused rather than wrapped.
                if (it->is_number_unsigned()) {
                    typeOk = it->template get<uint64_t>() <=
                             static_cast<uint64_t>(std::numeric_limits<T>::max());
                } else {
                    // Signed values are checked on both ends: -1 for an unsigned field fails the
                    // lower bound of 0.
                    const int64_t v = it->template get<int64_t>();
                    typeOk = v >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
                             v <= static_cast<int64_t>(std::numeric_limits<T>::max());
                }
            }
        } else if constexpr (std::is_floating_point_v<T>) {
            // Any number passes, so an integer such as 2 is read as 2.0.
            typeOk = it->is_number();
        } else {
            typeOk = it->is_string();
        }
        if (!typeOk) {
            error = "field \"" + prefix + name + "\" has the wrong type or range";
            ok = false;
            return;
        }
        value = it->template get<T>();
    }
};

template <typename Visit>
void VisitFields(Visit&& v, auto& r) {
    v("FileName", r.FileName);
    v("FileFormat", r.FileFormat);
    v("StartTime", r.StartTime);
    v("ProgramID", r.ProgramID);
    v("ExtOptions", r.ExtOptions);
    v("Reserved1", r.Reserved1);
    v("Reserved2", r.Reserved2);
}

template <typename Visit>
void VisitStreamInfo(Visit&& v, auto& s) {
    v("Timestamp", s.Timestamp);
    v("Year", s.Year);
    v("Track", s.Track);
    v("Title", s.Title);
    v("Author", s.Author);
    v("Copyright", s.Copyright);
    v("Comment", s.Comment);
    v("Album", s.Album);
    v("Genre", s.Genre);
}

template <typename Visit>
void VisitOutputFields(Visit&& v, auto& r) {
    v("FileName", r.FileName);
    v("Spare", r.Spare);
    v("FileFormat", r.FileFormat);
    v("PacketSize", r.PacketSize);
    v("MuxRate", r.MuxRate);
    v("MuxDelay", r.MuxDelay);
    v("MuxPreload", r.MuxPreload);
    v("AudioCodec", r.AudioCodec);
    v("AudioPreset", r.AudioPreset);
    v("DisableAudio", r.DisableAudio);
    v("AudioVolume", r.AudioVolume);
    v("AudioChannels", r.AudioChannels);
    v("AudioSampleRate", r.AudioSampleRate);
    v("AudioBitrate", r.AudioBitrate);
    v("AudioBitrateTolerance", r.AudioBitrateTolerance);
    v("AudioLanguage", r.AudioLanguage);
    v("AudioSync", r.AudioSync);
    v("AudioTag", r.AudioTag);
    v("VideoCodec", r.VideoCodec);
    v("VideoPreset", r.VideoPreset);
    v("DisableVideo", r.DisableVideo);
    v("FrameRate", r.FrameRate);
    v("FrameSize", r.FrameSize);
    v("AspectRatio", r.AspectRatio);
    v("CropTop", r.CropTop);
    v("CropBottom", r.CropBottom);
    v("CropLeft", r.CropLeft);
    v("CropRight", r.CropRight);
    v("GOPSize", r.GOPSize);
    v("VideoBitrate", r.VideoBitrate);
    v("VideoMaxRate", r.VideoMaxRate);
    v("VideoMinRate", r.VideoMinRate);
    v("VideoBitrateTolerance", r.VideoBitrateTolerance);
    v("VideoBufSize", r.VideoBufSize);
    v("VideoSync", r.VideoSync);
    v("VideoTag", r.VideoTag);
    v("VideoFilters", r.VideoFilters);
    v("VideoLanguage", r.VideoLanguage);
    v("SubtitleCodec", r.SubtitleCodec);
    v("SubtitlePreset", r.SubtitlePreset);
    v("DisableSubtitle", r.DisableSubtitle);
    v("SubtitleLanguage", r.SubtitleLanguage);
    v("InputSync", r.InputSync);
    v("CopyTimestamps", r.CopyTimestamps);
    v("StartTime", r.StartTime);
    v("RecordingTime", r.RecordingTime);
    v("Target", r.Target);
    v("TargetNorm", r.TargetNorm);
    v("TargetDefaultNorm", r.TargetDefaultNorm);
    v("VideoHook", r.VideoHook);
    v("Join", r.Join);
    v("ExtOptions", r.ExtOptions);
    v("Reserved1", r.Reserved1);
    v("Reserved2", r.Reserved2);
}

bool IsObject(const json& j, std::string& error, const char* what) {
    if (j.is_object())
        return true;
    error = std::string(what) + " is not a JSON object";
    return false;
}

} // namespace

nlohmann::json RecordToJson(const TInputOptions& record) {
    json out = json::object();
    VisitFields(TWriter{out}, record);
    return out;
}

nlohmann::json RecordToJson(const TOutputOptions& record) {
    json out = json::object();
    VisitOutputFields(TWriter{out}, record);
    json info = json::object();
    VisitStreamInfo(TWriter{info}, record.StreamInfo);
    // Stream information goes in as a nested object under "StreamInfo", which RecordFromJson reads
    // back with its own TReader.
    out["StreamInfo"] = std::move(info);
    return out;
}

bool RecordFromJson(const nlohmann::json& json, TInputOptions& record, std::string& error) {
    if (!IsObject(json, error, "input record"))
        return false;
    TReader reader{json, error, ""};
    VisitFields(reader, record);
    return reader.ok;
}

bool RecordFromJson(const nlohmann::json& json, TOutputOptions& record, std::string& error) {
    if (!IsObject(json, error, "output record"))
        return false;
    TReader reader{json, error, ""};
    VisitOutputFields(reader, record);
    if (!reader.ok)
        return false;
    const auto it = json.find("StreamInfo");
    // With no StreamInfo key, record.StreamInfo stays as it was and the call still succeeds.
    if (it == json.end())
        return true;
    if (!IsObject(*it, error, "field \"StreamInfo\""))
        return false;
    // A second reader is needed because the first one's ok and prefix belong to the top level; it
    // shares the same error string.
    TReader infoReader{*it, error, "StreamInfo."};
    VisitStreamInfo(infoReader, record.StreamInfo);
    return infoReader.ok;
}
