// kaleondat-cli collect: the state of a batch from the files on disk, after the scheduler has
// run it. A task is done when its output is under its final name (an output is only ever renamed
// there complete), unfinished when only its temporary file is there, missing otherwise.

#include "cli_manifest.h"
#include "cli_usage.h"
#include "cli_verbs.h"

#include <cstdio>
#include <string>
#include <vector>

int RunCollectVerb(int argc, char** argv) {
    std::string manifest;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (IsHelpArgument(argv[i])) {
            PrintVerbUsage("collect", stdout);
            return 0;
        }
        if (a == "--manifest" && i + 1 < argc) {
            manifest = argv[++i];
        } else {
            std::fprintf(stderr, "kaleondat-cli collect: unexpected argument %s\n", a.c_str());
            PrintVerbUsage("collect", stderr);
            return 2;
        }
    }
    if (manifest.empty()) {
        PrintVerbUsage("collect", stderr);
        return 2;
    }
    std::vector<TManifestTask> tasks;
    std::string error;
    if (!ReadManifest(manifest, tasks, error)) {
        std::fprintf(stderr, "kaleondat-cli collect: %s\n", error.c_str());
        return 2;
    }
    int done = 0, unfinished = 0, missing = 0;
    for (const TManifestTask& task : tasks) {
        const std::string state = TaskState(task);
        (state == "done" ? done : state == "unfinished" ? unfinished : missing)++;
        std::printf("%d\t%s\t%s\n", task.Index, state.c_str(), task.Output.c_str());
    }
    std::printf("total %zu: done %d, unfinished %d, missing %d\n", tasks.size(), done, unfinished,
                missing);
    std::fflush(stdout);
    return done == static_cast<int>(tasks.size()) ? 0 : 1;
}
