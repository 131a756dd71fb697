/*
 * Runs the worker server's loop: it waits on the engine's socket and on a signal descriptor for
 * SIGCHLD, forks one worker per request and sends each start and each exit back as a fixed-size
 * TWorkerServerReply. SIGCHLD is blocked so that child exits are read as data, and a forked child
 * restores the old mask before it becomes a worker. Each request's two descriptors arrive with it
 * by SCM_RIGHTS, and the server closes its copies after the fork.
 */
#include "worker_server.h"

#include "worker_child.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The result of send is not looked at; MSG_NOSIGNAL keeps a closed engine end from raising
// SIGPIPE.
void Reply(int socketFd, const TWorkerServerReply& reply) {
    ::send(socketFd, &reply, sizeof reply, MSG_NOSIGNAL);
}

// Receives one request and its two descriptors; false at the end of the channel.
bool ReceiveRequest(int socketFd, TWorkerServerRequest& request, int fds[2], bool& valid) {
    // Room for one SCM_RIGHTS message of two descriptors; MSG_CMSG_CLOEXEC marks them
    // close-on-exec as they arrive.
    char control[CMSG_SPACE(2 * sizeof(int))] = {};
    iovec io{&request, sizeof request};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    while ((n = ::recvmsg(socketFd, &msg, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (n <= 0)
        return false;
    fds[0] = fds[1] = -1;
    // Only a message of exactly two descriptors is taken; otherwise fds stay at -1.
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
            c->cmsg_len == CMSG_LEN(2 * sizeof(int)))
            std::memcpy(fds, CMSG_DATA(c), 2 * sizeof(int));
    // A short request or a missing descriptor still returns true: the caller answers it with
    // -EINVAL instead of ending the server.
    valid = n == static_cast<ssize_t>(sizeof request) && fds[0] >= 0 && fds[1] >= 0;
    return true;
}

// Runs only in the forked child, before its task is read: restores the signal handling the server
// changed, caps the address space and moves the channel ends to 0 and 3 for RunWorkerChild. A
// failed setup step exits with status 4.
[[noreturn]] void BecomeWorker(const TWorkerServerRequest& request, int commandFd, int reportFd,
                               const sigset_t& oldMask) {
    ::sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    ::signal(SIGCHLD, SIG_DFL);
    // Soft and hard limits both get the cap; a limit of 0 or less leaves the server's own.
    if (request.MemoryLimit > 0) {
        const rlimit cap{static_cast<rlim_t>(request.MemoryLimit),
                         static_cast<rlim_t>(request.MemoryLimit)};
        if (::setrlimit(RLIMIT_AS, &cap) != 0)
            std::_Exit(4);
    }
    if (::dup2(commandFd, 0) < 0 || ::dup2(reportFd, 3) < 0)
        std::_Exit(4);
    // The server's socket, signal descriptor and anything else: the worker keeps only its own.
    ::close_range(4, ~0U, 0);
    // The server's static objects belong to the server: the worker leaves without them.
    std::_Exit(RunWorkerChild(0, 3));
}

} // namespace

// SIGCHLD is blocked before signalfd is made so that it is queued for the descriptor rather than
// acted on by its disposition.
int RunWorkerServer(int socketFd) {
    sigset_t childSignal, oldMask;
    sigemptyset(&childSignal);
    sigaddset(&childSignal, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &childSignal, &oldMask);
    const int signalFd = ::signalfd(-1, &childSignal, SFD_CLOEXEC);
    // Returns 2 when setup or poll fails, and 0 when the engine has closed its end.
    if (signalFd < 0)
        return 2;
    for (;;) {
        pollfd p[2] = {{socketFd, POLLIN, 0}, {signalFd, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 2;
        }
        // Pending SIGCHLDs merge, so one read can stand for several exits; the WNOHANG loop
        // collects every ended child and reports each.
        if (p[1].revents & POLLIN) {
            signalfd_siginfo info;
            while (::read(signalFd, &info, sizeof info) < 0 && errno == EINTR) {
            }
            int status = 0;
            pid_t pid;
            while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0)
                Reply(socketFd, TWorkerServerReply{TWorkerServerReply::Exited, pid, status});
        }
        // Hang-up and error count as input, so a closed engine end is seen by ReceiveRequest
        // returning false rather than spinning on poll.
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            TWorkerServerRequest request;
            int fds[2];
            bool valid = false;
            if (!ReceiveRequest(socketFd, request, fds, valid))
                return 0;
            if (!valid) {
                for (int fd : fds)
                    if (fd >= 0)
                        ::close(fd);
                Reply(socketFd, TWorkerServerReply{TWorkerServerReply::Started, -EINVAL, 0});
                continue;
            }
            const pid_t pid = ::fork();
            if (pid == 0)
                BecomeWorker(request, fds[0], fds[1], oldMask);
            // Saved before the closes can change errno; used only when fork returned -1, giving
            // Pid = -errno.
            const int forkError = errno;
            ::close(fds[0]);
            ::close(fds[1]);
            Reply(socketFd,
                  TWorkerServerReply{TWorkerServerReply::Started, pid > 0 ? pid : -forkError, 0});
        }
    }
}
