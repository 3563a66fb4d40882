#pragma once

#include <optional>
#include <string_view>

namespace tarnwick {

/// A line after line 2 of tarnwick.cfg read as a setting, `name = value`: spaces or
/// tabs may stand around the `=` and at the line's ends, and the name is of ASCII
/// letters. Both views point into the line.
struct SettingLine {
  std::string_view name;   // as written
  std::string_view value;  // without the spaces and tabs around it; may be empty
};

/// The line as a setting, or none when it is no `name = value` (a note, an empty line).
std::optional<SettingLine> ReadSettingLine(std::string_view line);

/// The settings there are, each by its name in lower case.
enum class Setting { kUnknown, kCalls, kHide };
struct NamedSetting {
  Setting setting;
  std::string_view name;
};
inline constexpr NamedSetting kSettings[] = {{Setting::kCalls, "calls"}, {Setting::kHide, "hide"}};

/// The setting a name of ReadSettingLine names, in any letter case.
Setting SettingNamed(std::string_view name);

}  // namespace tarnwick
