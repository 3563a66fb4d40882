#include "run/settings.h"

#include "base/run_end.h"
#include "platform/entry_name.h"

namespace tarnwick {

std::string WithBackslash(std::string_view text, char separator) {
  std::string result(text);
  if (result.empty() || result.back() != separator) result.push_back(separator);
  return result;
}

bool ConfigLines::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (done_) break;
    if (after_cr_) {
      after_cr_ = false;
      if (c == '\n') continue;
    }
    if (c == '\x1a') {
      done_ = true;
    } else if (c == '\r' || c == '\n') {
      after_cr_ = c == '\r';
      done_ = ++line_ == 2;
    } else if (line_ == 0) {
      line1_.Append(std::string_view(&c, 1));
    } else if (line2_.size() == kMaxLine2) {
      line2_too_long_ = true;
      done_ = true;
    } else {
      line2_.push_back(c);
    }
  }
  return !done_;
}

RunSettings GatherSettings(Platform& platform) {
  const std::optional<std::string> lora = platform.Environment("LORA");
  if (!lora || lora->empty()) ShowMessageAndExit(Message::MsgNoLora);

  RunSettings settings;
  settings.LoraDir = WithBackslash(*lora, platform.DirectorySeparator());
  const std::string path = LocateEntry(platform, settings.LoraDir, "tarnwick.cfg");
  std::unique_ptr<ReadableFile> file;
  if (const int error = platform.OpenForReading(path, &file)) {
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

  // Without line 2 the bulletins would land in the root directory.
  if (lines.Line2().empty() || lines.Line2TooLong()) {
    ShowMessageAndExit(Message::MsgNoConfig, settings.LoraDir);
  }
  settings.BbsName = lines.Line1();
  settings.OutputDir = WithBackslash(lines.Line2(), platform.DirectorySeparator());
  return settings;
}

}  // namespace tarnwick
