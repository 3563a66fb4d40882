#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string_view>

namespace tarnwick {

/// A byte string of at most 255 bytes, kept without any character-set conversion
/// (code page 437). Joining keeps only the first 255 bytes of the result, so storing
/// never fails. The bytes live inline: building one costs no heap allocation.
class ShortText {
 public:
  static constexpr std::size_t kCapacity = 255;

  ShortText() = default;
  explicit ShortText(std::string_view bytes) { Append(bytes); }
  explicit ShortText(const char* bytes) : ShortText(std::string_view(bytes)) {}
  ShortText(const ShortText& other) { Append(other.View()); }
  ShortText& operator=(const ShortText& other) {
    if (this == &other) return *this;
    size_ = 0;
    return Append(other.View());
  }

  /// Appends what still fits; the rest is dropped.
  ShortText& Append(std::string_view bytes) {
    const std::size_t n = std::min(bytes.size(), kCapacity - size_);
    if (n != 0) std::memcpy(data_ + size_, bytes.data(), n);
    size_ = static_cast<unsigned char>(size_ + n);
    return *this;
  }
  ShortText& AppendFill(std::size_t count, char fill) {
    const std::size_t n = std::min(count, kCapacity - size_);
    std::memset(data_ + size_, fill, n);
    size_ = static_cast<unsigned char>(size_ + n);
    return *this;
  }

  std::string_view View() const { return {data_, size_}; }
  std::size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  char* MutableData() { return data_; }

  friend bool operator==(const ShortText& a, const ShortText& b) { return a.View() == b.View(); }
  friend ShortText operator+(ShortText a, std::string_view b) { return a.Append(b); }
  friend std::ostream& operator<<(std::ostream& os, const ShortText& t) { return os << t.View(); }

 private:
  char data_[kCapacity];
  unsigned char size_ = 0;
};

}  // namespace tarnwick
