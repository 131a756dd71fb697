// The libFuzzer entry of one target; KD_FUZZ_FUNCTION names the function of fuzz_targets.h.

#include "fuzz_targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kdfuzz::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kdfuzz::KD_FUZZ_FUNCTION(data, size);
    return 0;
}
