#pragma once

#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

#include "base/own_cause.h"

namespace tarnwick {

/// What a call to the operating system gave back: success, an error number of the
/// system, or one of the program's own causes, told apart by their kind and not by the
/// number alone; and, where one call does several things, the name of the one that
/// failed. A result dropped unread fails the build: a failure is handled, passed on, or
/// ignored by name.
class [[nodiscard]] Status {
 public:
  enum class Kind { Success, SystemError, OwnCause };

  constexpr Status() = default;
  /// An error number of the system (0: success). A negative number is one of the own
  /// causes, carried in an int where it came from one.
  constexpr Status(int number)  // NOLINT: implicit, as the numbers are returned
      : kind_(number == 0 ? Kind::Success : (IsOwnCause(number) ? Kind::OwnCause : Kind::SystemError)),
        number_(number) {}
  constexpr Status(OwnCause cause) : kind_(Kind::OwnCause), number_(cause) {}  // NOLINT
  /// The same failure, with the name of the operation that failed (a name that outlives
  /// the status, as a literal does).
  constexpr Status At(std::string_view operation) const {
    Status named = *this;
    named.operation_ = operation;
    return named;
  }

  constexpr Kind kind() const { return kind_; }
  constexpr bool Failed() const { return kind_ != Kind::Success; }
  /// The system's error number; 0 when the failure is none of the system's.
  constexpr int SystemNumber() const { return kind_ == Kind::SystemError ? number_ : 0; }
  /// The own cause, when it is one.
  constexpr bool IsOwn() const { return kind_ == Kind::OwnCause; }
  constexpr OwnCause Cause() const { return static_cast<OwnCause>(number_); }
  /// The operation that failed, empty where the call does only one.
  constexpr std::string_view Operation() const { return operation_; }
  /// The failure as the program's errors are numbered elsewhere: the system's number, or
  /// the own cause's (negative); 0 on success.
  constexpr operator int() const { return number_; }  // NOLINT: implicit, for `if (int error = ...)`
  /// Lets go of a failure that nothing better can be done about (a message that could
  /// not be written to a console already failing); says so where it is done.
  constexpr void Ignore() const {}

  friend std::ostream& operator<<(std::ostream& os, const Status& status) {
    os << status.number_;
    if (!status.operation_.empty()) os << " at " << status.operation_;
    return os;
  }

 private:
  Kind kind_ = Kind::Success;
  int number_ = 0;
  std::string_view operation_;
};

/// What a call that gives something back gave: the value, or the Status of its failure;
/// dropped unread, it fails the build as a Status does.
template <typename T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : value_(std::move(value)) {}  // NOLINT: implicit, as values are returned
  /// A failure, which a caller never builds from a success.
  Expected(Status failure) : failure_(failure) {}  // NOLINT
  Expected(OwnCause cause) : failure_(cause) {}  // NOLINT

  bool Failed() const { return !value_.has_value(); }
  /// Success when there is a value.
  const Status& Failure() const { return failure_; }
  /// The value; only when there is one.
  const T& operator*() const { return *value_; }
  T& operator*() { return *value_; }
  const T* operator->() const { return &*value_; }
  T* operator->() { return &*value_; }

 private:
  std::optional<T> value_;
  Status failure_;
};

}  // namespace tarnwick
