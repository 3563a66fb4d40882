// Call-log records made by hand, byte for byte as the BBS writes them, so that no test
// learns the layout of a record from the code that reads it.

#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarnwick::by_hand {

// A text slot of a record holding `bytes`, cut at the slot's end and NUL-filled after.
template <std::size_t N>
std::array<char, N> Slot(std::string_view bytes) {
  std::array<char, N> slot{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), N), slot.begin());
  return slot;
}

// A call as the BBS logs it.
struct LoggedCall {
  std::int16_t line;
  const char* name;
  const char* city;
  std::uint16_t baud;  // the rate divided by 100
  std::int32_t times;
  const char* logon;
  const char* logoff;
};

// The 86 bytes the BBS logs for a call: integers little-endian, texts NUL-filled to
// their slots, four unused bytes at the end.
inline std::string LogRecord(const LoggedCall& call) {
  std::string out;
  const auto put_text = [&out](const char* text, std::size_t slot) {
    std::string field(text);
    field.resize(slot, '\0');
    out += field;
  };
  const auto u16 = static_cast<std::uint16_t>(call.line);
  out += static_cast<char>(u16 & 0xff);
  out += static_cast<char>(u16 >> 8);
  put_text(call.name, 36);
  put_text(call.city, 26);
  out += static_cast<char>(call.baud & 0xff);
  out += static_cast<char>(call.baud >> 8);
  const auto u32 = static_cast<std::uint32_t>(call.times);
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((u32 >> shift) & 0xff);
  put_text(call.logon, 6);
  put_text(call.logoff, 6);
  out += std::string(4, '\0');
  return out;
}

// The record that starts at `offset` of `bytes`, as the decoder takes it.
inline std::span<const char, 86> RecordAt(const std::string& bytes, std::size_t offset = 0) {
  return std::span<const char, 86>(bytes.data() + offset, 86);
}

}  // namespace tarnwick::by_hand
