// Reads tarnwick.cfg into the settings. The input: a byte whose low six bits give the
// most bytes one read returns (0: any number) and whose top bit names the file in upper
// case, then the file itself. The settings must be what the first two lines say, read
// here by a plain split of the text, whatever the reads: line 1's first 255 bytes (in
// code page 437 when line 1 is UTF-8 of characters the code page has, or follows a
// UTF-8 byte-order mark), line 2 with a separator at its end, a UTF-8 byte-order mark
// at the start not counted; and a
// missing, empty or oversized line 2, one with a NUL byte, or a file that starts with a
// UTF-16 byte-order mark must end the run with the message about the file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/code_page_437.h"
#include "base/run_end.h"
#include "base/utf8.h"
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

// Line 1 as the bulletins get it: each character of valid UTF-8 looked up among the
// glyphs of the code page's upper half ("?" when none is it), when every character is
// found and one is beyond ASCII, or the file had a byte-order mark; else the bytes.
std::string NameInBulletins(std::string_view line1, bool marked) {
  std::string converted;
  bool beyond_ascii = false;
  bool all_found = true;
  for (std::string_view rest = line1; !rest.empty();) {
    const Utf8Character character = DecodeUtf8(rest);
    if (character.length == 0) return std::string(line1.substr(0, kNameBytes));
    const std::string_view bytes = rest.substr(0, character.length);
    rest.remove_prefix(character.length);
    if (character.length == 1) {
      converted += bytes;
      continue;
    }
    beyond_ascii = true;
    char found = 0;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      if (Cp437Glyph(static_cast<unsigned char>(byte)) == bytes) found = static_cast<char>(byte);
    }
    all_found = all_found && found != 0;
    converted += found != 0 ? found : '?';
  }
  if (marked || (beyond_ascii && all_found)) return converted.substr(0, kNameBytes);
  return std::string(line1.substr(0, kNameBytes));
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
    std::unique_ptr<DirectoryHandle> home;
    const RunSettings settings = GatherSettings(platform, &home);
    Require(valid, "settings from a missing, empty, oversized or unreadable line 2");
    Require(settings.LoraDir == "/bbs/", "the BBS directory is not LORA with its separator");
    Require(settings.BbsName.View() == NameInBulletins(lines.line1, mark == "\xEF\xBB\xBF"),
            "the name is not the first 255 bytes of line 1, in code page 437 where it was UTF-8");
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
