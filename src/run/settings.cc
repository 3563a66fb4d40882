#include "run/settings.h"

#include "base/run_end.h"
#include "platform/entry_name.h"

namespace tarnwick {

std::string WithBackslash(std::string_view text, Platform& platform) {
  std::string result(text);
  if (!platform.EndsWithSeparator(result)) result.push_back(platform.DirectorySeparator());
  return result;
}

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

}  // namespace

bool ConfigLines::Feed(std::string_view bytes) {
  while (!done_ && !bytes.empty()) {
    const LineReader::Piece piece = reader_.Next(bytes);
    TakeText(piece.text);
    if (done_) break;
    if (piece.then == LineReader::Then::kTextEnd) done_ = true;
    if (piece.then == LineReader::Then::kLineEnd) EndLine();
  }
  return !done_;
}

void ConfigLines::TakeText(std::string_view text) {
  switch (lines_ended_) {
    case 0: return TakeName(text);
    case 1: return TakeDirectory(text);
    default: return;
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
      name_ = BoardName(true);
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

void ConfigLines::EndLine() {
  ++lines_ended_;
  done_ = lines_ended_ == 2;
}

int ConfigLines::Fault() const {
  if (utf16_) return kCauseConfigUtf16;
  if (line2_too_long_) return kCauseLine2TooLong;
  // The file (or its text, at a Ctrl-Z) ended before line 2 began, or line 2 ended at once.
  if (line2_.empty()) return lines_ended_ < 2 ? kCauseNoLine2 : kCauseEmptyLine2;
  if (line2_.find('\0') != std::string::npos) return kCauseNulInLine2;
  return 0;
}

namespace {

// A root run is the BBS user's run: what that user writes in the home (line 2, the call
// log as a link) is not to be read or written with root's rights, and the bulletins are
// to be the user's. Done before anything in the home is read.
void BecomeHomeOwner(Platform& platform, DirectoryHandle& home) {
  const std::string& lora_dir = home.Path();
  std::string_view failed;
  const int error = platform.BecomeOwnerOf(home, &failed);
  if (error == 0) return;
  // A home that cannot be looked at has no configuration to be read either.
  if (failed == "stat") ShowMessageAndExit(Message::MsgNoConfig, lora_dir, error, lora_dir + "tarnwick.cfg");
  ExitWithRuntimeError(error, failed, lora_dir);
}

}  // namespace

RunSettings GatherSettings(Platform& platform, std::unique_ptr<DirectoryHandle>* home) {
  const std::optional<std::string> lora = platform.Environment("LORA");
  if (!lora) ShowMessageAndExit(Message::MsgNoLora, {}, kCauseLoraNotSet);
  if (lora->empty()) ShowMessageAndExit(Message::MsgNoLora, {}, kCauseLoraEmpty);

  RunSettings settings;
  settings.LoraDir = WithBackslash(*lora, platform);
  // Opened once: whatever its name leads to later, the run reads this directory alone.
  if (const int error = platform.OpenDirectoryToRead(settings.LoraDir, home)) {
    ShowMessageAndExit(Message::MsgNoConfig, settings.LoraDir, error, settings.LoraDir + "tarnwick.cfg");
  }
  BecomeHomeOwner(platform, **home);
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
  });
  if (const int error = file->Close()) ExitWithRuntimeError(error, "close", path);

  // Without line 2 the bulletins would land in the root directory; a NUL byte would
  // cut the name where the system reads it.
  if (const int cause = lines.Fault()) ShowMessageAndExit(Message::MsgNoConfig, settings.LoraDir, cause, path);
  settings.BbsName = lines.BoardNameText();
  settings.OutputDir = WithBackslash(platform.NameFromConfiguration(lines.Line2()), platform);
  settings.ConfigFile = path;
  return settings;
}

}  // namespace tarnwick
