/*
 * Loads the codec libraries once per process and routes the library log to a callback that prints
 * nothing. If the libraries cannot be loaded, it aborts the fuzzer with the loader's message.
 */
#include "fuzz_targets.h"

#include "ff_loader.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// Millions of inputs would otherwise print millions of library complaints.
void SilentLog(void*, int, const char*, va_list) {}

} // namespace

namespace kdfuzz {

void Initialize() {
    static std::once_flag once;
    // call_once lets every target call this on each input: only the first call does any work.
    std::call_once(once, [] {
        if (!FFLoader().LoadLibs(kEngineLibraries)) {
            std::fprintf(stderr, "cannot load the codec libraries: %s\n",
                         FFLoader().LastErrMsg().c_str());
            std::abort();
        }
        av_log_set_callback(SilentLog);
        av_log_set_level(AV_LOG_QUIET);
    });
}

} // namespace kdfuzz
