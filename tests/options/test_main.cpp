// The options' tests run with the codec libraries loaded and one log router whose lines are
// delivered on the reporting thread into a list the tests read.

#include "ff_loader.h"
#include "ff_logger.h"

#include <gtest/gtest.h>

void RecordLogLine(TLogLevel level, const std::string& message);

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    TFFLogger logger;
    logger.TriggerEventInMainThread = false;
    logger.OnLog = [](const TFFBaseComponent*, uint32_t, TLogLevel level,
                      const std::string& message) { RecordLogLine(level, message); };
    if (!FFLoader().LoadLibs(kEngineLibraries)) {
        fprintf(stderr, "cannot load the codec libraries: %s\n", FFLoader().LastErrMsg().c_str());
        return 1;
    }
    logger.InstallLogCallback();
    logger.SetLogLevel(llInfo);
    return RUN_ALL_TESTS();
}
