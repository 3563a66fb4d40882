#include "calllog/listed_calls.h"

#include <algorithm>
#include <string_view>

namespace tarnwick {
namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

}  // namespace

bool HiddenCall(const CallRecord& record, const ListedCalls& listed) {
  const std::string_view name = FieldText(record.name, kNameChars);
  return std::any_of(listed.hidden.begin(), listed.hidden.end(),
                     [name](const std::string& hidden) { return SameName(name, hidden); });
}

bool ListedIn(const CallRecord& record, ListKind list, const ListedCalls& listed) {
  return Classify(record) == list && !HiddenCall(record, listed);
}

}  // namespace tarnwick
