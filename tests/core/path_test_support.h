#pragma once

// What the packet-loop, audio, video and hook tests read back from a written file: decoded
// samples, picture brightness, and the job run with options the way the engine gives them.

#include "job_test_support.h"
#include "option_dispatcher.h"

#include <string>
#include <utility>
#include <vector>

namespace pathtest {

using TOptions = std::vector<std::pair<std::string, std::string>>;

// Options, input, options, output, then the run in the caller's thread. The job stays open for
// inspection. Fails the test when a file cannot be opened.
void RunJob(TCustomFFmpeg& job, const TOptions& beforeInput, const std::string& input,
            const TOptions& beforeOutput, const std::string& output);

// The first audio stream decoded and converted to interleaved 16-bit samples.
struct TSamples {
    bool ok = false;
    int sampleRate = 0;
    int channels = 0;
    std::vector<int16_t> data; // interleaved
    long long Frames() const {
        return channels ? static_cast<long long>(data.size()) / channels : 0;
    }
};
TSamples DecodeAudio(const std::string& path);

// Mean luma of the rectangle in the picture `index` of the first video stream; -1 when absent.
double MeanLuma(const std::string& path, int index, int x, int y, int w, int h);

// Log lines delivered while the object lives (the process-wide router, delivered directly).
class TLogCapture {
public:
    TLogCapture();
    ~TLogCapture();
    std::vector<std::string> Lines();
    bool Contains(const std::string& text);

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace pathtest
