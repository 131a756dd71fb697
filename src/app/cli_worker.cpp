// kaleondat-cli worker: the process a task of the engine runs in (started by the engine, never
// by hand). It gives up what it does not need before the task's files are opened, then converts
// the one task it reads on standard input and reports on descriptor 3 (see worker_protocol.h).
// With --server it is the engine's worker server instead (worker_server.h): it forks such a
// worker for each request on descriptor 3.

#include "cli_verbs.h"

#include "ff_loader.h"
#include "ff_logger.h"
#include "worker_child.h"
#include "worker_server.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Cheap drops that Linux allows without a helper: no privileges gained through exec, no core
// file with the user's media in it, and none of the descriptors a parent may have leaked to us
// beyond the three standard ones and the report pipe.
void DropWhatIsNotNeeded() {
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::close_range(4, ~0U, 0);
}

} // namespace

int RunWorkerVerb(int argc, char** argv) {
    const bool server = argc == 2 && std::strcmp(argv[1], "--server") == 0;
    if ((argc != 1 && !server) || ::isatty(3) || ::fcntl(3, F_GETFD) < 0) {
        std::fprintf(stderr, "kaleondat-cli worker: started by the engine only\n");
        return 2;
    }
    DropWhatIsNotNeeded();
    TFFLogger* logger = TFFLogger::DefaultLogger();
    logger->TriggerEventInMainThread = false;
    if (!FFLoader().LoadLibs(kEngineLibraries)) {
        std::fprintf(stderr, "%s\n", FFLoader().LastErrMsg().c_str());
        return 2;
    }
    // The server forks the workers from here on, each with the libraries already loaded.
    return server ? RunWorkerServer(3) : RunWorkerChild(0, 3);
}
