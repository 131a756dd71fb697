// The fields of an output record, applied as options in the record's order.

#include "ff_engine.h"
#include "option_dispatcher.h"
#include "str_format.h"

#include <ctime>

namespace {

// Forwards each field to SetOption on the job's pending settings unless its value means unset. It
// holds a reference to the job and must not outlive it.
class TFieldApplier {
public:
    explicit TFieldApplier(TFFmpeg& job) : job_(job) {}

    void Text(const char* name, const std::string& value) {
        if (!value.empty())
            SetOption(job_.Pending, job_, name, value);
    }
    // Unlike Text, passes an empty string through to SetOption.
    void Always(const char* name, const std::string& value) {
        SetOption(job_.Pending, job_, name, value);
    }
    void Positive(const char* name, int value) {
        if (value > 0)
            SetOption(job_.Pending, job_, name, std::to_string(value));
    }
    // Floats are written by FormatFixed with precision 6; zero and negatives are skipped.
    void Positive(const char* name, float value) {
        if (value > 0)
            SetOption(job_.Pending, job_, name, FormatFixed(value, 6));
    }
    void Flag(const char* name, bool on) {
        if (on)
            SetOption(job_.Pending, job_, name, "1");
    }
    // AV_NOPTS_VALUE marks an unset time; any other value, zero included, is set via
    // DurationOptionText.
    void Time(const char* name, int64_t valueUs) {
        if (valueUs != AV_NOPTS_VALUE)
            SetOption(job_.Pending, job_, name, DurationOptionText(valueUs));
    }

private:
    TFFmpeg& job_;
};

} // namespace

// Each option reaches SetOption in the order of these lines, so moving a line changes the order in
// which options are applied.
void TCustomFFEngine::ApplyOutputFields(TFFmpeg& job, const TOutputOptions& o) {
    TFieldApplier set(job);
    set.Text("f", o.FileFormat);
    set.Positive("packetsize", o.PacketSize);
    set.Positive("muxrate", o.MuxRate);
    set.Positive("muxdelay", o.MuxDelay);
    set.Positive("muxpreload", o.MuxPreload);
    set.Flag("an", o.DisableAudio);
    // Gated here rather than with Positive so that a volume of zero is still sent; only negatives
    // count as unset.
    if (o.AudioVolume >= 0)
        set.Always("vol", std::to_string(o.AudioVolume));
    set.Positive("ac", o.AudioChannels);
    set.Positive("ar", o.AudioSampleRate);
    set.Positive("ab", o.AudioBitrate);
    set.Positive("abt", o.AudioBitrateTolerance);
    set.Always("alang", o.AudioLanguage);
    // AudioSync, VideoSync, InputSync and the three language strings are sent on every call,
    // whatever their value.
    set.Always("async", std::to_string(o.AudioSync));
    set.Text("atag", o.AudioTag);
    set.Flag("vn", o.DisableVideo);
    set.Text("r", o.FrameRate);
    set.Text("aspect", o.AspectRatio);
    set.Positive("croptop", o.CropTop);
    set.Positive("cropbottom", o.CropBottom);
    set.Positive("cropleft", o.CropLeft);
    set.Positive("cropright", o.CropRight);
    set.Positive("g", o.GOPSize);
    set.Positive("vb", o.VideoBitrate);
    set.Positive("maxrate", o.VideoMaxRate);
    set.Positive("minrate", o.VideoMinRate);
    set.Positive("bt", o.VideoBitrateTolerance);
    set.Positive("bufsize", o.VideoBufSize);
    set.Always("vsync", std::to_string(o.VideoSync));
    set.Text("vtag", o.VideoTag);
    set.Always("vlang", o.VideoLanguage);
    set.Flag("sn", o.DisableSubtitle);
    set.Always("slang", o.SubtitleLanguage);
    set.Always("isync", o.InputSync ? "1" : "0");
    set.Flag("copyts", o.CopyTimestamps);
    set.Time("ss", o.StartTime);
    set.Time("t", o.RecordingTime);

    // The stream information last: the time stamp, then the meta-data in a fixed order.
    const TStreamInfo& info = o.StreamInfo;
    // A negative Timestamp leaves recordingTimestampSec as it was; otherwise it is derived from
    // Timestamp and the current time.
    if (info.Timestamp >= 0)
        job.Pending.recordingTimestampSec =
            StreamTimestampSeconds(info.Timestamp, std::time(nullptr));
    // Each non-empty value adds one metadata option of the form key=value, e.g. title=Intro. A
    // Year or Track of zero or less is left out.
    auto meta = [&](const char* key, const std::string& value) {
        if (!value.empty())
            SetOption(job.Pending, job, "metadata", std::string(key) + "=" + value);
    };
    if (info.Year > 0)
        meta("year", std::to_string(info.Year));
    if (info.Track > 0)
        meta("track", std::to_string(info.Track));
    meta("title", info.Title);
    meta("author", info.Author);
    meta("copyright", info.Copyright);
    meta("comment", info.Comment);
    meta("album", info.Album);
    meta("genre", info.Genre);
}

// Opens fileName as the job's next output. When that output is encoded rather than copied and has
// a video stream, it also queues a TVideoStreamHint. Returns false only when OpenOutputFile fails.
bool TCustomFFEngine::OpenOutputWithHints(TFFmpeg& job, const std::string& fileName) {
    // The stream constructor consumes the pending video codec: read it before the opening.
    const std::string codecName = job.Pending.video.codecName;
    const bool copy = job.Pending.video.streamCopy;
    const int width = job.Pending.frameWidth;
    const int height = job.Pending.frameHeight;
    // The count before opening is the new output's index: with two outputs open, the new one is
    // index 2.
    const int outputIndex = job.OutputCount();
    if (job.OpenOutputFile(fileName) < 0)
        return false;
    AVFormatContext* oc = job.OutputFormatContext(outputIndex);
    if (!oc || copy)
        return true;
    bool hasVideo = false;
    for (unsigned i = 0; i < oc->nb_streams; ++i)
        hasVideo = hasVideo || oc->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    if (!hasVideo)
        return true;
    TVideoStreamHint hint;
    const AVCodec* encoder =
        codecName.empty() ? nullptr : avcodec_find_encoder_by_name(codecName.c_str());
    // A found encoder gives its codec id; an empty or unknown name falls back to the output
    // format's default video codec.
    hint.Codec = encoder ? encoder->id : oc->oformat->video_codec;
    hint.Width = width;
    hint.Height = height;
    job.VideoHints.push_back(hint);
    return true;
}
