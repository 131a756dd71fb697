#include "cli_verbs.h"

#include <cstdio>

// Placeholder until the probe verb is built on the media probe.
int RunProbeVerb(int, char**) {
    std::fprintf(stderr, "kaleondat-cli: probe: not built yet\n");
    return 2;
}
