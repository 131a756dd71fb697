#pragma once

#include "duration_source.h"
#include "ff_engine.h"

// Serves the option window's range preset with an engine of its own: the source becomes a task
// just long enough to read its demuxer's duration, then the task list is emptied again.
class TEngineDurationSource : public IDurationSource {
public:
    TDurationResult ReadDuration(const std::string& fileName,
                                 const std::string& forcedFormat) override;

    TFFEngine& Engine() { return engine_; }

private:
    TFFEngine engine_;
};
