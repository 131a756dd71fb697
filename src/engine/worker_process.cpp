#include "worker_process.h"

#include "worker_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Starts `program` with `args`, `fd3` as its descriptor 3 (or none), standard input and output on
// /dev/null (`stdinFd` as standard input instead when given) and standard error shared. The child
// blocks nothing and ignores nothing this process may, and gets a process group of its own: a
// Ctrl-C at the terminal is for this process, which stops its tasks properly, not for the
// children to die of.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, int stdinFd, int fd3,
            std::string& error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (fd3 >= 0)
        posix_spawn_file_actions_adddup2(&actions, fd3, 3);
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
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        error = std::strerror(rc);
        return -1;
    }
    return pid;
}

// The engine's side of the worker server: one per process, shared by every engine, kept for the
// life of the process (it is never freed: its reader may still be waiting at exit).
class TWorkerLauncher {
public:
    static TWorkerLauncher& Instance() {
        static TWorkerLauncher* launcher = new TWorkerLauncher;
        return *launcher;
    }

    // Has the server fork a worker with these channel ends; false when there is no server.
    bool Start(const std::string& program, int64_t memoryLimit, int commandFd, int reportFd,
               pid_t& pid, std::string& error) {
        std::lock_guard request(requestMutex_); // one request, one reply
        std::unique_lock lk(mutex_);
        if (!EnsureServer(program, error))
            return false;
        const uint64_t generation = generation_;
        startReply_.reset();
        TWorkerServerRequest body{memoryLimit};
        int fds[2] = {commandFd, reportFd};
        char control[CMSG_SPACE(sizeof fds)] = {};
        iovec io{&body, sizeof body};
        msghdr msg{};
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof fds);
        std::memcpy(CMSG_DATA(c), fds, sizeof fds);
        if (::sendmsg(socket_, &msg, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof body)) {
            error = std::strerror(errno);
            return false;
        }
        cv_.wait(lk, [&] { return startReply_.has_value() || generation_ != generation; });
        if (!startReply_ || *startReply_ <= 0) {
            error = startReply_ ? std::strerror(-*startReply_) : "the worker server ended";
            return false;
        }
        pid = *startReply_;
        pending_[pid].Server = generation;
        return true;
    }

    void Prestart(const std::string& program) {
        std::lock_guard request(requestMutex_);
        std::lock_guard lk(mutex_);
        std::string error;
        EnsureServer(program, error);
    }

    int WaitExit(pid_t pid, std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lk(mutex_);
        bool killed = false;
        for (;;) {
            auto it = pending_.find(pid);
            if (it == pending_.end())
                return -1;
            if (it->second.Status || lost_.count(it->second.Server) > 0) {
                const int status = it->second.Status.value_or(-1);
                pending_.erase(it);
                return status;
            }
            if (!killed && std::chrono::steady_clock::now() >= deadline) {
                ::kill(pid, SIGKILL);
                killed = true;
            }
            cv_.wait_for(lk, std::chrono::milliseconds(200));
        }
    }

private:
    TWorkerLauncher() = default;

    // With mutex_ held.
    // A worker sees the environment this process has when its task starts, as a program started
    // then would: a server started with another program or environment is replaced.
    bool EnsureServer(const std::string& program, std::string& error) {
        std::string environment;
        for (char** e = environ; *e != nullptr; ++e) {
            environment += *e;
            environment.push_back('\0');
        }
        if (socket_ >= 0 && program == program_ && environment == environment_)
            return true;
        if (socket_ >= 0)
            ::shutdown(socket_, SHUT_RDWR); // the server ends; its reader lets it go
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
            error = std::strerror(errno);
            return false;
        }
        const pid_t pid = Spawn(program, {"worker", "--server"}, -1, pair[1], error);
        ::close(pair[1]);
        if (pid < 0) {
            ::close(pair[0]);
            return false;
        }
        socket_ = pair[0];
        program_ = program;
        environment_ = std::move(environment);
        ++generation_;
        std::thread([this, fd = pair[0], pid, generation = generation_] {
            ReadReplies(fd, pid, generation);
        }).detach();
        return true;
    }

    void ReadReplies(int fd, pid_t serverPid, uint64_t generation) {
        for (;;) {
            TWorkerServerReply reply;
            const ssize_t n = ::recv(fd, &reply, sizeof reply, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n != static_cast<ssize_t>(sizeof reply))
                break;
            std::lock_guard lk(mutex_);
            if (reply.Kind == TWorkerServerReply::Started)
                startReply_ = reply.Pid;
            else if (reply.Kind == TWorkerServerReply::Exited)
                pending_[reply.Pid].Status = reply.Status;
            cv_.notify_all();
        }
        // The server is gone: what it would have told is lost; the next task starts a new one.
        int status = 0;
        while (::waitpid(serverPid, &status, 0) < 0 && errno == EINTR) {
        }
        std::lock_guard lk(mutex_);
        ::close(fd);
        if (generation_ == generation) {
            socket_ = -1;
            ++generation_;
        }
        lost_.insert(generation);
        cv_.notify_all();
    }

    std::mutex requestMutex_;
    std::mutex mutex_; // guards everything below
    std::condition_variable cv_;
    std::string program_;
    std::string environment_;
    int socket_ = -1;
    uint64_t generation_ = 0;
    std::optional<int32_t> startReply_;
    // Workers a server started whose status has not been collected (empty until they exit).
    struct TWorker {
        uint64_t Server = 0; // the generation of the server that forked it
        std::optional<int> Status;
    };
    std::map<pid_t, TWorker> pending_;
    std::set<uint64_t> lost_; // servers that have ended: their workers' statuses never come
};

} // namespace

namespace {
std::atomic<bool> workerProcess{false};
} // namespace

void MarkWorkerProcess() {
    workerProcess = true;
}

std::string FindWorkerProgram() {
    if (workerProcess.load())
        return "";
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
    pid_t pid = -1;
    std::string serverError;
    const bool viaServer = TWorkerLauncher::Instance().Start(program, memoryLimit, command[1],
                                                             report[1], pid, serverError);
    if (!viaServer) {
        pid = Spawn(program, {"worker"}, command[1], report[1], error);
        if (pid < 0) {
            closeAll();
            return false;
        }
    }
    ::close(command[1]);
    ::close(report[1]);
    command[1] = report[1] = -1;
    if (!viaServer) {
        // The child reads its task only after this: the caps are in place before it opens
        // anything.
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
    }
    process.Pid = pid;
    process.CommandFd = command[0];
    process.ReportFd = report[0];
    process.ViaServer = viaServer;
    return true;
}

void PrestartWorkerServer(const std::string& program) {
    TWorkerLauncher::Instance().Prestart(program);
}

int ReapWorker(const TWorkerProcess& process, std::chrono::steady_clock::time_point deadline) {
    if (process.ViaServer)
        return TWorkerLauncher::Instance().WaitExit(process.Pid, deadline);
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, process.Pid, 0));
    int status = 0;
    bool killed = false;
    for (;;) {
        const pid_t r = ::waitpid(process.Pid, &status, WNOHANG);
        if (r == process.Pid)
            break;
        if (r < 0 && errno != EINTR)
            return -1;
        if (r == 0 && !killed && std::chrono::steady_clock::now() >= deadline) {
            ::kill(process.Pid, SIGKILL);
            killed = true;
        }
        if (pidFd >= 0) {
            pollfd p{pidFd, POLLIN, 0}; // readable once the process has exited
            ::poll(&p, 1, 200);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    if (pidFd >= 0)
        ::close(pidFd);
    return status;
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
