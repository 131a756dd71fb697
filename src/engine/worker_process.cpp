#include "worker_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

extern char** environ;

std::string FindWorkerProgram() {
    std::string path;
    if (const char* given = std::getenv("KD_WORKER_PROGRAM"); given && *given) {
        path = given;
    } else {
        std::error_code ec;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec)
            return "";
        path = (self.parent_path() / "kaleondat-cli").string();
    }
    return ::access(path.c_str(), X_OK) == 0 ? path : "";
}

bool SpawnWorker(const std::string& program, int64_t memoryLimit, TWorkerProcess& process,
                 std::string& error) {
    int command[2] = {-1, -1};
    int report[2] = {-1, -1};
    auto closeAll = [&] {
        for (int fd : {command[0], command[1], report[0], report[1]})
            if (fd >= 0)
                ::close(fd);
    };
    // The command channel is a socket so that a write to a dead child fails instead of raising
    // SIGPIPE in this process.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, command) != 0 ||
        ::pipe2(report, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        closeAll();
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, command[1], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, report[1], 3);
    // The child blocks nothing and ignores nothing this process may. It gets a process group of
    // its own: a Ctrl-C at the terminal is for this process, which stops its tasks properly,
    // not for the children to die of.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                              POSIX_SPAWN_SETPGROUP);
    std::string verb = "worker";
    char* argv[] = {const_cast<char*>(program.c_str()), verb.data(), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(command[1]);
    ::close(report[1]);
    command[1] = report[1] = -1;
    if (rc != 0) {
        error = std::strerror(rc);
        closeAll();
        return false;
    }
    // The child reads its task only after this: the caps are in place before it opens anything.
    const rlimit noCore{0, 0};
    ::prlimit(pid, RLIMIT_CORE, &noCore, nullptr);
    if (memoryLimit > 0) {
        const rlimit cap{static_cast<rlim_t>(memoryLimit), static_cast<rlim_t>(memoryLimit)};
        if (::prlimit(pid, RLIMIT_AS, &cap, nullptr) != 0) {
            error = std::string("cannot cap the worker's memory: ") + std::strerror(errno);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            closeAll();
            return false;
        }
    }
    process.Pid = pid;
    process.CommandFd = command[0];
    process.ReportFd = report[0];
    return true;
}

int64_t DefaultWorkerMemoryLimit() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return 0;
#endif
#endif
    const int64_t eightGiB = int64_t{8} << 30;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const int64_t memory = pages > 0 && pageSize > 0 ? int64_t{pages} * pageSize : 0;
    return std::max(eightGiB, memory);
}
