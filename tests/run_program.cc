#include "run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/seccomp.h>
#include <pty.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tarnwick {
namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kAuditArch = 0;  // no filter: the tests that need one skip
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
  void DenyWithFlags(long nr, int arg, std::uint32_t flags) { DenyWithMaskedFlags(nr, arg, flags, flags); }
  // The call when its flags argument, masked by `mask`, equals `value`.
  void DenyWithMaskedFlags(long nr, int arg, std::uint32_t mask, std::uint32_t value) {
    LoadNumber();
    Jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 4);
    Statement(BPF_LD | BPF_W | BPF_ABS, ArgLow(arg));
    Statement(BPF_ALU | BPF_AND | BPF_K, mask);
    Jump(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1);
    Statement(BPF_RET | BPF_K, deny_);
  }
  // The call when its descriptor compares with `fd` as `comparison` (BPF_JGE, BPF_JEQ) says.
  void DenyByDescriptor(long nr, std::uint16_t comparison, std::uint32_t fd) {
    LoadNumber();
    Jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 3);
    Statement(BPF_LD | BPF_W | BPF_ABS, ArgLow(0));
    Jump(static_cast<std::uint16_t>(BPF_JMP | comparison | BPF_K), fd, 0, 1);
    Statement(BPF_RET | BPF_K, deny_);
  }
  void DenyFromDescriptor(long nr, std::uint32_t lowest_fd) { DenyByDescriptor(nr, BPF_JGE, lowest_fd); }

  // A call on any descriptor, or on `fd` alone when it is not negative.
  void DenyOn(long nr, int fd) {
    if (fd < 0) {
      Deny(nr);
    } else {
      DenyByDescriptor(nr, BPF_JEQ, static_cast<std::uint32_t>(fd));
    }
  }

  std::vector<sock_filter> Finish(const SyscallFault& fault) {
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
    switch (fault.call) {
      case FailingCall::Fsync:
        DenyOn(SYS_fsync, fault.descriptor);
        DenyOn(SYS_fdatasync, fault.descriptor);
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
      case FailingCall::CreateShared:
        for (const std::uint32_t access : {std::uint32_t{O_WRONLY}, std::uint32_t{O_RDWR}}) {
          constexpr std::uint32_t kMask = O_CREAT | O_EXCL | O_ACCMODE;
#ifdef SYS_open
          DenyWithMaskedFlags(SYS_open, 1, kMask, O_CREAT | access);
#endif
          DenyWithMaskedFlags(SYS_openat, 2, kMask, O_CREAT | access);
        }
        break;
      case FailingCall::Flock:
        DenyOn(SYS_flock, fault.descriptor);
        break;
      case FailingCall::SetAttributes:
#ifdef SYS_chmod
        Deny(SYS_chmod);
        Deny(SYS_chown);
        Deny(SYS_lchown);
#endif
        for (const long nr : {SYS_fchmod, SYS_fchmodat, SYS_fchown, SYS_fchownat, SYS_setxattr, SYS_lsetxattr,
                              SYS_fsetxattr}) {
          Deny(nr);
        }
        break;
      case FailingCall::SetUser:
        for (const long nr : {SYS_setuid, SYS_setreuid, SYS_setresuid}) Deny(nr);
#ifdef SYS_setuid32
        for (const long nr : {SYS_setuid32, SYS_setreuid32, SYS_setresuid32}) Deny(nr);
#endif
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

void CloseDescriptor(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

// For the child, between fork and exec: async-signal-safe calls only.
[[noreturn]] void WriteAndExit(const char* text, std::size_t size, int status) {
  [[maybe_unused]] const ssize_t n = ::write(2, text, size);
  ::_exit(status);
}

}  // namespace

bool InstallSyscallFilter(const SyscallFault& fault) {
  if (kAuditArch == 0) return false;
  std::vector<sock_filter> filter = FilterBuilder(fault.error).Finish(fault);
  const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

std::string NobodyCannotRun(const std::string& program) {
  const std::string path = program.empty() ? TARNWICK_EXE : program;
  const pid_t child = ::fork();
  if (child == 0) {
    const bool nobody = ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
    ::_exit(!nobody ? 2 : ::access(path.c_str(), R_OK | X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "no child as nobody here";
  switch (WEXITSTATUS(status)) {
    case 0: return {};
    case 1: return "nobody cannot reach " + path + " from here (a directory only root may enter?)";
    default: return "this process cannot become nobody";
  }
}

std::string PseudoTerminalUnavailable() {
  int controller = -1;
  int terminal = -1;
  if (::openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0) {
    return std::string("no pseudo-terminal can be opened here: ") + std::strerror(errno);
  }
  ::close(controller);
  ::close(terminal);
  return {};
}

std::vector<std::string> ProgramCommand(const std::string& program) {
  std::vector<std::string> words = {
#ifdef TARNWICK_EMULATOR
      TARNWICK_EMULATOR
#endif
  };
  words.push_back(program);
  return words;
}

Subprocess::Subprocess(const Invocation& how) : how_(how) {
  args_ = how.program.empty() ? ProgramCommand(TARNWICK_EXE) : std::vector<std::string>{how.program};
  args_.insert(args_.end(), how.arguments.begin(), how.arguments.end());
  for (std::string& arg : args_) argv_.push_back(arg.data());
  argv_.push_back(nullptr);
  env_ = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
  if (how.lora) env_.push_back("LORA=" + *how.lora);
  env_.insert(env_.end(), how.environment.begin(), how.environment.end());
  for (std::string& entry : env_) envp_.push_back(entry.data());
  envp_.push_back(nullptr);
  if (how.fault && kAuditArch != 0) filter_ = FilterBuilder(how.fault->error).Finish(*how.fault);
  filter_program_ = {static_cast<unsigned short>(filter_.size()), filter_.data()};
}

Subprocess::~Subprocess() {
  for (pollfd& stream : streams_) CloseDescriptor(&stream.fd);
  CloseDescriptor(&child_out_);
  CloseDescriptor(&child_err_);
  CloseDescriptor(&null_fd_);
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

bool Subprocess::Start() {
  null_fd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  int out_pipe[2];
  if (null_fd_ < 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "/dev/null or pipe: " << errno;
    return false;
  }
  streams_[0].fd = out_pipe[0];
  child_out_ = out_pipe[1];
  int err_pipe[2];  // [0] read side, [1] the child's standard error
  if (how_.error_on_terminal) {
    // Raw mode, so that the terminal passes the program's bytes through unchanged.
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&err_pipe[0], &err_pipe[1], nullptr, &raw, nullptr) != 0) {
      ADD_FAILURE() << "openpty: " << errno;
      return false;
    }
    ::fcntl(err_pipe[0], F_SETFD, FD_CLOEXEC);
  } else if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << errno;
    return false;
  }
  streams_[1].fd = err_pipe[0];
  child_err_ = err_pipe[1];
  pid_ = ::fork();
  if (pid_ == 0) SetUpChildAndExecute();
  CloseDescriptor(&child_out_);
  CloseDescriptor(&child_err_);
  CloseDescriptor(&null_fd_);
  if (pid_ < 0) {
    ADD_FAILURE() << "fork: " << errno;
    return false;
  }
  return true;
}

void Subprocess::SetUpChildAndExecute() {
  // Nothing but the three standard streams reaches the program.
  if (::dup2(null_fd_, 0) < 0 || ::dup2(child_out_, 1) < 0 || ::dup2(child_err_, 2) < 0) ::_exit(126);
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
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = SIG_DFL;
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGXFSZ, SIGPIPE}) ::sigaction(signal_number, &action, nullptr);
  action.sa_handler = SIG_IGN;
  for (const int signal_number : how_.ignored_signals) ::sigaction(signal_number, &action, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  bool ok = how_.cwd.empty() || ::chdir(how_.cwd.c_str()) == 0;
  ::umask(how_.umask);
  if (how_.file_size_limit) {
    const rlimit limit{*how_.file_size_limit, *how_.file_size_limit};
    ok = ok && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  if (how_.as_nobody) {
    ok = ok && ::setgroups(how_.groups.size(), how_.groups.data()) == 0 && ::setgid(kNobody) == 0 &&
         ::setuid(kNobody) == 0;
  } else if (!how_.groups.empty()) {
    ok = ok && ::setgroups(how_.groups.size(), how_.groups.data()) == 0;
  }
  if (ok && how_.fault) {
    // The last step before exec, so that only the program's own calls meet the filter.
    if (filter_.empty() || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter_program_) != 0) {
      WriteAndExit(kNoSeccomp, sizeof kNoSeccomp - 1, kNoSeccompStatus);
    }
  }
  if (ok) ::execve(argv_[0], argv_.data(), envp_.data());
  static const char kFailed[] = "exec failed";
  WriteAndExit(kFailed, sizeof kFailed - 1, 127);
}

void Subprocess::OnPipeReady(int index) {
  pollfd& stream = streams_[index];
  char buffer[4096];
  const ssize_t n = ::read(stream.fd, buffer, sizeof buffer);
  if (n > 0) {
    (index == 0 ? outcome_.out : outcome_.err).append(buffer, static_cast<std::size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    // A terminal reports the end of its last writer as EIO.
    CloseDescriptor(&stream.fd);
  }
}

// Whether the child has ended, leaving it to be reaped by Finish.
bool Subprocess::Exited() {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno != EINTR;
  return info.si_pid == pid_;
}

void Subprocess::Kill(int signal) { ::kill(pid_, signal); }

void Subprocess::Pump() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + how_.deadline;
  for (;;) {
    const bool signal_pending = how_.signal_when && !outcome_.signal_sent;
    const bool watching = signal_pending || how_.while_running;
    if (how_.while_running) how_.while_running();
    if (signal_pending && how_.signal_when()) {
      Kill(how_.signal);
      outcome_.signal_sent = true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 && !outcome_.timed_out) {
      Kill(SIGKILL);
      outcome_.timed_out = true;
      ADD_FAILURE() << "the program was still running after " << how_.deadline.count() << " ms: killed";
    }
    int wait_ms = outcome_.timed_out ? 10 : static_cast<int>(std::max<long long>(left.count(), 1));
    const bool open = streams_[0].fd >= 0 || streams_[1].fd >= 0;
    if ((watching || !open) && wait_ms > 1) wait_ms = 1;
    if (!open) {
      // Both streams are closed; the child may still be running.
      if (Exited()) return;
      ::poll(nullptr, 0, wait_ms);
      continue;
    }
    // poll passes over a closed stream's negative descriptor.
    pollfd ready[2] = {streams_[0], streams_[1]};
    if (::poll(ready, 2, wait_ms) < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "poll: " << errno;
      Kill(SIGKILL);
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (streams_[i].fd >= 0 && ready[i].revents != 0) OnPipeReady(i);
    }
  }
}

Outcome Subprocess::Finish() {
  for (pollfd& stream : streams_) CloseDescriptor(&stream.fd);
  int wait_status = 0;
  pid_t done = -1;
  while ((done = ::waitpid(pid_, &wait_status, 0)) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  if (done != pid_) {
    ADD_FAILURE() << "waitpid: " << errno;
  } else if (WIFEXITED(wait_status)) {
    outcome_.status = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    outcome_.status = 128 + WTERMSIG(wait_status);
  }
  return outcome_;
}

Outcome RunIntoAClosedPipe(const std::vector<std::string>& command) {
  std::vector<std::string> words = command;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int output[2];
  int error[2];
  if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(error, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << errno;
    return {};
  }
  // Nobody reads what the program writes: the reader is gone before it starts.
  ::close(output[0]);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::dup2(output[1], 1) < 0 || ::dup2(error[1], 2) < 0) ::_exit(126);
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(output[1]);
  ::close(error[1]);
  Outcome outcome;
  char buffer[4096];
  for (ssize_t n; (n = ::read(error[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) outcome.err.append(buffer, static_cast<std::size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  ::close(error[0]);
  int wait_status = 0;
  while (::waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wait_status)) outcome.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) outcome.status = 128 + WTERMSIG(wait_status);
  return outcome;
}

Outcome RunTarnwick(const Invocation& how) {
  Subprocess child(how);
  if (!child.Start()) return {};
  child.Pump();
  return child.Finish();
}

}  // namespace tarnwick
