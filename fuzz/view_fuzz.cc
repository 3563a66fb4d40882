// Runs tarnwick-view over an in-memory file made from the input: a flags byte, a byte
// whose low 4 bits give the length of the file's name, the name, then the file. Flags:
// the low 6 bits the most bytes one read returns (0: any), 40 the name ends in ".avt"
// (else ".ans"), 80 every write to standard output fails. In the second byte, 10 also
// writes the page with -o over an old one, and the top 3 bits name a step of that to
// fail (0: none).
//
// Decoded in parts of any size, the file gives exactly the pieces of decoding it whole.
// On a terminal the output is valid UTF-8 with no control byte but line end, CR and tab,
// no C1 control, and no sequence but the colour, cursor and erase ones the viewer passes
// on; as a page it is valid UTF-8, every "<" outside the page's frame is one of the
// screen's own <pre> and <span> tags, every "&" an entity, and no control byte but the
// line end appears. Each output stays within its stated bound of the input's size. A
// missing file's name reaches standard error as printable text. A failed write is one
// line with the reason and status 1. With -o the old page is replaced by exactly the
// page standard output gets, or, when a step fails, left as it was; no temporary stays.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fake_platform.h"
#include "fuzz_check.h"
#include "view/html_page.h"
#include "view/screen_codes.h"
#include "view/terminal_text.h"
#include "view/view_run.h"

namespace tarnwick {
namespace {

constexpr std::uint8_t kAvatarName = 0x40;
constexpr std::uint8_t kOutputFails = 0x80;

// Whether `text` is UTF-8 with no C0 control but those in `allowed`, no DEL, no C1
// control and no mark that reorders or breaks the line. Checked here byte by byte, apart from the viewer's own decoder.
bool CleanUtf8(std::string_view text, std::string_view allowed) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if ((b < 0x20 && allowed.find(static_cast<char>(b)) == std::string_view::npos) || b == 0x7f) return false;
      ++i;
      continue;
    }
    const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    if (b < 0xC2 || b > 0xF4 || i + n > text.size()) return false;
    std::uint32_t c = b & (0x7Fu >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3Fu);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || (c >= 0x80 && c < 0xA0)) return false;
    // Marks that turn the text round and the separators that break its line.
    if (c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
      return false;
    }
    i += n;
  }
  return true;
}

// The length of a sequence the viewer passes on at the start of `rest`, else 0.
std::size_t PassedSequence(std::string_view rest) {
  if (rest.size() < 3 || rest.substr(0, 2) != "\x1b[") return 0;
  std::size_t end = 2;
  while (end < rest.size() && ((rest[end] >= '0' && rest[end] <= '9') || rest[end] == ';')) ++end;
  if (end == rest.size() || end - 2 > kMostParameterBytes) return 0;
  const std::string_view parameters = rest.substr(2, end - 2);
  switch (rest[end]) {
    case 'm': case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'G': case 'H': case 'f':
      return end + 1;
    case 'J': case 'K':
      return parameters.size() <= 1 && (parameters.empty() || parameters[0] <= '2') ? end + 1 : 0;
    case 's': case 'u':
      return parameters.empty() ? end + 1 : 0;
    default: return 0;
  }
}

void CheckTerminal(std::string_view shown) {
  std::string text;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '\x1b') {
      const std::size_t length = PassedSequence(shown.substr(i));
      Require(length != 0, "the terminal gets a sequence the viewer does not pass on");
      i += length - 1;
    } else {
      text += shown[i];
    }
  }
  Require(CleanUtf8(text, "\n\r\t"), "the terminal gets a control byte or bytes that are not UTF-8");
}

// The screen's markup between <pre> and </pre>: spans of PC colour classes, not nested.
void CheckScreenMarkup(std::string_view pre) {
  bool in_span = false;
  for (std::size_t i = 0; i < pre.size(); ++i) {
    const std::string_view rest = pre.substr(i);
    if (rest[0] == '&') {
      Require(rest.starts_with("&amp;") || rest.starts_with("&lt;") || rest.starts_with("&gt;"),
              "an unescaped & on the page");
    } else if (rest[0] == '<') {
      if (rest.starts_with("</span>")) {
        Require(in_span, "a </span> that closes nothing");
        in_span = false;
        continue;
      }
      Require(!in_span && rest.starts_with("<span class=\"f"), "markup on the page that is not its own");
      const std::size_t end = rest.find("\">");
      Require(end != std::string_view::npos, "an unfinished <span>");
      for (const char c : rest.substr(14, end - 14)) {
        Require((c >= '0' && c <= '9') || c == ' ' || c == 'b' || c == 'k', "a <span> class that is no colour");
      }
      in_span = true;
    }
  }
  Require(!in_span, "a <span> left open");
}

void CheckPage(std::string_view page, std::string_view title) {
  Require(CleanUtf8(page, "\n"), "the page holds a control byte or bytes that are not UTF-8");
  const std::size_t title_start = page.find("<title>");
  const std::size_t title_end = page.find("</title>");
  Require(title_start != std::string_view::npos && title_end > title_start, "the page has no title");
  const std::string_view shown_title = page.substr(title_start + 7, title_end - title_start - 7);
  Require(shown_title.find('<') == std::string_view::npos, "markup in the title");
  CheckScreenMarkup(shown_title);
  const std::string_view body_start = "</head>\n<body>\n<pre>\n";
  const std::string_view body_end = "</pre>\n</body>\n</html>\n";
  const std::size_t body = page.find(body_start);
  Require(body != std::string_view::npos && page.ends_with(body_end) &&
              body + body_start.size() + body_end.size() <= page.size(),
          "the page's frame is broken");
  const std::size_t pre_start = body + body_start.size();
  CheckScreenMarkup(page.substr(pre_start, page.size() - body_end.size() - pre_start));
  Require(title.size() * kMostTitleBytesPerByte >= shown_title.size(), "the title is over its bound");
}

std::vector<ScreenPiece> DecodedInParts(std::string_view bytes, Dialect dialect, std::size_t part) {
  std::vector<ScreenPiece> pieces;
  const ScreenPieceSink sink = [&pieces](const ScreenPiece& piece) { pieces.push_back(piece); };
  std::string at_hand;
  for (bool last = false; !last; bytes.remove_prefix(std::min(part, bytes.size()))) {
    // As the viewer reads: the end is known when a read gives nothing.
    const std::string_view more = bytes.substr(0, part);
    at_hand += more;
    last = more.empty();
    const std::size_t taken = DecodeScreenPart(at_hand, dialect, last, sink);
    Require(last ? taken == at_hand.size() : at_hand.size() - taken <= kLongestOpenCode,
            "more is left undecoded than the longest open code");
    at_hand.erase(0, taken);
  }
  return pieces;
}

}  // namespace
}  // namespace tarnwick

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick;
  if (size < 2) return 0;
  const std::uint8_t flags = data[0];
  const std::size_t name_size = std::min<std::size_t>(data[1] & 0x0f, size - 2);
  const std::string name = std::string(reinterpret_cast<const char*>(data) + 2, name_size) +
                           ((flags & kAvatarName) != 0 ? ".avt" : ".ans");
  const std::string bytes(reinterpret_cast<const char*>(data) + 2 + name_size, size - 2 - name_size);
  const std::size_t most_read = flags & 0x3f;
  const Dialect dialect = DialectOf(name);
  // A name may hold "/": the title is what follows the last one.
  const std::string path = "/bbs/" + name;
  const std::string title = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);

  const std::vector<ScreenPiece> whole = DecodeScreen(bytes, dialect);
  Require(DecodedInParts(bytes, dialect, most_read == 0 ? bytes.size() + 1 : most_read) == whole,
          "decoding in parts differs from decoding whole");

  const std::string shown = TerminalTextOf(bytes, dialect);
  // Returns whether the run succeeded; a run that writes nothing cannot fail to.
  const auto run = [&](const std::vector<std::string>& arguments, FakePlatform& fake, bool writes) {
    fake.AddFile(path, bytes);
    if (most_read != 0) fake.max_read = most_read;
    if ((flags & kOutputFails) != 0) fake.output_write_error = 28;
    const int status = ViewMain(fake, arguments);
    if ((flags & kOutputFails) != 0 && writes) {
      Require(status == 1 && fake.error == "tarnwick-view: standard output: No space left on device\n",
              "a failed write is not one line with its reason and status 1");
      return false;
    }
    Require(status == 0 && fake.error.empty(), "a file that can be read is refused");
    return true;
  };

  FakePlatform terminal;
  if (run({path}, terminal, !shown.empty())) {
    Require(terminal.output == shown, "shown in parts differs from shown whole");
    CheckTerminal(terminal.output);
    Require(terminal.output.size() <= kMostTerminalBytesPerInputByte * bytes.size() + kSgrResetBytes,
            "the terminal output is over its bound");
  }

  FakePlatform page;
  if (run({"--html", path}, page, true)) {
    const std::string pre = HtmlScreenOf(bytes, dialect);
    Require(page.output.ends_with(pre + std::string(kPageEnd)), "the page in parts differs from the screen whole");
    CheckPage(page.output, title);
    Require(page.output.size() <= kMostPageFrameBytes + kMostTitleBytesPerByte * title.size() + kMostScreenBytes +
                                      kMostPageBytesPerInputByte * bytes.size(),
            "the page is over its bound");
  }

  if ((data[1] & 0x10) != 0) {
    const FakeOp kSteps[] = {FakeOp::OpenDirectory, FakeOp::CheckReplace, FakeOp::Create, FakeOp::Write,
                             FakeOp::Sync,          FakeOp::CloseWrite,   FakeOp::Replace};
    const int step = data[1] >> 5;
    FakePlatform into;
    into.AddFile("/www/last.html", "old page");
    into.AddFile(path, bytes);
    if (most_read != 0) into.max_read = most_read;
    if (step != 0) into.FailOn(kSteps[step - 1], 28, "/www/");
    const int status = ViewMain(into, {"--html", "-o", "/www/last.html", path});
    Require(into.FilesIn("/www/") == std::vector<std::string>{"last.html"}, "-o leaves a temporary behind");
    if (step != 0) {
      Require(status == 1 && into.Bytes("/www/last.html") == "old page", "-o replaced the page though a step failed");
    } else {
      Require(status == 0 && into.output.empty(), "-o failed with nothing failing");
      const std::string pre = HtmlScreenOf(bytes, dialect);
      Require(into.Bytes("/www/last.html").ends_with(pre + std::string(kPageEnd)), "-o wrote another page");
    }
  }

  FakePlatform missing;
  Require(ViewMain(missing, {"/none/" + name}) == 1, "a missing file is not status 1");
  const std::string_view line = missing.error;
  Require(line.starts_with("tarnwick-view: /none/") && line.ends_with(": No such file or directory\n") &&
              CleanUtf8(line.substr(0, line.size() - 1), ""),
          "a name reaches standard error unescaped");
  return 0;
}
