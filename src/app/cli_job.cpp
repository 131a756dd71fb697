#include "cli_verbs.h"

#include <cstdio>

// Placeholder until the job verb is built on the transcoding core.
int RunJobVerb(int, char**) {
    std::fprintf(stderr, "kaleondat-cli: job: not built yet\n");
    return 2;
}
