#pragma once

// Runs the built program as a sysop runs it, in a child process with a controlled
// environment, its console captured through pipes (or, on request, standard error on a
// terminal), and returns its exit status and what it printed.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

struct Invocation {
  std::optional<std::string> lora;  // LORA, not set when empty
  std::vector<std::string> arguments;
  std::vector<std::string> environment;  // further NAME=value entries
  std::string cwd;
  mode_t umask = 022;
  std::optional<rlim_t> file_size_limit;
  bool as_nobody = false;  // so that file permissions bind, as they do for a sysop
  bool error_on_terminal = false;  // standard error on a pseudo-terminal
};

struct Outcome {
  int status = -1;  // exit status; 128 + signal number when killed
  std::string out;
  std::string err;
};

inline constexpr uid_t kNobody = 65534;

inline Outcome RunTarnwick(const Invocation& how) {
  // Everything the child needs is made before fork: it only calls async-signal-safe functions.
  const std::string exe = TARNWICK_EXE;
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
  if (how.lora) env.push_back("LORA=" + *how.lora);
  env.insert(env.end(), how.environment.begin(), how.environment.end());
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {exe};
  args.insert(args.end(), how.arguments.begin(), how.arguments.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string cwd = how.cwd;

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
      return {};
    }
    ::fcntl(err_pipe[0], F_SETFD, FD_CLOEXEC);
  } else if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << errno;
    return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(out_pipe[1], 1) < 0 || ::dup2(err_pipe[1], 2) < 0) {
      ::_exit(126);
    }
    bool ok = cwd.empty() || ::chdir(cwd.c_str()) == 0;
    ::umask(how.umask);
    if (how.file_size_limit) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{*how.file_size_limit, *how.file_size_limit};
      ok = ok && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    if (how.as_nobody) {
      ok = ok && ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
    }
    if (ok) ::execve(exe.c_str(), argv.data(), envp.data());
    static const char kFailed[] = "exec failed";
    [[maybe_unused]] const ssize_t n = ::write(2, kFailed, sizeof kFailed - 1);
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  Outcome outcome;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&outcome.out, &outcome.err};
  int open_count = 2;
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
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
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wait_status)) {
    outcome.status = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    outcome.status = 128 + WTERMSIG(wait_status);
  }
  return outcome;
}

}  // namespace tarnwick
