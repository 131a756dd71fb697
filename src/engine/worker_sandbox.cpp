#include "worker_sandbox.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

#if defined(__x86_64__)
constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t kArch = 0;
#endif

// GCC says so by macros, clang by features.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KD_SANITIZER_RUNTIME 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(KD_SANITIZER_RUNTIME)
// The sanitizer runtimes start their symbolizer and stop the threads for the leak check with
// these: the checked builds keep them.
constexpr bool kSanitizerRuntime = true;
#else
constexpr bool kSanitizerRuntime = false;
#endif

// Refused with EPERM rather than killing the process: a library that tries one of them (none that
// a conversion uses does) gets an error it can report instead of a crash.
std::vector<long> RefusedCalls() {
    std::vector<long> calls = {
        SYS_process_vm_readv,
        SYS_process_vm_writev,
        SYS_kexec_load,
        SYS_init_module,
        SYS_finit_module,
        SYS_delete_module,
        SYS_mount,
        SYS_umount2,
        SYS_pivot_root,
        SYS_chroot,
        SYS_swapon,
        SYS_swapoff,
        SYS_reboot,
        SYS_bpf,
        SYS_perf_event_open,
        SYS_userfaultfd,
        SYS_keyctl,
        SYS_add_key,
        SYS_request_key,
        SYS_setns,
        SYS_unshare,
        SYS_open_by_handle_at,
        SYS_name_to_handle_at,
        SYS_acct,
        SYS_kexec_file_load,
    };
#if defined(__x86_64__)
    calls.push_back(SYS_iopl);
    calls.push_back(SYS_ioperm);
#endif
    if (!kSanitizerRuntime) {
        calls.push_back(SYS_execve);
        calls.push_back(SYS_execveat);
        calls.push_back(SYS_ptrace);
    }
    return calls;
}

sock_filter Statement(uint16_t code, uint32_t k) {
    return sock_filter{code, 0, 0, k};
}

sock_filter Jump(uint16_t code, uint32_t k, uint8_t ifTrue, uint8_t ifFalse) {
    return sock_filter{code, ifTrue, ifFalse, k};
}

} // namespace

std::string ConfineWorkerProcess() {
    if (kArch == 0)
        return "no system call filter for this processor";
    const uint32_t refuse = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);
    std::vector<sock_filter> program;
    // System call numbers mean other calls under another ABI (32-bit calls on a 64-bit system):
    // those are refused as a whole, no conversion makes them.
    program.push_back(Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    program.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
    program.push_back(Statement(BPF_RET | BPF_K, refuse));
    program.push_back(Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
#if defined(__x86_64__)
    // The x32 numbering reaches the same calls under other numbers.
    program.push_back(Jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000U, 0, 1));
    program.push_back(Statement(BPF_RET | BPF_K, refuse));
#endif
    for (const long call : RefusedCalls()) {
        program.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call), 0, 1));
        program.push_back(Statement(BPF_RET | BPF_K, refuse));
    }
    program.push_back(Statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));

    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    // Every thread of the process, not only the calling one.
    if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) != 0)
        return std::string("system call filter not installed: ") + std::strerror(errno);
    return {};
}
