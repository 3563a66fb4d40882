// Reads tarnwick.cfg into the settings. The input: a byte whose low six bits give the
// most bytes one read returns (0: any number) and whose top bit names the file in upper
// case, then the file itself. The settings must be what the first two lines say, read
// here by a plain split of the text, whatever the reads: line 1's first 255 bytes (in
// code page 437 when line 1 is UTF-8 of characters the code page has or has a closest
// byte for, or follows a UTF-8 byte-order mark), line 2 with a separator at its end, a
// UTF-8 byte-order mark at the start not counted; and a missing, empty or oversized
// line 2, one with a NUL byte, or a file that starts with a UTF-16 byte-order mark or
// with two characters of UTF-16 must end the run with the message about the file. The lines
// after line 2 (when they are shorter than the bound of what is read of them) are read
// here as settings too: the calls and hidden names must be theirs, and a wrong value the
// message about the file, naming its line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/closest_code_page_437.h"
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

// Lines end at CR LF, a lone CR or a lone LF; a Ctrl-Z ends the text. Whether the
// last line had a line end does not matter here.
std::vector<std::string> SplitText(std::string_view text) {
  text = text.substr(0, text.find('\x1a'));
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    std::size_t next = end + 1;
    if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    text.remove_prefix(next);
    // A text that ends with a line end has no line after it, but line 2 may be that empty one.
    if (text.empty() && lines.size() == 1) lines.emplace_back();
  }
  return lines;
}

// Line 1 as the bulletins get it: each character of valid UTF-8 looked up among the
// glyphs of the code page's upper half, else its closest byte ("?" when it has none),
// when every character has a byte and one is beyond ASCII, or the file had a byte-order
// mark; else the bytes.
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
    bool has_byte = found != 0;
    if (const std::optional<unsigned char> closest = ClosestCp437Byte(character.code_point); !has_byte && closest) {
      found = static_cast<char>(*closest);
      has_byte = true;
    }
    all_found = all_found && has_byte;
    converted += has_byte ? found : '?';
  }
  if (marked || (beyond_ascii && all_found)) return converted.substr(0, kNameBytes);
  return std::string(line1.substr(0, kNameBytes));
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// What the lines after line 2 set, or the first wrong one.
struct Settings {
  std::size_t newest = 0;
  std::vector<std::string> hidden;
  int wrong_line = 0;
};

Settings SettingsOf(const std::vector<std::string>& lines, bool marked) {
  Settings settings;
  bool calls_seen = false;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const int number = static_cast<int>(i + 1);
    // The name and its "=" are looked for in the first 256 bytes of a line.
    const std::size_t equals = line.substr(0, 256).find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = Trimmed(line.substr(0, equals));
    bool letters = !name.empty();
    for (const char c : name) letters = letters && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    if (!letters) continue;
    const std::string_view value = Trimmed(line.substr(equals + 1));
    // A line with more than blanks past its first 256 bytes is longer than a setting.
    const bool too_long = line.size() > 256 && line.find_first_not_of(" \t", 256) != std::string_view::npos;
    if (Lower(name) == "calls") {
      bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos;
      const std::string_view significant = digits ? value.substr(std::min(value.find_first_not_of('0'), value.size())) : "";
      digits = digits && significant.size() <= 4 && !significant.empty();
      if (calls_seen || too_long || !digits) {
        settings.wrong_line = number;
        return settings;
      }
      calls_seen = true;
      settings.newest = std::stoul(std::string(significant));
    } else if (Lower(name) == "hide") {
      const std::string hidden = value.empty() ? "" : NameInBulletins(value, marked);
      if (value.empty() || settings.hidden.size() == 32 || too_long || hidden.size() > 35) {
        settings.wrong_line = number;
        return settings;
      }
      settings.hidden.push_back(hidden);
    }
  }
  return settings;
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
  const auto nul_at = [&](std::size_t i) { return text.size() >= 4 && text[i] == '\0'; };
  const bool unmarked_utf16 = text.size() >= 4 && ((!nul_at(0) && nul_at(1) && !nul_at(2) && nul_at(3)) ||
                                                   (nul_at(0) && !nul_at(1) && nul_at(2) && !nul_at(3)));
  const bool utf16 = mark.starts_with("\xFF\xFE") || mark.starts_with("\xFE\xFF") || unmarked_utf16;
  const bool marked = mark == "\xEF\xBB\xBF";
  const std::string_view body = marked ? std::string_view(text).substr(3) : std::string_view(text);
  const std::vector<std::string> split = SplitText(body);
  const std::string line1 = split.empty() ? "" : split[0];
  const std::string line2 = split.size() < 2 ? "" : split[1];
  const bool line2_valid = !utf16 && !line2.empty() && line2.size() <= kLongestLine2 && line2.find('\0') == std::string::npos;
  // Past the bound of what is read after line 2, which lines count is not worked out here.
  const bool settings_judged = body.size() < ConfigLines::kMaxSettingsText;
  const Settings settings_lines = line2_valid ? SettingsOf(split, marked) : Settings{};
  const bool valid = line2_valid && settings_lines.wrong_line == 0;
  try {
    std::unique_ptr<DirectoryHandle> home;
    const RunSettings settings = GatherSettings(platform, platform, &home);
    Require(line2_valid, "settings from a missing, empty, oversized or unreadable line 2");
    Require(valid || !settings_judged, "a wrong setting taken");
    Require(settings.LoraDir == "/bbs/", "the BBS directory is not LORA with its separator");
    Require(settings.BbsName.View() == NameInBulletins(line1, marked),
            "the name is not the first 255 bytes of line 1, in code page 437 where it was UTF-8");
    const std::string output_dir = line2.back() == '/' ? line2 : line2 + "/";
    Require(settings.OutputDir == output_dir, "the bulletin directory is not line 2 with its separator");
    Require(!settings_judged || settings.Listed.newest == settings_lines.newest, "calls is not what its line says");
    Require(!settings_judged || settings.Listed.hidden == settings_lines.hidden,
            "the hidden names are not those of the hide lines");
  } catch (const MessageExit& exit) {
    Require(!valid || !settings_judged, "a valid configuration refused");
    Require(exit.message == Message::MsgNoConfig && exit.variable == "/bbs/", "a message other than the one about the file");
    if (settings_judged && settings_lines.wrong_line != 0) {
      Require(exit.subject.ends_with(": line " + std::to_string(settings_lines.wrong_line)),
              "a wrong setting refused without its line");
    }
  } catch (const RuntimeErrorExit&) {
    Require(false, "a run-time error, though no read fails");
  }
  return 0;
}
