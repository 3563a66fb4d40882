#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace tarnwick {

/// One call as the BBS logs it: 86 bytes, integers little-endian, text fields
/// NUL-terminated in fixed-size slots.
inline constexpr std::size_t kCallRecordSize = 86;

struct CallRecord {
  std::int16_t line = 0;         // BBS line that took the call
  std::array<char, 36> name{};   // caller's name, or the address of a calling mail system
  std::array<char, 26> city{};   // caller's location
  std::uint16_t baud = 0;        // connection rate divided by 100
  std::int32_t times = 0;        // count shown under "Times"
  std::array<char, 6> logon{};   // log-on time as stored, typically HH:MM
  std::array<char, 6> logoff{};  // log-off time as stored
};

/// Which list a call belongs to.
enum class ListKind { Nodes, Humans };

/// Decodes one record's bytes, whatever the host's byte order.
CallRecord DecodeCallRecord(std::span<const char, kCallRecordSize> bytes);

/// Nodes when the name holds a colon (mail systems log their node address), else Humans.
ListKind Classify(const CallRecord& record);

/// Whether a record reads as a call this BBS logged: log-on and log-off are times of
/// day (H:MM or HH:MM), and neither the name nor the location holds a control byte.
/// Records of another kind of log, or of random bytes, seldom do.
bool LooksLikeACall(const CallRecord& record);

/// Whether a byte of a text from the log is a control byte (00h-1Fh, 7Fh): callers typed
/// those texts, and such a byte would reach the terminal of every caller who reads them.
constexpr bool IsControlByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

// Field widths of the text slots: always one less than the slot.
inline constexpr std::size_t kNameChars = 35;
inline constexpr std::size_t kCityChars = 25;
inline constexpr std::size_t kTimeChars = 5;

/// The bytes of a text slot up to its first NUL among the first `n`, or the first `n`
/// when none of them is NUL; the view points into the slot.
inline std::string_view FieldTextOf(const char* slot, std::size_t slot_size, std::size_t n) {
  if (n > slot_size) n = slot_size;
  const void* nul = std::memchr(slot, '\0', n);
  return {slot, nul == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(nul) - slot)};
}

template <std::size_t Size>
std::string_view FieldText(const std::array<char, Size>& slot, std::size_t n) {
  return FieldTextOf(slot.data(), Size, n);
}

}  // namespace tarnwick
