#include "run/settings.h"

#include "base/run_end.h"
#include "calllog/call_record.h"
#include "platform/entry_name.h"
#include "run/setting_line.h"

namespace tarnwick {

std::string WithBackslash(std::string_view text, Process& platform) {
  std::string result(text);
  if (!platform.EndsWithSeparator(result)) result.push_back(platform.DirectorySeparator());
  return result;
}

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";
constexpr std::size_t kUtf16Sniff = 4;

// Notepad's "Unicode" without its mark, as other editors save it: two characters of
// single-byte text, each with a NUL byte beside it, start no file of single-byte text.
bool LooksLikeUtf16(std::string_view start) {
  const auto nul_at = [&](std::size_t i) { return start[i] == '\0'; };
  const bool little_endian = !nul_at(0) && nul_at(1) && !nul_at(2) && nul_at(3);
  const bool big_endian = nul_at(0) && !nul_at(1) && nul_at(2) && !nul_at(3);
  return little_endian || big_endian;
}

}  // namespace

bool ConfigLines::Feed(std::string_view bytes) {
  if (!done_ && start_.size() < kUtf16Sniff) {
    start_.append(bytes.substr(0, kUtf16Sniff - start_.size()));
    if (start_.size() == kUtf16Sniff && LooksLikeUtf16(start_)) {
      utf16_ = true;
      done_ = true;
    }
  }
  while (!done_ && !bytes.empty()) {
    const LineReader::Piece piece = reader_.Next(bytes);
    TakeText(piece.text);
    if (done_) break;
    if (piece.then == LineReader::Then::kTextEnd) Finish();
    if (piece.then == LineReader::Then::kLineEnd) EndLine();
  }
  return !done_;
}

void ConfigLines::Finish() {
  if (done_) return;
  // A last line after line 2 ends with the text, as the others end with their line ends.
  if (lines_ended_ >= 2) TakeSetting(lines_ended_ + 1);
  done_ = true;
}

void ConfigLines::TakeText(std::string_view text) {
  switch (lines_ended_) {
    case 0: return TakeName(text);
    case 1: return TakeDirectory(text);
    default: return TakeSettingText(text);
  }
}

void ConfigLines::TakeName(std::string_view text) {
  for (const char byte : text) {
    line1_.Append(std::string_view(&byte, 1));
    name_.Add(byte);
    if (!mark_possible_) continue;
    // No byte of a mark ends a line: a mark at the start is all of line 1 when complete.
    const std::string_view start = line1_.View();
    if (start == kUtf16LittleEndianMark || start == kUtf16BigEndianMark) {
      utf16_ = true;
      done_ = true;
      return;
    }
    if (start.size() < kUtf8Mark.size()) continue;
    mark_possible_ = false;
    if (start == kUtf8Mark) {
      line1_ = ShortText();
      name_ = Utf8ToCodePage437(true);
      utf8_mark_ = true;
    }
  }
}

void ConfigLines::TakeDirectory(std::string_view text) {
  const std::size_t room = kMaxLine2 - line2_.size();
  line2_.append(text.substr(0, room));
  if (text.size() > room) {
    line2_too_long_ = true;
    done_ = true;
  }
}

void ConfigLines::TakeSettingText(std::string_view text) {
  // A line cut by the bound might read as another setting than the whole line.
  if (text.size() >= kMaxSettingsText - settings_text_) {
    done_ = true;
    return;
  }
  settings_text_ += text.size();
  const std::size_t room = kMaxSettingLine - setting_.size();
  setting_.append(text.substr(0, room));
  if (text.size() > room && text.find_first_not_of(" \t", room) != std::string_view::npos) setting_cut_ = true;
}

void ConfigLines::EndLine() {
  if (lines_ended_ >= 2) {
    TakeSetting(lines_ended_ + 1);
    if (++settings_text_ >= kMaxSettingsText) done_ = true;
  }
  ++lines_ended_;
}

void ConfigLines::Refuse(int cause, int line) {
  setting_fault_ = cause;
  setting_fault_line_ = line;
  done_ = true;
}

void ConfigLines::TakeSetting(int line) {
  const std::string text = std::move(setting_);
  const bool cut = setting_cut_;
  setting_.clear();
  setting_cut_ = false;
  const std::optional<SettingLine> setting = ReadSettingLine(text);
  if (!setting) return;
  switch (SettingNamed(setting->name)) {
    case Setting::kUnknown:
      setting_lines_.unknown.push_back({line, std::string(setting->name)});
      return;
    case Setting::kCalls: {
      if (setting_lines_.calls != 0) return Refuse(kCauseCallsTwice, line);
      const std::string_view digits = setting->value;
      std::size_t calls = 0;
      for (const char digit : digits) {
        if (digit < '0' || digit > '9') return Refuse(kCauseBadCalls, line);
        calls = calls * 10 + static_cast<std::size_t>(digit - '0');
        if (calls > kMaxNewestCalls) return Refuse(kCauseBadCalls, line);
      }
      if (cut || calls == 0) return Refuse(kCauseBadCalls, line);
      listed_.newest = calls;
      setting_lines_.calls = line;
      return;
    }
    case Setting::kHide: {
      if (setting->value.empty()) return Refuse(kCauseHideWithoutName, line);
      if (listed_.hidden.size() == kMaxHiddenNames) return Refuse(kCauseTooManyHidden, line);
      // Read as line 1 is: a name typed in UTF-8 is the log's code page 437.
      Utf8ToCodePage437 name(utf8_mark_);
      for (const char byte : setting->value) name.Add(byte);
      const ShortText hidden = name.Text();
      if (cut || hidden.View().size() > kNameChars) return Refuse(kCauseHideNameTooLong, line);
      listed_.hidden.emplace_back(hidden.View());
      setting_lines_.hide.push_back(line);
      return;
    }
  }
}

int ConfigLines::Fault() const {
  if (utf16_) return kCauseConfigUtf16;
  if (line2_too_long_) return kCauseLine2TooLong;
  // The file (or its text, at a Ctrl-Z) ended before line 2 began, or line 2 ended at once.
  if (line2_.empty()) return lines_ended_ < 2 ? kCauseNoLine2 : kCauseEmptyLine2;
  if (line2_.find('\0') != std::string::npos) return kCauseNulInLine2;
  return setting_fault_;
}

namespace {

// A root run is the BBS user's run: what that user writes in the home (line 2, the call
// log as a link) is not to be read or written with root's rights, and the bulletins are
// to be the user's. Done before anything in the home is read.
void BecomeHomeOwner(Process& platform, DirectoryHandle& home) {
  const std::string& lora_dir = home.Path();
  const Status became = platform.BecomeOwnerOf(home);
  if (!became.Failed()) return;
  const int error = became;
  const std::string_view failed = became.Operation();
  // A home that cannot be looked at has no configuration to be read either.
  if (failed == "stat") ShowMessageAndExit(Message::MsgNoConfig, lora_dir, error, lora_dir + "tarnwick.cfg");
  // Nor has one that others may write, for a root run: whose configuration would it be?
  if (error == kCauseRootsOpenToOthers) ShowMessageAndExit(Message::MsgNoConfig, lora_dir, error, lora_dir);
  ExitWithRuntimeError(error, failed, lora_dir);
}

}  // namespace

RunSettings GatherSettings(Files& files, Process& process, std::unique_ptr<DirectoryHandle>* home) {
  const std::optional<std::string> lora = process.Environment("LORA");
  if (!lora) ShowMessageAndExit(Message::MsgNoLora, {}, kCauseLoraNotSet);
  if (lora->empty()) ShowMessageAndExit(Message::MsgNoLora, {}, kCauseLoraEmpty);

  RunSettings settings;
  settings.LoraDir = WithBackslash(*lora, process);
  // Opened once: whatever its name leads to later, the run reads this directory alone.
  if (const int error = files.OpenDirectoryToRead(settings.LoraDir, home)) {
    ShowMessageAndExit(Message::MsgNoConfig, settings.LoraDir, error, settings.LoraDir + "tarnwick.cfg");
  }
  BecomeHomeOwner(process, **home);
  const std::string name = LocateName(**home, "tarnwick.cfg");
  const std::string path = settings.LoraDir + name;
  std::unique_ptr<ReadableFile> file;
  if (const int error = (*home)->OpenForReading(name, &file)) {
    ShowMessageAndExit(Message::MsgNoConfig, settings.LoraDir, error, path);
  }

  ConfigLines lines;
  char block[4096];
  OutOfMemoryAt("read", path, [&] {
    for (;;) {
      std::size_t got = 0;
      if (const int error = file->Read(block, sizeof block, &got)) {
        ExitWithRuntimeError(error, "read", path);
      }
      if (got == 0 || !lines.Feed(std::string_view(block, got))) break;
    }
    lines.Finish();
  });
  if (const int error = file->Close()) ExitWithRuntimeError(error, "close", path);

  // Without line 2 the bulletins would land in the root directory; a NUL byte would
  // cut the name where the system reads it.
  if (const int cause = lines.Fault()) {
    const int line = lines.FaultLine();
    ShowMessageAndExit(Message::MsgNoConfig, settings.LoraDir, cause,
                       line == 0 ? path : path + ": line " + std::to_string(line));
  }
  settings.BbsName = lines.BoardNameText();
  settings.BbsNameReplaced = lines.BoardNameReplaced();
  settings.OutputDir = WithBackslash(process.NameFromConfiguration(lines.Line2()), process);
  settings.ConfigFile = path;
  settings.Listed = lines.Listed();
  settings.Lines = lines.Lines();
  return settings;
}

}  // namespace tarnwick
