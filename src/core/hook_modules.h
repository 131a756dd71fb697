#pragma once

// Frame-hook modules of one job (the `vhook` option): shared libraries with the entry points of
// frame_hook_module.h. Libraries stay loaded for the life of the process (a module's code may
// still be referenced by what it set up); each option adds one configured instance to the job.

#include "av_ptr.h"
#include "frame_hook_module.h"

#include <string>
#include <vector>

class THookModules {
public:
    THookModules() = default;
    ~THookModules() { ReleaseAll(); }
    THookModules(const THookModules&) = delete;
    THookModules& operator=(const THookModules&) = delete;

    // Loads the library named first in `moduleAndArgs` (arguments separated by "|" when there is
    // one, else by spaces), gets its entry points and configures an instance. False on failure,
    // with the reason in the library log.
    bool Add(const std::string& moduleAndArgs);
    bool InUse() const { return !modules_.empty(); }
    // Every module's Process, in the order they were added.
    void Process(AVFrame* picture, int64_t timeUs);
    // Every module's Release; the list is empty afterwards.
    void ReleaseAll();

private:
    struct TModule {
        void* context = nullptr;
        KdHookProcessFn process = nullptr;
        KdHookReleaseFn release = nullptr;
    };
    std::vector<TModule> modules_;
};

// Splits a `vhook` value into the module name and its arguments (at most 64 entries).
std::vector<std::string> SplitHookArguments(const std::string& moduleAndArgs);
