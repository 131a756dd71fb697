#pragma once

// Runs kaleondat-cli as a child process with a deadline: a hang is a failure of its own, never a
// test that waits forever.

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace clitest {

struct CliResult {
    int exitCode = -1;  // -1 when the program did not exit normally
    int termSignal = 0; // the signal that ended it, 0 when none
    bool timedOut = false;
    std::chrono::milliseconds elapsed{0};
    std::vector<std::string> out; // standard output, by line
    std::string err;

    // Standard output and standard error, for failure messages.
    std::string Dump() const;
};

// `onLine` sees every line of standard output as it arrives, with the child's pid. A `runAsUid`
// of 0 or more runs the program as that user (and group `runAsGid`), which needs root.
CliResult RunCli(const std::vector<std::string>& args,
                 std::chrono::seconds deadline = std::chrono::seconds(30),
                 const std::function<void(const std::string&, pid_t)>& onLine = {},
                 int runAsUid = -1, int runAsGid = -1);

// The test-only fault switch of the worker program ("KIND:N" or "KIND:N:TEXT", e.g. "hang:1"),
// set for the life of the object.
class WorkerFault {
public:
    explicit WorkerFault(const std::string& fault);
    ~WorkerFault();
    WorkerFault(const WorkerFault&) = delete;
    WorkerFault& operator=(const WorkerFault&) = delete;
};

// The unprivileged account a root test can run the program as.
constexpr int kNobody = 65534;

// `text` cut at every `sep`.
std::vector<std::string> Split(const std::string& text, const std::string& sep);

// "row N | source | ext | time | progress | status": the last line printed for row `n`, split
// into its six fields (empty when the row was never printed).
std::vector<std::string> LastRow(const std::vector<std::string>& out, int n);

// The rows printed, by row number: the last status of each.
std::vector<std::string> FinalStatuses(const std::vector<std::string>& out);

} // namespace clitest
