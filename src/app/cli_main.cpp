#include "cli_verbs.h"

#include <cstdio>
#include <cstring>

namespace {

void PrintUsage() {
    std::fprintf(stderr, "usage: kaleondat-cli job INPUT OUTPUT\n"
                         "       kaleondat-cli probe FILE [FORMAT]\n"
                         "       kaleondat-cli formats\n"
                         "       kaleondat-cli convert --format CODE [options] FILE...\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage();
        return 2;
    }
    const char* verb = argv[1];
    if (std::strcmp(verb, "job") == 0)
        return RunJobVerb(argc - 1, argv + 1);
    if (std::strcmp(verb, "probe") == 0)
        return RunProbeVerb(argc - 1, argv + 1);
    if (std::strcmp(verb, "formats") == 0)
        return RunFormatsVerb(argc - 1, argv + 1);
    if (std::strcmp(verb, "convert") == 0)
        return RunConvertVerb(argc - 1, argv + 1);
    if (std::strcmp(verb, "worker") == 0)
        return RunWorkerVerb(argc - 1, argv + 1);
    std::fprintf(stderr, "kaleondat-cli: unknown verb \"%s\"\n", verb);
    PrintUsage();
    return 2;
}
