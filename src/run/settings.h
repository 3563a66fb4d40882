#pragma once

#include <string>
#include <string_view>

#include "base/run_settings.h"
#include "base/short_text.h"
#include "platform/platform.h"
#include "base/utf8_to_code_page_437.h"
#include "run/line_reader.h"

namespace tarnwick {

/// `text` ending with the system's directory separator (not always a backslash):
/// unchanged if its last character already is one, else with one appended.
std::string WithBackslash(std::string_view text, Process& platform);

/// The lines of tarnwick.cfg, fed to it block by block: line 1 names the board, line 2
/// the bulletin directory, and each later line may be a setting (`calls = 20`,
/// `hide = Sysop`); any other line is ignored. Lines are cut as LineReader cuts them.
/// Line 1 keeps its first 255 bytes, line 2 is kept whole up to kMaxLine2 bytes: no
/// directory name is longer. Settings are read from the first kMaxSettingsText bytes
/// after line 2, each line from its first kMaxSettingLine, so that a file of any size
/// is read in bounded memory and time. Editors of today may start the file with a
/// byte-order mark: a UTF-8 one is skipped, a UTF-16 one (either byte order) makes the
/// file no text of single bytes, and reading stops there; so do its first two
/// characters of UTF-16 without a mark.
class ConfigLines {
 public:
  static constexpr std::size_t kMaxLine2 = 4096;
  static constexpr std::size_t kMaxSettingsText = 65536;
  static constexpr std::size_t kMaxSettingLine = 256;
  static constexpr std::size_t kMaxNewestCalls = 9999;
  static constexpr std::size_t kMaxHiddenNames = 32;

  /// Takes the next bytes of the file; false once nothing more is wanted.
  bool Feed(std::string_view bytes);
  /// Says that the file has ended: a last line without a line end is taken too.
  void Finish();
  /// Line 1 as read (after a UTF-8 byte-order mark), and as the bulletins show it.
  const ShortText& Line1() const { return line1_; }
  ShortText BoardNameText() const { return name_.Text(); }
  /// How many characters of it stand for one that code page 437 lacks.
  std::size_t BoardNameReplaced() const { return name_.Replaced(); }
  const std::string& Line2() const { return line2_; }
  /// Whether line 2 is longer than kMaxLine2; Line2() then holds its start.
  bool Line2TooLong() const { return line2_too_long_; }
  /// Whether the file starts with a UTF-16 byte-order mark, or as UTF-16 text without one.
  bool Utf16() const { return utf16_; }
  /// Whether line 2 can name the bulletin directory: there, not empty, not too long,
  /// without a NUL byte (which no file name holds), in a file of single-byte text.
  bool Valid() const { return Fault() == 0; }
  /// What keeps the file from giving the settings, once it was fed whole: one of the
  /// program's own causes (kCauseConfigUtf16, kCauseNoLine2, kCauseBadCalls, ...), 0
  /// when nothing does. A wrong setting is the first of its lines, FaultLine().
  int Fault() const;
  /// The line of the wrong setting; 0 when the fault is none or the whole file's.
  int FaultLine() const { return Fault() == setting_fault_ ? setting_fault_line_ : 0; }
  /// Which calls the bulletins list, and where the lines that say so stand.
  const ListedCalls& Listed() const { return listed_; }
  const SettingLines& Lines() const { return setting_lines_; }

 private:
  // What each line means: the text of a line, piece by piece, and its end.
  void TakeText(std::string_view text);
  void TakeName(std::string_view text);
  void TakeDirectory(std::string_view text);
  void TakeSettingText(std::string_view text);
  void EndLine();
  // A whole line after line 2.
  void TakeSetting(int line);
  void Refuse(int cause, int line);

  LineReader reader_;
  int lines_ended_ = 0;
  ShortText line1_;
  Utf8ToCodePage437 name_;
  bool mark_possible_ = true;  // line 1's first bytes may still be a byte-order mark
  bool utf8_mark_ = false;
  std::string line2_;
  bool line2_too_long_ = false;
  bool utf16_ = false;
  std::string start_;  // the file's first bytes, to tell UTF-16 without its mark
  std::string setting_;          // the start of the current line after line 2
  bool setting_cut_ = false;     // it goes on past kMaxSettingLine with more than blanks
  std::size_t settings_text_ = 0;  // bytes after line 2 looked at
  ListedCalls listed_;
  SettingLines setting_lines_;
  int setting_fault_ = 0;
  int setting_fault_line_ = 0;
  bool done_ = false;
};

/// Reads LORA, opens the BBS home it names into `*home`, held for the rest of the run,
/// and reads tarnwick.cfg there; ends the run with MsgNoLora or MsgNoConfig when they
/// are missing or invalid (the home not opened, tarnwick.cfg not a regular file, or line
/// 2 not Valid), and with a run-time error when the file cannot be read.
RunSettings GatherSettings(Files& files, Process& process, std::unique_ptr<DirectoryHandle>* home);

}  // namespace tarnwick
