#include "platform/entry_name.h"

#include <algorithm>

namespace tarnwick {
namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The first entry in byte order that matches `name` but for the case of ASCII letters.
const std::string* FirstCaseMatch(const std::vector<std::string>& entries, std::string_view name) {
  const std::string* best = nullptr;
  for (const std::string& entry : entries) {
    if (SameNameIgnoringCase(entry, name) && (best == nullptr || entry < *best)) best = &entry;
  }
  return best;
}

}  // namespace

bool EndsWithSeparatorCharacter(std::string_view text, char separator, const LeadBytes& lead_bytes) {
  std::size_t last = text.size();  // where the last character starts
  for (std::size_t at = 0; at < text.size(); ++at) {
    last = at;
    if (lead_bytes[static_cast<unsigned char>(text[at])] && at + 1 < text.size()) ++at;
  }
  return last + 1 == text.size() && text[last] == separator;
}

bool HoldsSeparatorCharacter(std::string_view text, std::string_view separators, const LeadBytes& lead_bytes) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (lead_bytes[static_cast<unsigned char>(text[at])] && at + 1 < text.size()) {
      ++at;
    } else if (separators.find(text[at]) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

std::string_view CharactersWithin(std::string_view text, std::size_t most, const LeadBytes& lead_bytes) {
  std::size_t end = 0;  // where the last whole character within `most` ends
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t next = lead_bytes[static_cast<unsigned char>(text[at])] && at + 1 < text.size() ? at + 2 : at + 1;
    if (next > most) break;
    at = next;
    end = at;
  }
  const auto continues_utf8 = [&](std::size_t at) {
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80;
  };
  if (lead_bytes.none()) {
    while (end > 0 && continues_utf8(end)) --end;
  }
  return text.substr(0, end);
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

std::string LocateName(DirectoryHandle& directory, std::string_view name) {
  if (directory.EntryExists(name)) return std::string(name);
  const std::vector<std::string> entries = directory.ListNames();
  const std::string* best = FirstCaseMatch(entries, name);
  return best == nullptr ? std::string(name) : *best;
}

}  // namespace tarnwick
