// Reads tarnwick.cfg into the settings. The input: a byte whose low six bits give the
// most bytes one read returns (0: any number) and whose top bit names the file in upper
// case, then the file itself. The settings must be what the first two lines say, read
// here by a plain split of the text, whatever the reads: line 1's first 255 bytes, line
// 2 with a separator at its end, a UTF-8 byte-order mark at the start not counted; and a
// missing, empty or oversized line 2, one with a NUL byte, or a file that starts with a
// UTF-16 byte-order mark must end the run with the message about the file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/run_end.h"
#include "fake_platform.h"
#include "fuzz_check.h"
#include "run/settings.h"

namespace tarnwick {
namespace {

constexpr std::size_t kLongestLine2 = 4096;
constexpr std::size_t kNameBytes = 255;

struct TwoLines {
  std::string line1;
  std::string line2;
};

// Lines end at CR LF, a lone CR or a lone LF; a Ctrl-Z ends the text.
TwoLines SplitText(std::string_view text) {
  text = text.substr(0, text.find('\x1a'));
  TwoLines lines;
  const std::size_t end1 = text.find_first_of("\r\n");
  lines.line1 = std::string(text.substr(0, end1));
  if (end1 == std::string_view::npos) return lines;
  std::size_t start2 = end1 + 1;
  if (text[end1] == '\r' && start2 < text.size() && text[start2] == '\n') ++start2;
  const std::string_view rest = text.substr(start2);
  lines.line2 = std::string(rest.substr(0, rest.find_first_of("\r\n")));
  return lines;
}

}  // namespace
}  // namespace tarnwick

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick;
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  FakePlatform platform;
  platform.environment["LORA"] = "/bbs";
  if ((data[0] & 0x3f) != 0) platform.max_read = data[0] & 0x3f;
  platform.AddFile((data[0] & 0x80) != 0 ? "/bbs/TARNWICK.CFG" : "/bbs/tarnwick.cfg", text);

  const std::string_view mark = std::string_view(text).substr(0, 3);
  const bool utf16 = mark.starts_with("\xFF\xFE") || mark.starts_with("\xFE\xFF");
  const TwoLines lines = SplitText(mark == "\xEF\xBB\xBF" ? std::string_view(text).substr(3) : text);
  const bool valid = !utf16 && !lines.line2.empty() && lines.line2.size() <= kLongestLine2 &&
                     lines.line2.find('\0') == std::string::npos;
  try {
    const RunSettings settings = GatherSettings(platform);
    Require(valid, "settings from a missing, empty, oversized or unreadable line 2");
    Require(settings.LoraDir == "/bbs/", "the BBS directory is not LORA with its separator");
    Require(settings.BbsName.View() == std::string_view(lines.line1).substr(0, kNameBytes),
            "the name is not the first 255 bytes of line 1");
    const std::string output_dir = lines.line2.back() == '/' ? lines.line2 : lines.line2 + "/";
    Require(settings.OutputDir == output_dir, "the bulletin directory is not line 2 with its separator");
  } catch (const MessageExit& exit) {
    Require(!valid, "a valid configuration refused");
    Require(exit.message == Message::MsgNoConfig && exit.variable == "/bbs/", "a message other than the one about the file");
  } catch (const RuntimeErrorExit&) {
    Require(false, "a run-time error, though no read fails");
  }
  return 0;
}
