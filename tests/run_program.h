#pragma once

// Runs the built program as a sysop runs it, in a child process with a controlled
// environment, its console captured through pipes (or, on request, standard error on a
// terminal), and returns its exit status and what it printed. Every child has a
// deadline: one that hangs is killed and the test fails, instead of stalling CI. On
// request the child runs under a system-call filter that makes one kind of call fail,
// so that the real platform's own error paths are exercised.

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

/// The system calls a filter can make fail, each with every way the program could make it.
enum class FailingCall {
  Fsync,            // fsync, fdatasync
  Close,            // close of a descriptor above 3: the dynamic loader's own are left alone
  Rename,           // rename, renameat, renameat2
  CreateExclusive,  // open/openat with O_CREAT|O_EXCL: a temporary, never the lock file
  FileWrite,        // write, writev, pwrite64 to a descriptor other than 0-2
};

struct SyscallFault {
  FailingCall call;
  int error;  // the errno every such call returns, without reaching the kernel
};

struct Invocation {
  std::optional<std::string> lora;  // LORA, not set when empty
  std::vector<std::string> arguments;
  std::vector<std::string> environment;  // further NAME=value entries
  std::string cwd;
  mode_t umask = 022;
  std::optional<rlim_t> file_size_limit;
  bool as_nobody = false;  // so that file permissions bind, as they do for a sysop
  bool error_on_terminal = false;  // standard error on a pseudo-terminal
  std::optional<SyscallFault> fault;
  /// Past it the child is killed and the test fails.
  std::chrono::milliseconds deadline{std::chrono::seconds(30)};
  /// When set, `signal` is sent to the child once this first returns true while it runs;
  /// it is asked about every millisecond.
  std::function<bool()> signal_when;
  int signal = SIGTERM;
  /// When set, called every millisecond while the program runs.
  std::function<void()> while_running;
};

struct Outcome {
  int status = -1;  // exit status; 128 + signal number when killed
  std::string out;
  std::string err;
  bool timed_out = false;
  bool signal_sent = false;
};

inline constexpr uid_t kNobody = 65534;

/// What the child prints and its status when the filter cannot be installed here.
inline constexpr char kNoSeccomp[] = "seccomp unavailable";
inline constexpr int kNoSeccompStatus = 125;

/// Empty where a pseudo-terminal can be opened, else why not.
inline std::string PseudoTerminalUnavailable() {
  int controller = -1;
  int terminal = -1;
  if (::openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0) {
    return std::string("no pseudo-terminal can be opened here: ") + std::strerror(errno);
  }
  ::close(controller);
  ::close(terminal);
  return {};
}

/// Whether the child could not install its filter, so that a test skips instead of failing.
inline bool SeccompUnavailable(const Outcome& outcome) {
  return outcome.status == kNoSeccompStatus && outcome.err == kNoSeccomp;
}

namespace run_program_detail {

#if defined(__x86_64__)
inline constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
inline constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
inline constexpr std::uint32_t kAuditArch = 0;  // no filter: the tests that need one skip
#endif

constexpr std::uint32_t ArgLow(int index) {
  // The low half of a 64-bit argument, on the little-endian machines above.
  return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * static_cast<std::size_t>(index));
}

class FilterBuilder {
 public:
  explicit FilterBuilder(int error) : deny_(SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA)) {}

  void Statement(std::uint16_t code, std::uint32_t k) { program_.push_back(BPF_STMT(code, k)); }
  void Jump(std::uint16_t code, std::uint32_t k, std::uint8_t if_true, std::uint8_t if_false) {
    program_.push_back(BPF_JUMP(code, k, if_true, if_false));
  }
  void LoadNumber() { Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)); }

  // Each block starts by loading the call number, so that blocks can follow one another.
  void Deny(long nr) {
    LoadNumber();
    Jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 1);
    Statement(BPF_RET | BPF_K, deny_);
  }
  void DenyWithFlags(long nr, int arg, std::uint32_t flags) {
    LoadNumber();
    Jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 4);
    Statement(BPF_LD | BPF_W | BPF_ABS, ArgLow(arg));
    Statement(BPF_ALU | BPF_AND | BPF_K, flags);
    Jump(BPF_JMP | BPF_JEQ | BPF_K, flags, 0, 1);
    Statement(BPF_RET | BPF_K, deny_);
  }
  void DenyFromDescriptor(long nr, std::uint32_t lowest_fd) {
    LoadNumber();
    Jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 3);
    Statement(BPF_LD | BPF_W | BPF_ABS, ArgLow(0));
    Jump(BPF_JMP | BPF_JGE | BPF_K, lowest_fd, 0, 1);
    Statement(BPF_RET | BPF_K, deny_);
  }

  std::vector<sock_filter> Finish(FailingCall call) {
    std::vector<sock_filter> head;
    // Call numbers mean other calls under another architecture: such a call ends the child.
    head.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    head.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0));
    head.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
#if defined(__x86_64__)
    // The x32 calls share the architecture field and carry this bit in their number.
    head.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    head.push_back(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1));
    head.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
#endif
    switch (call) {
      case FailingCall::Fsync:
        Deny(SYS_fsync);
        Deny(SYS_fdatasync);
        break;
      case FailingCall::Close:
        // The loader opens and closes one library at a time on the lowest free descriptor,
        // 3, and gives up when that close fails; the program's files come after it.
        DenyFromDescriptor(SYS_close, 4);
        break;
      case FailingCall::Rename:
#ifdef SYS_rename
        Deny(SYS_rename);
#endif
        Deny(SYS_renameat);
        Deny(SYS_renameat2);
        break;
      case FailingCall::CreateExclusive:
#ifdef SYS_open
        DenyWithFlags(SYS_open, 1, O_CREAT | O_EXCL);
#endif
        DenyWithFlags(SYS_openat, 2, O_CREAT | O_EXCL);
        break;
      case FailingCall::FileWrite:
        DenyFromDescriptor(SYS_write, 3);
        DenyFromDescriptor(SYS_writev, 3);
        DenyFromDescriptor(SYS_pwrite64, 3);
        break;
    }
    Statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    head.insert(head.end(), program_.begin(), program_.end());
    return head;
  }

 private:
  std::uint32_t deny_;
  std::vector<sock_filter> program_;
};

}  // namespace run_program_detail

/// The words that start `program`: a cross-built one goes through the emulator that runs
/// the tests, which the host's kernel would not know how to start.
inline std::vector<std::string> ProgramCommand(const std::string& program) {
  std::vector<std::string> words = {
#ifdef TARNWICK_EMULATOR
      TARNWICK_EMULATOR
#endif
  };
  words.push_back(program);
  return words;
}

inline Outcome RunTarnwick(const Invocation& how) {
  // Everything the child needs is made before fork: it only calls async-signal-safe functions.
  std::vector<std::string> args = ProgramCommand(TARNWICK_EXE);
  const std::string exe = args.front();
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
  if (how.lora) env.push_back("LORA=" + *how.lora);
  env.insert(env.end(), how.environment.begin(), how.environment.end());
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  args.insert(args.end(), how.arguments.begin(), how.arguments.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string cwd = how.cwd;
  std::vector<sock_filter> filter;
  if (how.fault && run_program_detail::kAuditArch != 0) {
    filter = run_program_detail::FilterBuilder(how.fault->error).Finish(how.fault->call);
  }
  const sock_fprog filter_program{static_cast<unsigned short>(filter.size()), filter.data()};

  int out_pipe[2];
  int err_pipe[2];  // [0] read side, [1] the child's standard error
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << errno;
    return {};
  }
  if (how.error_on_terminal) {
    // Raw mode, so that the terminal passes the program's bytes through unchanged.
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&err_pipe[0], &err_pipe[1], nullptr, &raw, nullptr) != 0) {
      ADD_FAILURE() << "openpty: " << errno;
      ::close(out_pipe[0]);
      ::close(out_pipe[1]);
      return {};
    }
    ::fcntl(err_pipe[0], F_SETFD, FD_CLOEXEC);
  } else if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << errno;
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Nothing but the three standard streams reaches the program.
    const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(out_pipe[1], 1) < 0 || ::dup2(err_pipe[1], 2) < 0) {
      ::_exit(126);
    }
    // Nor does any descriptor this test process inherited (CTest passes some): the
    // program's own files then start at 3, as they do from a shell.
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
#endif
    {
      for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    }
    // Whatever this test process inherited, the program starts as from a plain shell:
    // it must set up its own signal handling.
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGXFSZ, SIGPIPE}) ::signal(signal_number, SIG_DFL);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    bool ok = cwd.empty() || ::chdir(cwd.c_str()) == 0;
    ::umask(how.umask);
    if (how.file_size_limit) {
      const rlimit limit{*how.file_size_limit, *how.file_size_limit};
      ok = ok && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    if (how.as_nobody) {
      ok = ok && ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
    }
    if (ok && how.fault) {
      // The last step before exec, so that only the program's own calls meet the filter.
      if (filter.empty() || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
          ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter_program) != 0) {
        [[maybe_unused]] const ssize_t n = ::write(2, kNoSeccomp, sizeof kNoSeccomp - 1);
        ::_exit(kNoSeccompStatus);
      }
    }
    if (ok) ::execve(exe.c_str(), argv.data(), envp.data());
    static const char kFailed[] = "exec failed";
    [[maybe_unused]] const ssize_t n = ::write(2, kFailed, sizeof kFailed - 1);
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << errno;
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return {};
  }

  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + how.deadline;
  Outcome outcome;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&outcome.out, &outcome.err};
  int open_count = 2;
  int wait_status = 0;
  bool reaped = false;
  while (!reaped) {
    const bool signal_pending = how.signal_when && !outcome.signal_sent;
    const bool watching = signal_pending || how.while_running;
    if (how.while_running) how.while_running();
    if (signal_pending && how.signal_when()) {
      ::kill(pid, how.signal);
      outcome.signal_sent = true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 && !outcome.timed_out) {
      ::kill(pid, SIGKILL);
      outcome.timed_out = true;
      ADD_FAILURE() << "the program was still running after " << how.deadline.count() << " ms: killed";
    }
    int wait_ms = outcome.timed_out ? 10 : static_cast<int>(std::max<long long>(left.count(), 1));
    if ((watching || open_count == 0) && wait_ms > 1) wait_ms = 1;
    if (open_count == 0) {
      // Both streams are closed; the child may still be running.
      const pid_t done = ::waitpid(pid, &wait_status, WNOHANG);
      if (done == pid || (done < 0 && errno != EINTR)) {
        reaped = done == pid;
        break;
      }
      ::poll(nullptr, 0, wait_ms);
      continue;
    }
    const int ready = ::poll(fds, 2, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "poll: " << errno;
      ::kill(pid, SIGKILL);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // A terminal reports the end of its last writer as EIO.
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  while (!reaped && ::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wait_status)) {
    outcome.status = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    outcome.status = 128 + WTERMSIG(wait_status);
  }
  return outcome;
}

}  // namespace tarnwick
