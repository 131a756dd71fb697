#pragma once

// Options that no table of the dispatcher knows are tried on the libraries' own option tables:
// the codec options (one context per media kind), the format options and the scaler options,
// plus the private options of the encoders, decoders, muxers and demuxers. Values are kept in
// these contexts; files and streams opened later receive what was set here.

#include "av_ptr.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <string>
#include <utility>
#include <vector>

// Which option context an entry was set on.
enum class TGenericTarget : int {
    Video = 0,
    Audio = 1,
    Data = 2,
    Subtitle = 3,
    Attachment = 4,
    Format = 5,
    Scaler = 6,
};

// Outcome of one generic set.
enum class TGenericResult {
    Set,     // some context took the value
    Unknown, // no table knows the name
    Refused, // a table knows the name but not the value (already logged)
    Empty,   // name or value empty after trimming
};

class TGenericOptions {
public:
    // Scaler flags the scaler context starts with (bicubic).
    static constexpr int kDefaultScalerFlags = 4;

    TGenericOptions();
    TGenericOptions(TGenericOptions&&) noexcept = default;
    TGenericOptions& operator=(TGenericOptions&&) noexcept = default;

    // Fresh contexts with library defaults, nothing remembered.
    void Reset();

    // The generic setter: trims both, tries the five codec contexts (each only for options of
    // its kind; data and attachment take any codec option), then the format and the scaler
    // context, then "a"/"v"/"s" + rest on the audio/video/subtitle context, then the private
    // options of the libraries' codecs and formats (`preferredCodecs` are tried first, e.g. the
    // pending encoder names). A refused value logs "Invalid value \"%s\" for option \"%s\"\n"
    // through the library log at error level. On success the name is remembered, and when the
    // video context's or the format context's debug option is non-zero the log router goes to
    // llDebug.
    TGenericResult Set(const std::string& name, const std::string& value,
                       const std::vector<std::string>& preferredCodecs = {});

    // Sets `name` on one codec context only (the dispatcher's "b", "vb", "ab"); refused values
    // are logged as above. Remembered on success.
    TGenericResult SetOnKind(AVMediaType kind, const std::string& name, const std::string& value);

    // Reads an integer option back from a kind's context (e.g. the resulting "b").
    int64_t GetInt(AVMediaType kind, const std::string& name) const;
    // The value of a remembered option on a kind's context as text ("" when not set there).
    std::string GetText(TGenericTarget target, const std::string& name) const;

    // The option contexts themselves (never null).
    AVCodecContext* CodecOptions(AVMediaType kind) const;
    AVFormatContext* FormatOptions() const { return format_.get(); }
    SwsContext* ScalerOptions() const { return scaler_.get(); }
    // The scaler flags ("sws_flags") of the scaler context.
    int ScalerFlags() const;

    // Remembered settings, in the order they were first set.
    struct TEntry {
        TGenericTarget target;
        std::string name;
    };
    const std::vector<TEntry>& Remembered() const { return remembered_; }
    // Private options of a codec or format, name and last value, in first-set order.
    const std::vector<std::pair<std::string, std::string>>& PrivateOptions() const {
        return private_;
    }

    // Copies what was set onto a library context opened later. `encoding` picks the options
    // marked for encoding (else decoding). Options the target does not have are skipped; the
    // first library error is returned (0 when all went on).
    int ApplyToCodecContext(AVCodecContext* target, bool encoding) const;
    int ApplyToFormatContext(AVFormatContext* target, bool encoding) const;
    int ApplyToScaler(SwsContext* target) const;

    // The same as a dictionary for avcodec_open2 / avformat_open_input / avformat_write_header:
    // generic values of that kind plus the private options the codec or format has.
    avp::Dict CodecDictionary(AVMediaType kind, bool encoding, const AVCodec* codec) const;
    avp::Dict FormatDictionary(bool encoding, const AVClass* formatPrivateClass) const;

private:
    struct SwsOwner {
        void operator()(SwsContext* c) const { sws_freeContext(c); }
    };
    TGenericResult TrySet(TGenericTarget target, const std::string& name, const std::string& value,
                          bool& known);
    TGenericResult TryPrivate(const std::string& name, const std::string& value,
                              const std::vector<std::string>& preferredCodecs);
    void Remember(TGenericTarget target, const std::string& name);
    void DebugSwitch() const;
    void* Object(TGenericTarget target) const;

    avp::CodecContextPtr codec_[5];
    avp::OutputFormatPtr format_;
    std::unique_ptr<SwsContext, SwsOwner> scaler_;
    std::vector<TEntry> remembered_;
    std::vector<std::pair<std::string, std::string>> private_;
};
