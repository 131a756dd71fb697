/*
 * Keeps user-given library options on scratch library objects so they can later be copied onto
 * real contexts. One allocated-only codec context per stream kind, one format context and one
 * 16x16 scaler take the values and validate them. Their option names are remembered per target.
 * Names that only codec or muxer private classes know are stored as name/value text. `Set` tries
 * each kind's codec context, then the format context, the scaler, an a/v/s-prefixed name and
 * finally private classes. The Apply and Dictionary methods then carry the remembered values,
 * filtered by encode/decode and kind flags, onto a real codec, format or scaler context.
 */
#include "generic_options.h"

#include "ff_logger.h"
#include "ffmpeg_exception.h"
#include "option_values.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>

namespace {

// Which options a kind's context admits: video options on the video context and so on; the data
// and attachment contexts take any codec option.
int KindFlag(TGenericTarget target) {
    switch (target) {
    case TGenericTarget::Video:
        return AV_OPT_FLAG_VIDEO_PARAM;
    case TGenericTarget::Audio:
        return AV_OPT_FLAG_AUDIO_PARAM;
    case TGenericTarget::Subtitle:
        return AV_OPT_FLAG_SUBTITLE_PARAM;
    // Format, Scaler, Data and Attachment get 0, which `av_opt_find` treats as no flag
    // requirement. The other flags narrow the search, because a found option must carry every flag
    // bit asked for.
    default:
        return 0;
    }
}

// Returns false for any kind outside these five and leaves `target` unwritten, so callers must not
// read it then.
bool TargetOfKind(AVMediaType kind, TGenericTarget& target) {
    switch (kind) {
    case AVMEDIA_TYPE_VIDEO:
        target = TGenericTarget::Video;
        return true;
    case AVMEDIA_TYPE_AUDIO:
        target = TGenericTarget::Audio;
        return true;
    case AVMEDIA_TYPE_DATA:
        target = TGenericTarget::Data;
        return true;
    case AVMEDIA_TYPE_SUBTITLE:
        target = TGenericTarget::Subtitle;
        return true;
    case AVMEDIA_TYPE_ATTACHMENT:
        target = TGenericTarget::Attachment;
        return true;
    default:
        return false;
    }
}

// A class's option without an object (private options of codecs and formats).
const AVOption* FindInClass(const AVClass* cls, const std::string& name, int flags) {
    if (!cls)
        return nullptr;
    // Passing the address of the class pointer with `AV_OPT_SEARCH_FAKE_OBJ` lets the library
    // search a class that has no object; a null class yields null.
    return av_opt_find(static_cast<void*>(&cls), name.c_str(), nullptr, flags,
                       AV_OPT_SEARCH_FAKE_OBJ);
}

void LogRefused(const std::string& name, const std::string& value) {
    av_log(nullptr, AV_LOG_ERROR, "Invalid value \"%s\" for option \"%s\"\n", value.c_str(),
           name.c_str());
}

// Does the value go onto this codec's private options? Validated on a context of that codec
// (allocated only, never opened).
int TryCodecPrivate(const AVCodec* codec, const std::string& name, const std::string& value) {
    // `AVERROR_OPTION_NOT_FOUND` tells `TryPrivate` that this codec does not know the name, which
    // is different from refusing the value.
    if (!FindInClass(codec->priv_class, name, 0))
        return AVERROR_OPTION_NOT_FOUND;
    avp::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx || !ctx->priv_data)
        return AVERROR(ENOMEM);
    // A negative result here means the codec knows the name but rejects the value; the throwaway
    // context is freed when `ctx` leaves scope.
    return av_opt_set(ctx->priv_data, name.c_str(), value.c_str(), 0);
}

int TryMuxerPrivate(const AVOutputFormat* muxer, const std::string& name,
                    const std::string& value) {
    if (!FindInClass(muxer->priv_class, name, 0))
        return AVERROR_OPTION_NOT_FOUND;
    AVFormatContext* raw = nullptr;
    const int ret = avformat_alloc_output_context2(&raw, muxer, nullptr, nullptr);
    avp::OutputFormatPtr ctx(raw);
    // An allocation failure returns its own error code, or ENOMEM when the code was non-negative
    // but a context or private data is still missing.
    if (ret < 0 || !ctx || !ctx->priv_data)
        return ret < 0 ? ret : AVERROR(ENOMEM);
    return av_opt_set(ctx->priv_data, name.c_str(), value.c_str(), 0);
}

} // namespace

TGenericOptions::TGenericOptions() {
    Reset();
}

// Drops every stored value by reallocating all scratch objects and clearing both lists; it throws
// if any allocation or the scaler set-up fails.
void TGenericOptions::Reset() {
    for (auto& c : codec_) {
        c.reset(avcodec_alloc_context3(nullptr));
        if (!c)
            throw FFmpegException("avcodec_alloc_context3 failed");
    }
    format_.reset(avformat_alloc_context());
    if (!format_)
        throw FFmpegException("avformat_alloc_context failed");
    scaler_.reset(sws_alloc_context());
    if (!scaler_)
        throw FFmpegException("sws_alloc_context failed");
    // A 16x16 scaler carrying the scaler flags; only its option values are ever used.
    for (const char* size : {"srcw", "srch", "dstw", "dsth"}) {
        if (av_opt_set_int(scaler_.get(), size, 16, 0) < 0)
            throw FFmpegException(std::string("sws option ") + size + " refused");
    }
    // Starts from the default flags so that `ScalerFlags` and later scalers see them even when the
    // user never sets `sws_flags`.
    if (av_opt_set_int(scaler_.get(), "sws_flags", kDefaultScalerFlags, 0) < 0)
        throw FFmpegException("sws option sws_flags refused");
    remembered_.clear();
    private_.clear();
}

// Targets other than Format and Scaler index `codec_` by their enum value, so those values must
// stay within the array.
void* TGenericOptions::Object(TGenericTarget target) const {
    switch (target) {
    case TGenericTarget::Format:
        return format_.get();
    case TGenericTarget::Scaler:
        return scaler_.get();
    default:
        return codec_[static_cast<int>(target)].get();
    }
}

AVCodecContext* TGenericOptions::CodecOptions(AVMediaType kind) const {
    TGenericTarget target;
    if (!TargetOfKind(kind, target))
        return nullptr;
    return codec_[static_cast<int>(target)].get();
}

// Falls back to the default flags if the value cannot be read back.
int TGenericOptions::ScalerFlags() const {
    int64_t flags = kDefaultScalerFlags;
    if (av_opt_get_int(scaler_.get(), "sws_flags", 0, &flags) < 0)
        return kDefaultScalerFlags;
    return static_cast<int>(flags);
}

// Returns 0 both for an unset option and for an unknown kind or name, so a stored 0 looks the same
// as a failure.
int64_t TGenericOptions::GetInt(AVMediaType kind, const std::string& name) const {
    int64_t value = 0;
    AVCodecContext* ctx = CodecOptions(kind);
    if (!ctx || av_opt_get_int(ctx, name.c_str(), 0, &value) < 0)
        return 0;
    return value;
}

// `av_opt_get` hands back text that the library allocated; it is copied and freed here. Failure
// gives an empty string.
std::string TGenericOptions::GetText(TGenericTarget target, const std::string& name) const {
    uint8_t* text = nullptr;
    if (av_opt_get(Object(target), name.c_str(), 0, &text) < 0 || !text)
        return {};
    std::string result(reinterpret_cast<const char*>(text));
    av_free(text);
    return result;
}

// One entry per target and name, kept in first-set order. The current value lives in the scratch
// object and is not stored in the entry.
void TGenericOptions::Remember(TGenericTarget target, const std::string& name) {
    const bool known = std::any_of(remembered_.begin(), remembered_.end(), [&](const TEntry& e) {
        return e.target == target && e.name == name;
    });
    if (!known)
        remembered_.push_back({target, name});
}

// Raises the log level as soon as the video-slot codec option `debug` or the format option
// `fdebug` is nonzero. It never lowers the level again.
void TGenericOptions::DebugSwitch() const {
    int64_t codecDebug = 0, formatDebug = 0;
    av_opt_get_int(codec_[0].get(), "debug", 0, &codecDebug);
    av_opt_get_int(format_.get(), "fdebug", 0, &formatDebug);
    if (codecDebug == 0 && formatDebug == 0)
        return;
    if (TFFLogger* logger = TFFLogger::Instance())
        logger->SetLogLevel(llDebug);
}

TGenericResult TGenericOptions::TrySet(TGenericTarget target, const std::string& name,
                                       const std::string& value, bool& known) {
    void* obj = Object(target);
    const int kindFlag = KindFlag(target);
    if (!av_opt_find(obj, name.c_str(), nullptr, kindFlag, 0))
        return TGenericResult::Unknown;
    // `known` is only ever raised, never cleared, so `Set` can collect it across several targets.
    known = true;
    if (av_opt_set(obj, name.c_str(), value.c_str(), 0) < 0)
        return TGenericResult::Refused;
    Remember(target, name);
    return TGenericResult::Set;
}

// Values that win are stored by name alone, without the codec or muxer that took them. Later they
// go to any context whose private class has that name.
TGenericResult TGenericOptions::TryPrivate(const std::string& name, const std::string& value,
                                           const std::vector<std::string>& preferredCodecs) {
    // The first library object that takes the value wins; the value is refused only when every
    // object that knows the name refuses it.
    bool known = false;
    auto accept = [&](int ret) {
        if (ret == AVERROR_OPTION_NOT_FOUND)
            return false;
        known = true;
        return ret >= 0;
    };
    bool taken = false;
    for (const std::string& codecName : preferredCodecs) {
        if (codecName.empty())
            continue;
        for (const AVCodec* codec : {avcodec_find_encoder_by_name(codecName.c_str()),
                                     avcodec_find_decoder_by_name(codecName.c_str())}) {
            // Once one object has taken the value, the `!taken` test skips every later candidate,
            // including the decoder of the same name.
            if (!taken && codec && accept(TryCodecPrivate(codec, name, value)))
                taken = true;
        }
    }
    void* it = nullptr;
    while (!taken) {
        const AVCodec* codec = av_codec_iterate(&it);
        if (!codec)
            break;
        // Every codec the library lists is then tried in order, stopping at the first one that
        // accepts the value.
        taken = accept(TryCodecPrivate(codec, name, value));
    }
    it = nullptr;
    while (!taken) {
        const AVOutputFormat* muxer = av_muxer_iterate(&it);
        if (!muxer)
            break;
        taken = accept(TryMuxerPrivate(muxer, name, value));
    }
    // Setting the same name again replaces its stored value, so `private_` keeps a single entry
    // per name.
    if (taken) {
        auto same = std::find_if(private_.begin(), private_.end(),
                                 [&](const auto& entry) { return entry.first == name; });
        if (same != private_.end())
            same->second = value;
        else
            private_.emplace_back(name, value);
        return TGenericResult::Set;
    }
    // Returns Refused if at least one object knew the name, and Unknown only when none did.
    return known ? TGenericResult::Refused : TGenericResult::Unknown;
}

TGenericResult TGenericOptions::Set(const std::string& rawName, const std::string& rawValue,
                                    const std::vector<std::string>& preferredCodecs) {
    const std::string name = options::Trim(rawName);
    const std::string value = options::Trim(rawValue);
    if (name.empty() || value.empty())
        return TGenericResult::Empty;

    bool known = false;
    TGenericResult result = TGenericResult::Unknown;
    // The loop tries targets 0 to 4, each filtered by its own kind flag, so an option known to
    // both video and audio is set on both. A Refused result stops the loop, and kinds already set
    // keep the new value.
    for (int kind = 0; kind < 5 && result != TGenericResult::Refused; ++kind) {
        const TGenericResult one = TrySet(static_cast<TGenericTarget>(kind), name, value, known);
        if (one != TGenericResult::Unknown)
            result = one;
    }
    // The format context and then the scaler are only tried when no codec context knew the name.
    if (!known)
        result = TrySet(TGenericTarget::Format, name, value, known);
    if (!known)
        result = TrySet(TGenericTarget::Scaler, name, value, known);
    // With a leading a, v or s, the rest of the name is tried on that kind with no flag filter.
    // For example, if no table knows "ab", then "b" is set on the audio context and remembered as
    // "b".
    if (!known && name.size() > 1 && (name[0] == 'a' || name[0] == 'v' || name[0] == 's')) {
        const TGenericTarget target = name[0] == 'a'   ? TGenericTarget::Audio
                                      : name[0] == 'v' ? TGenericTarget::Video
                                                       : TGenericTarget::Subtitle;
        void* obj = Object(target);
        const std::string rest = name.substr(1);
        if (av_opt_find(obj, rest.c_str(), nullptr, 0, 0)) {
            known = true;
            result = av_opt_set(obj, rest.c_str(), value.c_str(), 0) < 0 ? TGenericResult::Refused
                                                                         : TGenericResult::Set;
            if (result == TGenericResult::Set)
                Remember(target, rest);
        }
    }
    // Today's encoders carry some names twice: the generic "profile" takes numbers while
    // libx264's own "profile" takes "main"; a value the generic table refuses may still be meant
    // for a private option of the same name.
    if (!known || result == TGenericResult::Refused) {
        const TGenericResult priv = TryPrivate(name, value, preferredCodecs);
        // A private Set overrides an earlier Refused. Otherwise a generic refusal stands, so the
        // user sees the name as known.
        if (!known || priv == TGenericResult::Set)
            result = priv;
    }

    if (result == TGenericResult::Refused)
        LogRefused(name, value);
    if (result == TGenericResult::Set)
        DebugSwitch();
    return result;
}

// Sets the option only on the codec context of `kind`, with no flag filter and no fallback to
// private options.
TGenericResult TGenericOptions::SetOnKind(AVMediaType kind, const std::string& rawName,
                                          const std::string& rawValue) {
    const std::string name = options::Trim(rawName);
    const std::string value = options::Trim(rawValue);
    if (name.empty() || value.empty())
        return TGenericResult::Empty;
    TGenericTarget target;
    if (!TargetOfKind(kind, target))
        return TGenericResult::Unknown;
    void* obj = Object(target);
    if (!av_opt_find(obj, name.c_str(), nullptr, 0, 0))
        return TGenericResult::Unknown;
    if (av_opt_set(obj, name.c_str(), value.c_str(), 0) < 0) {
        LogRefused(name, value);
        return TGenericResult::Refused;
    }
    Remember(target, name);
    DebugSwitch();
    return TGenericResult::Set;
}

// Copies each remembered option of this context's kind onto it as text, when the option carries
// the kind flag and the encode or decode flag. Matching private values follow.
int TGenericOptions::ApplyToCodecContext(AVCodecContext* target, bool encoding) const {
    TGenericTarget kind;
    if (!target || !TargetOfKind(target->codec_type, kind))
        return 0;
    const int flags =
        KindFlag(kind) | (encoding ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM);
    // Every option is still tried after a failure; only the first error code is returned, and 0
    // means all succeeded.
    int firstError = 0;
    auto note = [&](int ret) {
        if (ret < 0 && firstError == 0)
            firstError = ret;
    };
    void* source = Object(kind);
    for (const TEntry& e : remembered_) {
        if (e.target != kind || !av_opt_find(source, e.name.c_str(), nullptr, flags, 0))
            continue;
        note(av_opt_set(target, e.name.c_str(), GetText(kind, e.name).c_str(), 0));
    }
    // Private values need an opened or allocated codec, because matching goes through that codec's
    // private class.
    if (target->codec && target->priv_data) {
        for (const auto& [name, value] : private_) {
            if (FindInClass(target->codec->priv_class, name, flags))
                note(av_opt_set(target->priv_data, name.c_str(), value.c_str(), 0));
        }
    }
    return firstError;
}

int TGenericOptions::ApplyToFormatContext(AVFormatContext* target, bool encoding) const {
    if (!target)
        return 0;
    const int flags = encoding ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM;
    int firstError = 0;
    auto note = [&](int ret) {
        if (ret < 0 && firstError == 0)
            firstError = ret;
    };
    for (const TEntry& e : remembered_) {
        if (e.target != TGenericTarget::Format ||
            !av_opt_find(format_.get(), e.name.c_str(), nullptr, flags, 0))
            continue;
        note(
            av_opt_set(target, e.name.c_str(), GetText(TGenericTarget::Format, e.name).c_str(), 0));
    }
    if (target->priv_data) {
        // A muxer's class is preferred over a demuxer's; with neither, `FindInClass` finds nothing
        // and no private value is applied.
        const AVClass* cls = target->oformat   ? target->oformat->priv_class
                             : target->iformat ? target->iformat->priv_class
                                               : nullptr;
        for (const auto& [name, value] : private_) {
            if (FindInClass(cls, name, flags))
                note(av_opt_set(target->priv_data, name.c_str(), value.c_str(), 0));
        }
    }
    return firstError;
}

// Scaler entries are copied without flag filtering, in the order they were first set.
int TGenericOptions::ApplyToScaler(SwsContext* target) const {
    int firstError = 0;
    for (const TEntry& e : remembered_) {
        if (e.target != TGenericTarget::Scaler)
            continue;
        const int ret =
            av_opt_set(target, e.name.c_str(), GetText(TGenericTarget::Scaler, e.name).c_str(), 0);
        if (ret < 0 && firstError == 0)
            firstError = ret;
    }
    return firstError;
}

// Builds the same selection as `ApplyToCodecContext`, but as a dictionary to be passed at open
// time. With a null `codec`, only the generic options are included.
avp::Dict TGenericOptions::CodecDictionary(AVMediaType kind, bool encoding,
                                           const AVCodec* codec) const {
    avp::Dict dict;
    TGenericTarget target;
    if (!TargetOfKind(kind, target))
        return dict;
    const int flags =
        KindFlag(target) | (encoding ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM);
    void* source = Object(target);
    for (const TEntry& e : remembered_) {
        if (e.target == target && av_opt_find(source, e.name.c_str(), nullptr, flags, 0))
            dict.set(e.name.c_str(), GetText(target, e.name).c_str());
    }
    if (codec) {
        for (const auto& [name, value] : private_) {
            if (FindInClass(codec->priv_class, name, flags))
                dict.set(name.c_str(), value.c_str());
        }
    }
    return dict;
}

avp::Dict TGenericOptions::FormatDictionary(bool encoding,
                                            const AVClass* formatPrivateClass) const {
    avp::Dict dict;
    const int flags = encoding ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM;
    for (const TEntry& e : remembered_) {
        if (e.target == TGenericTarget::Format &&
            av_opt_find(format_.get(), e.name.c_str(), nullptr, flags, 0))
            dict.set(e.name.c_str(), GetText(TGenericTarget::Format, e.name).c_str());
    }
    // A null `formatPrivateClass` makes `FindInClass` return null, so the dictionary then holds
    // only the generic format options.
    for (const auto& [name, value] : private_) {
        if (FindInClass(formatPrivateClass, name, flags))
            dict.set(name.c_str(), value.c_str());
    }
    return dict;
}
