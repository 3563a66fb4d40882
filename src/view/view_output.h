#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tarnwick {

/// What the viewer writes, gathered and written out in pieces of about kPieceBytes, so
/// that output of any length is never held. The first write that fails is kept; what
/// follows it is dropped, and the caller stops and reports it.
class ViewOutput {
 public:
  /// Writes all the bytes, or returns the error (0 on success).
  using Writer = std::function<int(std::string_view)>;
  static constexpr std::size_t kPieceBytes = 64 * 1024;

  explicit ViewOutput(Writer write) : write_(std::move(write)) {}

  /// Where bytes are added; call Added() after adding.
  std::string& Buffer() { return buffer_; }
  void Added() {
    if (buffer_.size() >= kPieceBytes) Flush();
  }
  void Add(std::string_view bytes) {
    buffer_ += bytes;
    Added();
  }
  /// Writes out what is gathered; returns Error().
  int Flush();
  /// The error of the first write that failed, 0 while none has.
  int Error() const { return error_; }

 private:
  Writer write_;
  std::string buffer_;
  int error_ = 0;
};

}  // namespace tarnwick
