#pragma once

#include "av_ptr.h"
#include "base_component.h"
#include "probe_records.h"

#include <cstdint>
#include <string>

// Opens a media file only to describe it: container, size, duration, bit rate, programs, streams
// and tags. It never decodes. Problems with the file are not raised: the operation returns false
// or default records, leaves the reason in LastErrMsg() and (for most of them) logs it with the
// probe as sender. Only a missing library raises (FFmpegException).
//
// One thread at a time: the probe takes no lock of its own besides the codec lock around the
// stream-information probe.
class TCustomAVProbe : public TFFBaseComponent {
public:
    explicit TCustomAVProbe(TFFBaseComponent* owner = nullptr);
    ~TCustomAVProbe() override;

    // Opens and analyses `fileName` (UTF-8). A non-empty `forcedFormatName` picks the demuxer
    // instead of letting the library detect it.
    bool LoadFile(const std::string& fileName, const std::string& forcedFormatName = "");

    // Closes an owned context, forgets an attached one; every statistic back to -1.
    virtual void CloseFile();
    // Adopts an already opened context without taking ownership (the caller closes it, after
    // CloseFile or after the probe is gone) and analyses it.
    virtual void AttachContext(AVFormatContext* context);

    void GetFileStreamInfo(TFileStreamInfo& info);
    // A negative index means the first stream of the kind. May repair a zero time-base
    // denominator of the stream in place.
    void GetAudioStreamInfo(int streamIndex, TAudioStreamInfo& info);
    void GetVideoStreamInfo(int streamIndex, TVideoStreamInfo& info);

    // The multi-line description of the loaded file (lines ended by "\r\n"); empty when nothing
    // is loaded.
    std::string FileInfoText();

    std::string FileName();
    std::string FormatName();
    std::string FormatLongName();

    AVFormatContext* FormatContext() const { return formatContext_; }
    bool OwnsContext() const { return ownedContext_ != nullptr; }
    const std::string& LastErrMsg() const { return lastErrMsg_; }
    const std::string& ForcedFormatName() const { return forcedFormatName_; }
    int64_t FileSize() const { return fileSize_; }
    int StreamCount() const { return streamCount_; }
    int ProgramCount() const { return programCount_; }
    int AudioStreamCount() const { return audioStreamCount_; }
    int VideoStreamCount() const { return videoStreamCount_; }
    int SubtitleStreamCount() const { return subtitleStreamCount_; }
    int FirstAudioStreamIndex() const { return firstAudioStreamIndex_; }
    int FirstVideoStreamIndex() const { return firstVideoStreamIndex_; }
    int FirstSubtitleStreamIndex() const { return firstSubtitleStreamIndex_; }

protected:
    // Recomputes the statistics from the held context (all -1 when there is none).
    virtual void AnalyseContext();
    // `libraryLevel` is the library's scale (16 error, 24 warning).
    void ReportError(int libraryLevel, const std::string& message);

private:
    void CheckLibrariesLoaded() const;
    // The stream at `index` when it is of `type`; reports and returns nullptr otherwise.
    AVStream* SelectStream(int index, AVMediaType type);

    AVFormatContext* formatContext_ = nullptr;
    avp::InputFormatPtr ownedContext_; // set when LoadFile opened formatContext_
    std::string lastErrMsg_;
    std::string forcedFormatName_;
    int64_t fileSize_ = -1;
    int streamCount_ = -1;
    int programCount_ = -1;
    int audioStreamCount_ = -1;
    int videoStreamCount_ = -1;
    int subtitleStreamCount_ = -1;
    int firstAudioStreamIndex_ = -1;
    int firstVideoStreamIndex_ = -1;
    int firstSubtitleStreamIndex_ = -1;
};

// The probe that is instantiated: adds the stream a player or a job would follow by default
// (first video, else first audio) and where it starts.
class TAVProbe : public TCustomAVProbe {
public:
    explicit TAVProbe(TFFBaseComponent* owner = nullptr);
    ~TAVProbe() override;

    void CloseFile() override;

    int DefaultStreamIndex() const { return defaultStreamIndex_; }
    // In the default stream's time base (microseconds when the file has no default stream);
    // 0 when unknown, -1 when nothing is loaded.
    int64_t StartPTS() const { return startPTS_; }

protected:
    void AnalyseContext() override;

private:
    int defaultStreamIndex_ = -1;
    int64_t startPTS_ = -1;
};
