#pragma once

// Runs the built program as a sysop runs it, in a child process with a controlled
// environment, its console captured through pipes (or, on request, standard error on a
// terminal), and returns its exit status and what it printed. Every child has a
// deadline: one that hangs is killed and the test fails, instead of stalling CI. On
// request the child runs under a system-call filter that makes one kind of call fail,
// so that the real platform's own error paths are exercised.

#include <linux/filter.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <csignal>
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
  Flock,            // flock
  CreateShared,     // open/openat with O_CREAT for writing but without O_EXCL
  SetAttributes,    // chmod, chown and setxattr in all their forms
  SetUser,          // setuid, setreuid, setresuid: a user id the kernel will not give
};

struct SyscallFault {
  FailingCall call;
  int error;  // the errno every such call returns, without reaching the kernel
  /// For Fsync and Flock: only the calls on this descriptor, when not negative.
  int descriptor = -1;
};

/// Makes `fault` hold for the rest of this process and whatever it executes, for a child
/// that exercises the real platform itself; false where no filter can be installed.
bool InstallSyscallFilter(const SyscallFault& fault);

struct Invocation {
  /// The program started, a host program; the tarnwick of this build (through the
  /// emulator, when cross-built) when empty.
  std::string program;
  std::optional<std::string> lora;  // LORA, not set when empty
  std::vector<std::string> arguments;
  std::vector<std::string> environment;  // further NAME=value entries
  std::string cwd;
  mode_t umask = 022;
  std::optional<rlim_t> file_size_limit;
  bool as_nobody = false;  // so that file permissions bind, as they do for a sysop
  /// The supplementary groups of a run as nobody; of a run as the test's own user (root,
  /// from its crontab, say) where not empty.
  std::vector<gid_t> groups;
  bool error_on_terminal = false;  // standard error on a pseudo-terminal
  /// Signals the program starts with ignored, as nohup leaves SIGHUP; all others have
  /// their default action.
  std::vector<int> ignored_signals;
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

/// Empty where nobody can start the built program (`program`, or this build's
/// tarnwick), else why not: it may sit in a directory only root may enter, and under an
/// emulator nobody must be able to read it, not merely to start the emulator.
std::string NobodyCannotRun(const std::string& program = "");

/// Empty where a pseudo-terminal can be opened, else why not.
std::string PseudoTerminalUnavailable();

/// Whether the child could not install its filter, so that a test skips instead of failing.
inline bool SeccompUnavailable(const Outcome& outcome) {
  return outcome.status == kNoSeccompStatus && outcome.err == kNoSeccomp;
}

/// One run of a program in three steps: Start forks a child that sets itself up with
/// async-signal-safe calls only and executes the program; OnPipeReady takes what it
/// printed on one stream; Finish reaps it into the outcome. RunTarnwick drives them.
class Subprocess {
 public:
  /// Makes everything the child needs, so that it need not allocate after fork.
  explicit Subprocess(const Invocation& how);
  /// A child still running is killed and reaped.
  ~Subprocess();
  Subprocess(const Subprocess&) = delete;
  Subprocess& operator=(const Subprocess&) = delete;

  /// False, with the test failed, when the child could not be started.
  bool Start();
  /// Reads what is waiting on stream `index` (0 standard output, 1 standard error);
  /// closes it at its end.
  void OnPipeReady(int index);
  /// Polls the streams, sends the signal and calls `while_running` as asked, and kills
  /// the child past its deadline, until both streams are closed and it has ended.
  void Pump();
  /// Reaps the child, waiting for it if need be.
  Outcome Finish();

 private:
  [[noreturn]] void SetUpChildAndExecute();
  bool Exited();
  void Kill(int signal);

  const Invocation& how_;
  std::vector<std::string> args_, env_;
  std::vector<char*> argv_, envp_;
  std::vector<sock_filter> filter_;
  sock_fprog filter_program_{};
  int null_fd_ = -1;
  int child_out_ = -1, child_err_ = -1;  // the child's ends of its streams
  pollfd streams_[2] = {{-1, POLLIN, 0}, {-1, POLLIN, 0}};
  pid_t pid_ = -1;
  bool reaped_ = false;
  Outcome outcome_;
};

/// The words that start `program`: a cross-built one goes through the emulator that runs
/// the tests, which the host's kernel would not know how to start.
std::vector<std::string> ProgramCommand(const std::string& program);

/// Runs `command` (a program and its arguments) with standard output a pipe whose reader
/// is gone, as `tarnwick --help | true` leaves it once `true` has ended, and SIGPIPE at
/// its default action; returns its status and what it wrote on standard error.
Outcome RunIntoAClosedPipe(const std::vector<std::string>& command);

/// Runs the program as `how` says and returns how it ended.
Outcome RunTarnwick(const Invocation& how);

}  // namespace tarnwick
