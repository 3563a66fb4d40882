#include "calllog/call_record.h"

#include <cstring>
#include <string_view>

namespace tarnwick {
namespace {

std::uint16_t Unsigned16(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t Unsigned32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

template <std::size_t Size>
void CopySlot(std::array<char, Size>& slot, const char* bytes) {
  std::memcpy(slot.data(), bytes, Size);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// H:MM or HH:MM, from 0:00 to 23:59.
bool IsTimeOfDay(std::string_view text) {
  const std::size_t colon = text.size() - 3;
  if ((text.size() != 4 && text.size() != 5) || text[colon] != ':') return false;
  int hours = 0;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!IsDigit(text[i])) return false;
    hours = hours * 10 + (text[i] - '0');
  }
  return hours < 24 && IsDigit(text[colon + 1]) && text[colon + 1] < '6' && IsDigit(text[colon + 2]);
}

bool HoldsControlByte(std::string_view text) {
  for (const char c : text) {
    if (IsControlByte(c)) return true;
  }
  return false;
}

}  // namespace

CallRecord DecodeCallRecord(std::span<const char, kCallRecordSize> record_bytes) {
  const char* bytes = record_bytes.data();
  CallRecord record;
  record.line = static_cast<std::int16_t>(Unsigned16(bytes + 0));
  CopySlot(record.name, bytes + 2);
  CopySlot(record.city, bytes + 38);
  record.baud = Unsigned16(bytes + 64);
  record.times = static_cast<std::int32_t>(Unsigned32(bytes + 66));
  CopySlot(record.logon, bytes + 70);
  CopySlot(record.logoff, bytes + 76);
  return record;
}

ListKind Classify(const CallRecord& record) {
  // Most calls are humans' with no colon at all: one scan settles those. A colon found
  // counts only when no NUL ends the name before it.
  const char* name = record.name.data();
  const void* colon = std::memchr(name, ':', kNameChars);
  if (colon == nullptr) return ListKind::Humans;
  const auto before = static_cast<std::size_t>(static_cast<const char*>(colon) - name);
  return std::memchr(name, '\0', before) == nullptr ? ListKind::Nodes : ListKind::Humans;
}

}  // namespace tarnwick

namespace tarnwick {

bool LooksLikeACall(const CallRecord& record) {
  return IsTimeOfDay(FieldText(record.logon, kTimeChars)) && IsTimeOfDay(FieldText(record.logoff, kTimeChars)) &&
         !HoldsControlByte(FieldText(record.name, kNameChars)) && !HoldsControlByte(FieldText(record.city, kCityChars));
}

}  // namespace tarnwick
