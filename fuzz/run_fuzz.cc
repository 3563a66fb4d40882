// Runs the whole program over an in-memory BBS made from the input: a flags byte, the
// number of the operation to fail (0: none), a two-byte little-endian word whose low 12
// bits give the length of tarnwick.cfg and whose top 4 more flags, that many bytes of
// tarnwick.cfg, then the call log. Flags: 01 no file sharing, 02 standard error on a
// terminal, 04 the help argument, 08 LORA unset, 10 reads of 7 bytes at most, 20
// earlier bulletins present, 40 under upper-case names, 80 every operation from the
// one to fail on fails too. More flags: 10 no locks offered, 20 and 40 the error
// number of the failure, 80 run as root.
//
// After every run no temporary file is left (where the failure persisted, after the
// next run without it), but one whose own removal failed. After a failure every bulletin is byte-identical to what was
// there before, or, for a list the run finished before it failed, to what the same run
// without the failure writes. After a success the
// bulletins hold one row per call of their list, in log order (of those whose name the
// settings after line 2 do not hide, the newest as many as they say), and every row is clean:
// the format's colour codes in their three places and nowhere else, no other byte
// 00h-1Fh or 7Fh before its line end, and 78 bytes plus the digits of its line number
// once the colour codes are taken out.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/bulletin_table.h"
#include "fake_platform.h"
#include "fuzz_check.h"
#include "hand_made_of.h"
#include "run/run.h"
#include "run/settings.h"

namespace tarnwick {
namespace {

constexpr std::size_t kHeader = 4;
constexpr std::size_t kRecordBytes = 86;
const std::string kOutput = "/out/";
const std::string kCrLf = "\r\n";

struct Input {
  std::uint8_t flags = 0;
  std::uint8_t more_flags = 0;
  int fail_at = 0;
  std::string config;
  std::string log;
};

struct Format {
  std::size_t head_lines;
  std::size_t foot_lines;
  // In front of the name, the line number and the location.
  std::array<std::string_view, 3> codes;
};

// What this check knows of each format, apart from the program's layout code; a format
// it does not know fails to compile here.
const Format& FormatOf(BulletinFormat format) {
  static const Format kAnsi{4, 2, {"\x1b[36m", "\x1b[0;1m", "\x1b[33m"}};
  static const Format kAscii{4, 1, {"", "", ""}};
  static const Format kAvatar{5, 3, {"\x16\x01\x0b", "\x16\x01\x0f", "\x16\x01\x0e"}};
  switch (format) {
    case BulletinFormat::Ansi: return kAnsi;
    case BulletinFormat::Ascii: return kAscii;
    case BulletinFormat::Avatar: return kAvatar;
  }
  return kAscii;
}

std::string BulletinName(const Bulletin& bulletin, bool upper) {
  std::string name(bulletin.file_name);
  if (upper) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  }
  return name;
}

// Whether the fault, once it has struck, strikes every later operation too.
bool FaultPersists(const Input& input) { return input.fail_at != 0 && (input.flags & 0x80) != 0; }

void SetUpBbs(FakePlatform& platform, const Input& input, bool with_fault) {
  platform.sharing = (input.flags & 0x01) == 0;
  platform.error_is_terminal = (input.flags & 0x02) != 0;
  if ((input.flags & 0x04) != 0) platform.first_argument = "/?";
  if ((input.flags & 0x08) == 0) platform.environment["LORA"] = "/bbs";
  if ((input.flags & 0x10) != 0) platform.max_read = 7;
  platform.locks_offered = (input.more_flags & 0x10) == 0;
  platform.as_root = (input.more_flags & 0x80) != 0;
  if (with_fault) {
    static constexpr int kErrors[] = {5, 28, 13, 30};  // EIO, ENOSPC, EACCES, EROFS
    if (input.fail_at != 0) {
      platform.Inject({.countdown = input.fail_at,
                       .persistent = FaultPersists(input),
                       .error = kErrors[(input.more_flags >> 5) & 3]});
    }
  }
  platform.AddFile("/bbs/tarnwick.cfg", input.config);
  platform.AddFile("/bbs/lastcall.bbs", input.log);
  // Line 2 usually names this directory; any other text names one that does not exist.
  platform.AddDirectory(kOutput);
  if ((input.flags & 0x20) != 0) {
    for (const Bulletin& bulletin : kBulletins) {
      const std::string name = BulletinName(bulletin, (input.flags & 0x40) != 0);
      platform.AddFile(kOutput + name, "yesterday's " + name + "\r\n", 0640);
    }
  }
}

// The two directories of the BBS: a line 2 that names neither makes the run fail.
const std::string kDirectories[] = {kOutput, "/bbs/"};

// The bulletins in both directories, by their directory and lower-case name.
std::map<std::string, std::string> Bulletins(const FakePlatform& platform) {
  std::map<std::string, std::string> found;
  for (const std::string& directory : kDirectories) {
    for (const Bulletin& bulletin : kBulletins) {
      for (const bool upper : {false, true}) {
        const std::string path = directory + BulletinName(bulletin, upper);
        if (platform.HasFile(path)) found[directory + BulletinName(bulletin, false)] = platform.Bytes(path);
      }
    }
  }
  return found;
}

struct LoggedCall {
  bool node;
  std::string line_digits;
  std::string name;
};

// The whole records of the log, read here from their bytes: the line is a 16-bit
// little-endian number, the name the bytes up to a NUL among the 35 after it.
std::vector<LoggedCall> CallsOf(const std::string& log) {
  std::vector<LoggedCall> calls;
  for (std::size_t at = 0; at + kRecordBytes <= log.size(); at += kRecordBytes) {
    const auto line = static_cast<std::int16_t>(static_cast<unsigned char>(log[at]) |
                                                (static_cast<unsigned char>(log[at + 1]) << 8));
    std::string_view name(log.data() + at + 2, 35);
    name = name.substr(0, name.find('\0'));
    calls.push_back({name.find(':') != std::string_view::npos, std::to_string(line), std::string(name)});
  }
  return calls;
}

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

// Takes `code`, then `shown_bytes` bytes that go to `shown`, off the front of `row`;
// false when the code is not there or the row is too short.
bool TakeCode(std::string_view& row, std::string_view code, std::string& shown, std::size_t shown_bytes) {
  if (row.substr(0, code.size()) != code) return false;
  row.remove_prefix(code.size());
  if (row.size() < shown_bytes) return false;
  shown.append(row.substr(0, shown_bytes));
  row.remove_prefix(shown_bytes);
  return true;
}

bool CleanRow(std::string_view row, const Format& format, const LoggedCall& call) {
  // Name 22 bytes; the line's digits and three spaces, rate 7, log-on, log-off and
  // times 6 each, gap 5; location 23.
  const std::size_t from_line = call.line_digits.size() + 3 + 7 + 6 + 6 + 6 + 5;
  std::string shown;
  if (!TakeCode(row, format.codes[0], shown, 22) || !TakeCode(row, format.codes[1], shown, from_line) ||
      !TakeCode(row, format.codes[2], shown, 23) || !row.empty()) {
    return false;
  }
  if (shown.size() != 78 + call.line_digits.size()) return false;
  if (std::any_of(shown.begin(), shown.end(), IsControl)) return false;
  return shown.compare(22, call.line_digits.size() + 3, call.line_digits + "   ") == 0;
}

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// What the settings of `config` list, as the program reads them (its own fuzz target
// checks that reading); every call when it refuses them.
ListedCalls ListedBy(const std::string& config) {
  FakePlatform platform;
  platform.environment["LORA"] = "/bbs";
  platform.AddFile("/bbs/tarnwick.cfg", config);
  try {
    std::unique_ptr<DirectoryHandle> home;
    return GatherSettings(platform, platform, &home).Listed;
  } catch (...) {
    return {};
  }
}

bool WellFormed(const std::string& bytes, bool nodes, const Format& format, const std::vector<LoggedCall>& calls,
                const ListedCalls& settings) {
  if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, kCrLf) != 0) return false;
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find(kCrLf, start);
    lines.emplace_back(bytes.data() + start, end - start);
    start = end + 2;
  }
  std::vector<const LoggedCall*> listed;
  for (const LoggedCall& call : calls) {
    const bool hidden = std::any_of(settings.hidden.begin(), settings.hidden.end(),
                                    [&](const std::string& name) { return AsciiLower(name) == AsciiLower(call.name); });
    if (call.node == nodes && !hidden) listed.push_back(&call);
  }
  if (settings.newest != 0 && listed.size() > settings.newest) listed.erase(listed.begin(), listed.end() - static_cast<std::ptrdiff_t>(settings.newest));
  if (lines.size() != format.head_lines + listed.size() + format.foot_lines) return false;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (!CleanRow(lines[format.head_lines + i], format, *listed[i])) return false;
  }
  return true;
}

Input Parse(const std::uint8_t* data, std::size_t size) {
  Input input;
  input.flags = data[0];
  input.fail_at = data[1];
  input.more_flags = static_cast<std::uint8_t>(data[3] & 0xf0);
  const std::size_t config_size =
      std::min<std::size_t>(static_cast<std::size_t>(data[2] | ((data[3] & 0x0f) << 8)), size - kHeader);
  const char* bytes = reinterpret_cast<const char*>(data) + kHeader;
  input.config.assign(bytes, config_size);
  input.log.assign(bytes + config_size, size - kHeader - config_size);
  return input;
}

// Whether a temporary file other than `kept` is left.
bool TemporaryLeft(const FakePlatform& platform, const std::string& kept = "") {
  return std::any_of(platform.files.begin(), platform.files.end(), [&](const auto& entry) {
    const std::string& path = entry.first;
    return path != kept && path.size() >= 4 && path.compare(path.size() - 4, 4, ".tmp") == 0;
  });
}

// The call that the fault of `input` struck, its fail_at-th failable one; none without a fault.
std::optional<FakeCall> StruckCall(const FakePlatform& platform, const Input& input) {
  int failable = 0;
  for (const FakeCall& call : platform.calls) {
    if (IsFailable(call.op) && ++failable == input.fail_at) return call;
  }
  return std::nullopt;
}

void CheckSuccess(const std::map<std::string, std::string>& after, const std::map<std::string, std::string>& earlier,
                  const Input& input) {
  // No bulletin is in the BBS directory before the run: there, any was written by it.
  const std::string written = after.count("/bbs/" + BulletinName(kBulletins[0], false)) != 0 ? "/bbs/" : kOutput;
  const std::vector<LoggedCall> calls = CallsOf(input.log);
  const ListedCalls settings = ListedBy(input.config);
  for (const Bulletin& bulletin : kBulletins) {
    const auto found = after.find(written + BulletinName(bulletin, false));
    Require(found != after.end(), "a successful run without all its bulletins");
    Require(WellFormed(found->second, IsNodesList(bulletin.list), FormatOf(bulletin.format), calls, settings),
            "a bulletin whose lines or rows are not clean");
  }
  for (const auto& [path, bytes] : after) {
    if (path.rfind(written, 0) == 0) continue;
    const auto old = earlier.find(path);
    Require(old != earlier.end() && old->second == bytes, "a bulletin outside the bulletin directory changed");
  }
}

// What changed must be what the same run without the fault writes.
void CheckFailure(const std::map<std::string, std::string>& after, const std::map<std::string, std::string>& earlier,
                  const Input& input) {
  std::optional<std::map<std::string, std::string>> clean;
  for (const auto& [name, bytes] : after) {
    const auto old = earlier.find(name);
    if (old != earlier.end() && old->second == bytes) continue;
    if (!clean) {
      FakePlatform reference;
      SetUpBbs(reference, input, false);
      Main(reference);
      clean = Bulletins(reference);
    }
    const auto written = clean->find(name);
    Require(written != clean->end() && written->second == bytes,
            "after a failure, a bulletin neither as before nor as the run without the fault writes it");
  }
  for (const auto& [name, bytes] : earlier) {
    Require(after.count(name) != 0, "a bulletin that was there went missing");
  }
}

}  // namespace
}  // namespace tarnwick

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick;
  if (size < kHeader) return 0;
  const Input input = Parse(data, size);

  FakePlatform before;
  SetUpBbs(before, input, false);
  const std::map<std::string, std::string> earlier = Bulletins(before);

  FakePlatform platform;
  SetUpBbs(platform, input, true);
  const int status = Main(platform);
  // Where every later operation fails too, the clean-up's removes fail with them. A file
  // whose own removal failed (an old bulletin kept aside, once its list is whole) is left
  // for the next run that holds the lock to sweep.
  if (!FaultPersists(input)) {
    const std::optional<FakeCall> struck = StruckCall(platform, input);
    const std::string kept = struck && struck->op == FakeOp::Remove ? struck->path : "";
    Require(!TemporaryLeft(platform, kept), "a temporary file was left");
  }
  const std::map<std::string, std::string> after = Bulletins(platform);
  if (status == 0 && platform.sharing && platform.first_argument.empty()) {
    CheckSuccess(after, earlier, input);
  } else {
    CheckFailure(after, earlier, input);
  }

  if (FaultPersists(input)) {
    // The disk is writable again: the next run sweeps what the failed one left.
    platform.ClearFaults();
    const int next_status = Main(platform);
    // Only a run holding the lock sweeps.
    if (platform.locks_offered) Require(!TemporaryLeft(platform), "a temporary file was left after the next clean run");
    if (next_status == 0 && platform.sharing && platform.first_argument.empty()) {
      CheckSuccess(Bulletins(platform), earlier, input);
    }
  }
  return 0;
}
