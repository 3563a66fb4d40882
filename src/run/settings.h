#pragma once

#include <string>
#include <string_view>

#include "base/run_settings.h"
#include "base/short_text.h"
#include "platform/platform.h"

namespace tarnwick {

/// `text` ending with `separator`, the system's directory separator (not always a
/// backslash): unchanged if it already does, else with it appended.
std::string WithBackslash(std::string_view text, char separator);

/// The first two lines of tarnwick.cfg, fed to it block by block. A line ends at CR LF,
/// a lone CR or a lone LF; Ctrl-Z ends the line and the text. Line 1 keeps its first
/// 255 bytes, line 2 is kept whole up to kMaxLine2 bytes: no directory name is longer,
/// and a file of any size is read in bounded memory.
class ConfigLines {
 public:
  static constexpr std::size_t kMaxLine2 = 4096;

  /// Takes the next bytes of the file; false once nothing more is wanted.
  bool Feed(std::string_view bytes);
  const ShortText& Line1() const { return line1_; }
  const std::string& Line2() const { return line2_; }
  /// Whether line 2 is longer than kMaxLine2; Line2() then holds its start.
  bool Line2TooLong() const { return line2_too_long_; }

 private:
  ShortText line1_;
  std::string line2_;
  int line_ = 0;
  bool after_cr_ = false;
  bool line2_too_long_ = false;
  bool done_ = false;
};

/// Reads LORA and tarnwick.cfg; ends the run with MsgNoLora or MsgNoConfig when they
/// are missing or invalid (tarnwick.cfg not a regular file, line 2 empty or too long),
/// and with a run-time error when the file cannot be read.
RunSettings GatherSettings(Platform& platform);

}  // namespace tarnwick
