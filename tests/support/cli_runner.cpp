/*
 * Runs the command-line program in a child process for tests. RunCli forks, sends the child's
 * stdout and stderr into pipes, can switch to another uid and gid, and execs the program with the
 * given arguments. The parent polls both pipes until they close or the deadline passes. Stdout is
 * split into lines and each is passed to a callback, while stderr is kept whole. LastRow and
 * FinalStatuses read the "row N | ..." lines from the output, and WorkerFault sets an environment
 * variable for its scope that children started meanwhile inherit.
 */
#include "cli_runner.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace clitest {

// Empty pieces are kept. Text ending in the separator gives a trailing "" and empty text gives
// {""}. For example, "a | b" split on " | " gives {"a", "b"}.
std::vector<std::string> Split(const std::string& text, const std::string& sep) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(sep, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return parts;
        from = at + sep.size();
    }
}

std::string CliResult::Dump() const {
    std::string text = "exit=" + std::to_string(exitCode) +
                       " signal=" + std::to_string(termSignal) + (timedOut ? " TIMED OUT" : "") +
                       "\n--- out\n";
    for (const std::string& l : out)
        text += l + "\n";
    // The library's log can be long; its end says what went wrong.
    text += "--- err\n" + (err.size() > 6000 ? "..." + err.substr(err.size() - 6000) : err);
    return text;
}

CliResult RunCli(const std::vector<std::string>& args, std::chrono::seconds deadline,
                 const std::function<void(const std::string&, pid_t)>& onLine, int runAsUid,
                 int runAsGid) {
    CliResult r;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0)
        return r;
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return r;
    }
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    // The child puts the pipe write ends on fds 1 and 2 and then closes all four originals. This
    // way the parent sees end of file once the child and its fds are gone.
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        close(outPipe[1]);
        close(errPipe[1]);
        if (runAsUid >= 0) {
            // Groups are cleared first and the gid set before the uid, because once the uid
            // changes the process can no longer change its groups. A failure here exits with 126
            // and a failed exec with 127, so tests can tell the two apart.
            if (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(runAsGid)) != 0 ||
                setuid(static_cast<uid_t>(runAsUid)) != 0)
                _exit(126);
        }
        // execv needs non-const char*, so the arguments are copied into mutable strings, with the
        // program path as argv[0].
        std::vector<std::string> copy = args;
        std::string exe = KD_CLI_PATH;
        std::vector<char*> argv{exe.data()};
        for (std::string& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    // Without closing the parent's copies of the write ends, read would never return 0 and the
    // loop would not end.
    close(outPipe[1]);
    close(errPipe[1]);

    std::string outBuffer;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        // The time left is recomputed on each pass, so the deadline covers the whole run. On
        // expiry the child is killed, and waitpid below reaps it and records the signal.
        const auto left = deadline - (std::chrono::steady_clock::now() - started);
        const auto leftMs = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
        if (leftMs <= 0) {
            r.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        const int n = poll(fds, 2, static_cast<int>(leftMs));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero return means poll timed out; the next pass then finds no time left and stops.
        if (n <= 0)
            continue;
        for (pollfd& p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[8192];
            const ssize_t got = read(p.fd, buf, sizeof buf);
            // Both end of file and a read error close that pipe, and the loop ends when both are
            // closed.
            if (got <= 0) {
                close(p.fd);
                p.fd = -1;
                --open;
                continue;
            }
            if (p.fd == errPipe[0]) {
                r.err.append(buf, static_cast<size_t>(got));
                continue;
            }
            outBuffer.append(buf, static_cast<size_t>(got));
            size_t nl;
            while ((nl = outBuffer.find('\n')) != std::string::npos) {
                r.out.push_back(outBuffer.substr(0, nl));
                outBuffer.erase(0, nl + 1);
                // The pid is passed so a callback can signal the child while it runs.
                if (onLine)
                    onLine(r.out.back(), pid);
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0)
            close(p.fd);
    // Output after the last newline is still kept as a final line.
    if (!outBuffer.empty())
        r.out.push_back(outBuffer);
    int status = 0;
    waitpid(pid, &status, 0);
    r.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    if (WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        r.termSignal = WTERMSIG(status);
    return r;
}

// Returns the fields of the last line starting with "row n | ", or an empty vector when there is
// none.
std::vector<std::string> LastRow(const std::vector<std::string>& out, int n) {
    const std::string prefix = "row " + std::to_string(n) + " | ";
    std::vector<std::string> last;
    for (const std::string& l : out)
        if (l.rfind(prefix, 0) == 0)
            last = Split(l, " | ");
    return last;
}

// Collects the sixth field of each row's last line for n = 1, 2, and so on, stopping at the first
// row that is missing or does not have exactly six fields.
std::vector<std::string> FinalStatuses(const std::vector<std::string>& out) {
    std::vector<std::string> statuses;
    for (int n = 1;; ++n) {
        const std::vector<std::string> row = LastRow(out, n);
        if (row.size() != 6)
            return statuses;
        statuses.push_back(row[5]);
    }
}

// Sets the variable for this object's lifetime, and the destructor removes it.
WorkerFault::WorkerFault(const std::string& fault) {
    ::setenv("KD_WORKER_FAULT_INJECT", fault.c_str(), 1);
}

WorkerFault::~WorkerFault() {
    ::unsetenv("KD_WORKER_FAULT_INJECT");
}

} // namespace clitest
