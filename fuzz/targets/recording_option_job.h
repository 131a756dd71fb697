#pragma once

#include "option_job.h"
#include "option_state.h"

#include <string>

// A job for the option fuzzers: it takes the stream settings the way a real stream constructor
// does (the kind's block is consumed) and opens nothing, loads nothing.
class TRecordingOptionJob : public IOptionJob {
public:
    explicit TRecordingOptionJob(TOptionState& state) : state_(state) {}

    const TFFBaseComponent* LogSender() const override { return nullptr; }
    int InputCount() const override { return inputs; }
    int OutputCount() const override { return outputs; }
    int MaxFiles() const override { return 20; }
    void NewVideoStream() override {
        ++streams;
        state_.video = TStreamPending{};
    }
    void NewAudioStream() override {
        ++streams;
        state_.audio = TStreamPending{};
    }
    void NewSubtitleStream() override {
        ++streams;
        state_.subtitle = TStreamPending{};
    }
    void ApplyTarget(const std::string&, const std::string&, const std::string&) override {}
    bool AddFrameHook(const std::string&) override { return false; }
    void SetTotalDurationUs(int64_t) override {}

    int inputs = 0;
    int outputs = 0;
    int streams = 0;

private:
    TOptionState& state_;
};
