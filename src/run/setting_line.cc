#include "run/setting_line.h"

#include <algorithm>

namespace tarnwick {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool AsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool SameLetters(std::string_view name, std::string_view lower_case) {
  return name.size() == lower_case.size() &&
         std::equal(name.begin(), name.end(), lower_case.begin(),
                    [](char c, char lower) { return (c | 0x20) == lower; });
}

}  // namespace

std::optional<SettingLine> ReadSettingLine(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view name = Trimmed(line.substr(0, equals));
  if (name.empty() || !std::all_of(name.begin(), name.end(), AsciiLetter)) return std::nullopt;
  return SettingLine{name, Trimmed(line.substr(equals + 1))};
}

Setting SettingNamed(std::string_view name) {
  for (const NamedSetting& known : kSettings) {
    if (SameLetters(name, known.name)) return known.setting;
  }
  return Setting::kUnknown;
}

}  // namespace tarnwick
