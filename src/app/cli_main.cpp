/*
 * Dispatches the first argument to one verb of a fixed table and hands that verb the arguments
 * from its own name on, so each verb sees its name as argv[0]. Help and --version are answered
 * before the table is searched; no verb or an unknown verb prints the general usage on standard
 * error and exits with status 2.
 */
#include "cli_usage.h"
#include "cli_verbs.h"

#include <cstdio>
#include <cstring>

namespace {

struct TVerb {
    const char* Name;
    int (*Run)(int argc, char** argv);
};

constexpr TVerb kVerbs[] = {
    {"job", RunJobVerb},
    {"probe", RunProbeVerb},
    {"formats", RunFormatsVerb},
    {"convert", RunConvertVerb},
    {"plan", RunPlanVerb},
    {"run-task", RunRunTaskVerb},
    {"collect", RunCollectVerb},
    {"play", RunPlayVerb},
    // The engine's child process for one task; not for people.
    {"worker", RunWorkerVerb},
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintVerbUsage("", stderr);
        return 2;
    }
    const char* verb = argv[1];
    if (IsHelpArgument(verb)) {
        PrintVerbUsage("", stdout);
        return 0;
    }
    if (std::strcmp(verb, "--version") == 0) {
        std::printf("%s\n", VersionText().c_str());
        return 0;
    }
    for (const TVerb& v : kVerbs) {
        if (std::strcmp(verb, v.Name) != 0)
            continue;
        // A verb asked for help prints its own usage on standard output and does not run.
        if (AsksForHelp(argc - 1, argv + 1)) {
            PrintVerbUsage(verb, stdout);
            return 0;
        }
        return v.Run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "kaleondat-cli: unknown verb \"%s\"\n", verb);
    PrintVerbUsage("", stderr);
    return 2;
}
