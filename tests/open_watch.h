// Watches one file for opens, by anyone, with inotify: for tests that must see whether,
// or when, the built program opens a file.

#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace tarnwick {

class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(::inotify_add_watch(fd_, path.c_str(), IN_OPEN), 0) << path;
  }
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  /// The opens since the last look.
  int Opens() {
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_OPEN) != 0) ++opens;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return opens;
  }
  /// A hook for Invocation::while_running that does `act` once, as soon as the file has
  /// been opened.
  std::function<void()> OnceOpened(std::function<void()> act) {
    return [this, act = std::move(act)] {
      if (acted_ || Opens() == 0) return;
      act();
      acted_ = true;
    };
  }
  bool Acted() const { return acted_; }

 private:
  int fd_;
  bool acted_ = false;
};

}  // namespace tarnwick
