#include "run/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/run_end.h"
#include "call_log_bytes.h"
#include "expected_messages.h"
#include "fake_bbs.h"
#include "fake_calls.h"
#include "fake_platform.h"
#include "run/message_catalogue.h"

namespace tarnwick {
namespace {

// Unlike the other refusals here, this one is expected without a reason line after it.
const std::string kNoSharing =
    "Your system does not seem to have\r\n"
    "file sharing capabilities.\r\n"
    "TARNWICK requires Files sharing capabilities\r\n"
    "to safely run.\r\n"
    "If you are running in DOS install SHARE.EXE\r\n"
    "If you are running in Windows check Vshare\r\n"
    "If you are running in OS/2 VDM check FCB\r\n"
    "you should not get this message in a OS/2 session not VDM\r\n";

using by_hand::kNoLora;
using by_hand::kLoraNotSet;
using by_hand::Missing;

// The message gives the file name in capitals, while the reason line after it gives the lower-case
// name that was looked for.
const std::string kNoConfigBbs = "/bbs/TARNWICK.CFG not found or invalid\r\n";

using by_hand::kMsgNoCallLog;

// The configuration in these scenes says /nowhere; the trailing separator is part of what the
// program is expected to show.
const std::string kNoPathNowhere = by_hand::MsgNoPath("/nowhere/");

// The reasons that follow each of those in the scenes below.
const std::string kNoConfigMissing = Missing("/bbs/tarnwick.cfg", " (from LORA)");
const std::string kNoCallLogMissing = Missing("/bbs/lastcall.bbs", " (from LORA)");
const std::string kNoPathMissing = Missing("/nowhere/", " (line 2 of /bbs/tarnwick.cfg)");

// Terminal colour sequences: 37 and 96 select a foreground colour, and 0 returns to the terminal's
// default.
const std::string kGrey = "\x1b[37m";
const std::string kCyan = "\x1b[96m";
const std::string kReset = "\x1b[0m";

bool TouchedAFile(const FakePlatform& platform) {
  for (const FakeOp op : {FakeOp::OpenDirectoryToRead, FakeOp::Exists, FakeOp::List, FakeOp::Open, FakeOp::Read, FakeOp::CloseRead,
                          FakeOp::Create, FakeOp::Write, FakeOp::Replace, FakeOp::Remove}) {
    if (CalledOnPrefix(platform, op)) return true;
  }
  return false;
}

// Sets both streams alike; MessageColours sets them one by one, because there the difference
// matters.
void SetTerminals(FakePlatform& platform, bool terminal) {
  platform.output_is_terminal = terminal;
  platform.error_is_terminal = terminal;
}

// The run ends with status 1 and `message` on standard error, nothing on standard output.
void ExpectEndsWithMessage(FakePlatform& platform, const std::string& message) {
  EXPECT_EQ(Main(platform), 1);
  EXPECT_EQ(platform.error, message);
  EXPECT_EQ(platform.output, "");
}

// ---------------------------------------------------------------------------
// A complete run

TEST(Main, CompleteRunPrintsNothingAndEndsWithZero) {
  // On terminals a successful run must stay silent too: a stray colour or reset sequence would
  // show up here.
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminals" : "no terminals");
    FakePlatform platform = CompleteFakeBbs();
    SetTerminals(platform, terminal);
    EXPECT_EQ(Main(platform), 0);
    EXPECT_EQ(platform.output, "");
    EXPECT_EQ(platform.error, "");
  }
}

TEST(Main, ConfigIsClosedBeforeAnyBulletinIsCreated) {
  FakePlatform platform = CompleteFakeBbs();
  ASSERT_EQ(Main(platform), 0);
  const auto closed = IndexOf(platform, FakeOp::CloseRead, "/bbs/tarnwick.cfg");
  // A missing call gives -1, which is less than any index. Without this check, a file that was
  // never closed would pass the comparison at the end.
  ASSERT_NE(closed, -1) << CallList(platform);
  const auto first_create = IndexOfPrefix(platform, FakeOp::Create);
  ASSERT_NE(first_create, -1) << CallList(platform);
  EXPECT_LT(closed, first_create) << CallList(platform);
}

// A fake whose BBS home is swapped for another directory at one moment of the run: the
// home is renamed away, and a home of another board with another log takes its name.
class SwappedHome : public FakePlatform {
 public:
  enum class When { AfterOpening, AtTheNodePass, AtTheHumanPass };

  explicit SwappedHome(std::optional<When> when) : when_(when) {
    environment["LORA"] = "/bbs";
    AddFile("/bbs/tarnwick.cfg", "My Board\r\n/out\r\n");
    AddFile("/bbs/lastcall.bbs", by_hand::LogRecord({1, "Ada Byron", "London", 96, 3, "09:00", "09:10"}) +
                                     by_hand::LogRecord({2, "2:250/1", "Leeds", 144, 1, "10:00", "10:05"}));
    AddDirectory("/out/");
    // The bulletins' first temporary of each pass is the moment of a swap there.
    watch = [this](const FakeCall& call) {
      if (call.op != FakeOp::Create) return;
      if ((when_ == When::AtTheNodePass && call.path.starts_with("/out/.lastnod.ans-")) ||
          (when_ == When::AtTheHumanPass && call.path.starts_with("/out/.lasthum.ans-"))) {
        Swap();
      }
    };
  }

  // Right after the home is opened, before anything in it is read.
  Status BecomeOwnerOf(DirectoryHandle& home) override {
    const Status result = FakePlatform::BecomeOwnerOf(home);
    if (when_ == When::AfterOpening) Swap();
    return result;
  }

  std::size_t CallsBeforeTheSwap() const { return calls_before_the_swap_; }

  std::map<std::string, std::string> Bulletins() const {
    std::map<std::string, std::string> bulletins;
    for (const std::string& name : FilesIn("/out/")) bulletins[name] = Bytes("/out/" + name);
    return bulletins;
  }

 private:
  void Swap() {
    when_.reset();
    calls_before_the_swap_ = calls.size();
    MoveDirectory("/bbs/", "/bbs.away/");
    AddFile("/bbs/tarnwick.cfg", "Other Board\r\n/elsewhere\r\n");
    AddFile("/bbs/lastcall.bbs", by_hand::LogRecord({3, "Eve Other", "Nowhere", 24, 9, "11:00", "11:30"}));
  }

  std::optional<When> when_;
  std::size_t calls_before_the_swap_ = 0;
};

// The home is opened once and held: a directory put in its place later, at any moment of
// the run, changes nothing it reads, neither the settings nor the log of either pass.
TEST(Main, AHomeSwappedForAnotherDirectoryChangesNothingTheRunReads) {
  SwappedHome unswapped(std::nullopt);
  ASSERT_EQ(Main(unswapped), 0) << unswapped.error;
  const std::map<std::string, std::string> expected = unswapped.Bulletins();
  ASSERT_NE(expected.find("lasthum.asc"), expected.end());
  ASSERT_NE(expected.at("lasthum.asc").find("Ada Byron"), std::string::npos);
  ASSERT_NE(expected.at("lastnod.asc").find("2:250/1"), std::string::npos);
  for (const SwappedHome::When when :
       {SwappedHome::When::AfterOpening, SwappedHome::When::AtTheNodePass, SwappedHome::When::AtTheHumanPass}) {
    SCOPED_TRACE(static_cast<int>(when));
    SwappedHome swapped(when);
    EXPECT_EQ(Main(swapped), 0);
    EXPECT_EQ(swapped.error, "");
    EXPECT_EQ(swapped.Bulletins(), expected);
    EXPECT_TRUE(swapped.HasFile("/bbs.away/lastcall.bbs")) << "the home was not swapped";
    // Nothing of the directory that took the home's name is even looked at.
    for (std::size_t i = swapped.CallsBeforeTheSwap(); i < swapped.calls.size(); ++i) {
      EXPECT_FALSE(swapped.calls[i].path.starts_with("/bbs/")) << swapped.calls[i];
    }
    if (when == SwappedHome::When::AfterOpening) {
      EXPECT_TRUE(Called(swapped, FakeOp::Open, "/bbs.away/tarnwick.cfg")) << CallList(swapped);
    }
  }
}

// ---------------------------------------------------------------------------
// Help request

const char* const kHelpWords[] = {"help", "Help", "HELP", "hElP", "heLP", "/?", "?", "-?", "--help", "-h"};

// The words cover "help" in mixed case and the short forms. Each is tried on a board where a full
// run would succeed, so that going on by mistake would show in the calls.
TEST(Main, HelpWordShowsUsageAndTouchesNothing) {
  for (const char* word : kHelpWords) {
    for (const bool terminal : {false, true}) {
      SCOPED_TRACE(std::string("\"") + word + "\"" + (terminal ? " on a terminal" : ""));
      FakePlatform platform = CompleteFakeBbs();
      platform.first_argument = word;
      SetTerminals(platform, terminal);
      EXPECT_EQ(Main(platform), 0);
      EXPECT_EQ(platform.error, "");
      ASSERT_FALSE(platform.output.empty());
      // The first line alone is checked for the version; the rest of the screen is left open here.
      const std::string title = platform.output.substr(0, platform.output.find("\r\n"));
      EXPECT_NE(title.find("Tarnwick v1.02"), std::string::npos) << title;
      // The usage screen is in the start-up colour.
      EXPECT_EQ(platform.output.find('\x1b'), std::string::npos);
      // The whole list is compared, so even a look at the environment would fail the test.
      EXPECT_EQ(platform.calls, (std::vector<FakeCall>{{FakeOp::Sharing, "", ""}, {FakeOp::Argument, "", ""}}))
          << CallList(platform);
    }
  }
}

TEST(Main, VersionRequestShowsTheVersionAndTouchesNothing) {
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "on a terminal" : "redirected");
    FakePlatform platform = CompleteFakeBbs();
    platform.first_argument = "--version";
    SetTerminals(platform, terminal);
    EXPECT_EQ(Main(platform), 0);
    // Here the complete output is fixed: one line, with no colour on a terminal either.
    EXPECT_EQ(platform.output, "Tarnwick v1.02\r\n");
    EXPECT_EQ(platform.error, "");
    EXPECT_EQ(platform.calls, (std::vector<FakeCall>{{FakeOp::Sharing, "", ""}, {FakeOp::Argument, "", ""}}))
        << CallList(platform);
  }
}

TEST(Main, UsageOrVersionThatCannotBeWrittenEndsWithStatusOne) {
  // A full disk or a closed pipe behind standard output; what was asked for never arrived.
  for (const char* argument : {"--help", "/?", "--version"}) {
    for (const int error : {ENOSPC, EPIPE, EIO}) {
      SCOPED_TRACE(std::string(argument) + " failing with " + std::to_string(error));
      FakePlatform platform = CompleteFakeBbs();
      platform.first_argument = argument;
      // The fake refuses the write with this errno, so nothing arrives in output.
      platform.output_write_error = error;
      EXPECT_EQ(Main(platform), 1);
      EXPECT_EQ(platform.output, "");
      // A failed usage screen must not lead on into an ordinary run.
      EXPECT_FALSE(TouchedAFile(platform)) << CallList(platform);
    }
  }
}

TEST(Main, MessageThatCannotBeWrittenKeepsItsStatus) {
  // Standard error failing does not turn a failed run into success, nor a success into failure.
  FakePlatform no_lora;
  // A bare FakePlatform has no LORA, so this run is refused with status 1 whether or not the
  // message can be written.
  no_lora.error_write_error = EIO;
  EXPECT_EQ(Main(no_lora), 1);
  FakePlatform usage;
  // Help needs no LORA, so the same bare platform succeeds, and its output still has to arrive.
  usage.first_argument = "-h";
  usage.error_write_error = EIO;
  EXPECT_EQ(Main(usage), 0);
  EXPECT_NE(usage.output, "");
}

TEST(Main, UsageScreenLinesEndWithCrLf) {
  FakePlatform platform;
  platform.first_argument = "/?";
  ASSERT_EQ(Main(platform), 0);
  const std::string& out = platform.output;
  // With fewer than two characters, the subtraction in the next line would wrap around and substr
  // would throw.
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
  // Looks both ways: each CR needs an LF after it, and each LF a CR before it. The bounds are
  // tested first, so a CR at the very end or an LF at the very start fails instead of reading
  // outside the text.
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r') {
      EXPECT_TRUE(i + 1 < out.size() && out[i + 1] == '\n') << "lone CR at " << i;
    } else if (out[i] == '\n') {
      EXPECT_TRUE(i > 0 && out[i - 1] == '\r') << "lone LF at " << i;
    }
  }
}

TEST(Main, OtherFirstArgumentGoesOn) {
  // With LORA unset, going on means MsgNoLora.
  const std::string not_help[] = {
      "/h", "?x", "help ", "", "/help", "h", "hel", "helpme", "??", "/?/?",
      " ?", "? ", "-?-", "\\?", "HELP?", "he lp", std::string("help\0", 5), "x",
      // Today's spellings count only as written.
      "--HELP", "--Help", "-H", "--help ", "-help", "--h", "---help", "--VERSION", "--Version", "-v",
      "-V", "--version ", "-version", "version",
      // A help word as a second argument never reaches the check; the first one counts.
      "bulletins",
  };
  // One entry is built with an explicit length of 5, so it holds "help" and a NUL byte; from a
  // plain literal it would end at the NUL and be a help word.
  for (const std::string& argument : not_help) {
    SCOPED_TRACE("\"" + argument + "\"");
    FakePlatform platform;
    platform.first_argument = argument;
    ExpectEndsWithMessage(platform, kNoLora + kLoraNotSet);
    // Index 2 means that just the sharing probe (0) and the argument (1) came before it: a word
    // that is not help leads straight on to the settings.
    EXPECT_EQ(IndexOf(platform, FakeOp::Environment, "LORA"), 2) << CallList(platform);
  }
}

TEST(Main, OtherFirstArgumentRunsToTheEnd) {
  // The board is complete here, so the word that is not help has to lead to created bulletins, not
  // merely past the check.
  FakePlatform platform = CompleteFakeBbs();
  platform.first_argument = "/h";
  EXPECT_EQ(Main(platform), 0);
  EXPECT_EQ(platform.output, "");
  EXPECT_EQ(platform.error, "");
  EXPECT_TRUE(CalledOnPrefix(platform, FakeOp::Create));
}

// ---------------------------------------------------------------------------
// Sharing probe

TEST(Main, NoSharingShowsMessageAndDoesNothingElse) {
  struct Case {
    const char* name;
    std::string argument;
    bool terminal;
  };
  // The second case shows the order: without sharing, even a request for help gets the message
  // instead of the usage screen.
  const Case cases[] = {
      {"plain", "", false},
      {"help word given", "/?", false},
      {"on a terminal", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform = CompleteFakeBbs();
    platform.sharing = false;
    platform.first_argument = c.argument;
    SetTerminals(platform, c.terminal);
    ExpectEndsWithMessage(platform, kNoSharing);
    // The probe is the single call: the argument is not even asked for.
    EXPECT_EQ(platform.calls, (std::vector<FakeCall>{{FakeOp::Sharing, "", ""}})) << CallList(platform);
  }
}

// ---------------------------------------------------------------------------
// Settings messages

// Which settings are missing or invalid is the settings' own test; here, how each of
// their messages ends the run: on standard error, before any file is looked at or
// any bulletin made.
TEST(Main, NoLoraMessage) {
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "on a terminal" : "no terminal");
    FakePlatform platform = FakeBbs();
    // Removes the variable altogether; a variable that is set but empty has its own reason and is
    // tested further down.
    platform.environment.erase("LORA");
    SetTerminals(platform, terminal);
    ExpectEndsWithMessage(platform, kNoLora + kLoraNotSet);
    EXPECT_FALSE(TouchedAFile(platform)) << CallList(platform);
  }
}

TEST(Main, NoConfigMessage) {
  struct Case {
    const char* name;
    std::optional<std::string> config;  // nothing: no file
    bool terminal;
    std::string reason;
  };
  // The reason names the line, because the file exists and can be read; a missing file gets the
  // system's own wording instead.
  const std::string empty_line2 = "tarnwick: /bbs/tarnwick.cfg: line 2 is empty; it names the bulletin directory\r\n";
  const Case cases[] = {
      {"file missing", std::nullopt, false, kNoConfigMissing},
      {"line 2 empty", "My Board\r\n\r\n/bbs/txt\r\n", false, empty_line2},
      {"file missing, on a terminal", std::nullopt, true, kNoConfigMissing},
      {"line 2 empty, on a terminal", "My Board\r\n\r\n", true, empty_line2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform = CompleteFakeBbs();
    // Erased first, so that a case without a configuration really has no file.
    platform.files.erase("/bbs/tarnwick.cfg");
    if (c.config) platform.AddFile("/bbs/tarnwick.cfg", *c.config);
    SetTerminals(platform, c.terminal);
    ExpectEndsWithMessage(platform, kNoConfigBbs + c.reason);
    // Creation alone is checked, since looking for the configuration is itself a file operation.
    EXPECT_FALSE(CalledOnPrefix(platform, FakeOp::Create)) << CallList(platform);
  }
}

// Every refusal is followed by one line on standard error that says why: what is wrong
// with a file that exists, what to set, or the full name looked for and where it came
// from. The message before it keeps its bytes.
TEST(Main, EveryRefusalIsFollowedByItsReason) {
  struct Case {
    const char* name;
    void (*set_up)(FakePlatform&);
    std::string error;
  };
  const std::string no_config = kNoConfigBbs + "tarnwick: /bbs/tarnwick.cfg: ";
  const Case cases[] = {
      {"LORA not set", [](FakePlatform& p) { p.environment.erase("LORA"); }, kNoLora + kLoraNotSet},
      {"LORA empty", [](FakePlatform& p) { p.environment["LORA"] = ""; }, kNoLora + by_hand::kLoraEmpty},
      {"LORA not set, on Windows",
       [](FakePlatform& p) {
         p.environment.erase("LORA");
         p.separator = '\\';
       },
       kNoLora + "tarnwick: LORA is not set: it names the BBS directory, e.g. set LORA=C:\\BBS\r\n"},
      {"no tarnwick.cfg", [](FakePlatform& p) { p.files.erase("/bbs/tarnwick.cfg"); }, kNoConfigBbs + kNoConfigMissing},
      {"no line 2", [](FakePlatform& p) { p.AddFile("/bbs/tarnwick.cfg", "My Board"); },
       no_config + "has no line 2, which names the bulletin directory\r\n"},
      {"text ends in line 1", [](FakePlatform& p) { p.AddFile("/bbs/tarnwick.cfg", "My Board\x1a\r\n/bbs/txt\r\n"); },
       no_config + "has no line 2, which names the bulletin directory\r\n"},
      {"empty line 2", [](FakePlatform& p) { p.AddFile("/bbs/tarnwick.cfg", "My Board\r\n\r\n"); },
       no_config + "line 2 is empty; it names the bulletin directory\r\n"},
      {"line 2 over its bound",
       [](FakePlatform& p) { p.AddFile("/bbs/tarnwick.cfg", "My Board\r\n/" + std::string(4096, 'd') + "\r\n"); },
       no_config + "line 2 is longer than 4096 bytes; it names the bulletin directory\r\n"},
      {"UTF-16", [](FakePlatform& p) { p.AddFile("/bbs/tarnwick.cfg", std::string("\xFF\xFEM\0\r\0\n\0/\0\r\0\n\0", 14)); },
       no_config + "saved as UTF-16; save it as plain text (UTF-8 or code page 437)\r\n"},
      {"UTF-16 without a mark", [](FakePlatform& p) { p.AddFile("/bbs/tarnwick.cfg", std::string("M\0y\0\r\0\n\0/\0\r\0\n\0", 14)); },
       no_config + "saved as UTF-16; save it as plain text (UTF-8 or code page 437)\r\n"},
      {"NUL in line 2", [](FakePlatform& p) { p.AddFile("/bbs/tarnwick.cfg", std::string("My\r\n/bbs/\0txt\r\n", 15)); },
       no_config + "line 2 holds a NUL byte, which no directory name has\r\n"},
      // A wrong setting after line 2: the line is named.
      {"calls in words", [](FakePlatform& p) { p.AddFile("/bbs/tarnwick.cfg", "My\r\n/bbs/txt\r\ncalls = many\r\n"); },
       no_config + "line 3: calls must be a whole number from 1 to 9999\r\n"},
      {"calls twice", [](FakePlatform& p) { p.AddFile("/bbs/tarnwick.cfg", "My\r\n/bbs/txt\r\ncalls = 5\r\ncalls = 6"); },
       no_config + "line 4: calls is set a second time; keep one calls line\r\n"},
      {"hide without a name", [](FakePlatform& p) { p.AddFile("/bbs/tarnwick.cfg", "My\r\n/bbs/txt\r\n\r\nhide =\r\n"); },
       no_config + "line 4: hide must name a caller, as the call log holds the name\r\n"},
      {"hide of a name no caller has",
       [](FakePlatform& p) { p.AddFile("/bbs/tarnwick.cfg", "My\r\n/bbs/txt\r\nhide = " + std::string(36, 'n')); },
       no_config + "line 3: hide names no caller: a name in the call log has at most 35 bytes\r\n"},
      {"a 33rd hide",
       [](FakePlatform& p) {
         std::string config = "My\r\n/bbs/txt\r\n";
         for (int i = 0; i <= 32; ++i) config += "hide = caller " + std::to_string(i) + "\r\n";
         p.AddFile("/bbs/tarnwick.cfg", config);
       },
       no_config + "line 35: hide may be given at most 32 times\r\n"},
      // set LORA="C:\BBS" on Windows keeps the quotes.
      {"LORA in quotes", [](FakePlatform& p) { p.environment["LORA"] = "\"/bbs\""; },
       "\"/bbs\"/TARNWICK.CFG not found or invalid\r\n"
       "tarnwick: \"/bbs\"/tarnwick.cfg: No such file or directory (from LORA); the quotes are part of LORA's "
       "value: set it without them\r\n"},
      {"LORA in quotes, a reason of the system's",
       [](FakePlatform& p) {
         p.environment["LORA"] = "\"/bbs\"";
         p.FailOn(FakeOp::OpenDirectoryToRead, EINVAL);
       },
       "\"/bbs\"/TARNWICK.CFG not found or invalid\r\n"
       "tarnwick: \"/bbs\"/tarnwick.cfg: Invalid argument; the quotes are part of LORA's value: set it without them\r\n"},
      {"no bulletin directory", [](FakePlatform& p) { p.AddFile("/bbs/tarnwick.cfg", "My Board\r\n/nowhere\r\n"); },
       kNoPathNowhere + kNoPathMissing},
      {"no call log", [](FakePlatform& p) { p.files.erase("/bbs/lastcall.bbs"); }, kMsgNoCallLog + kNoCallLogMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform = CompleteFakeBbs();
    c.set_up(platform);
    ExpectEndsWithMessage(platform, c.error);
  }
}

// A root run in a home of root's that a group other than root's, or everyone, may write
// has no user whose run it is, and whatever it read there could be anyone's: it reads
// nothing in it and writes nothing. Root's own group is root; a user's own run, or a
// bulletin directory of that kind, goes on as it is.
TEST(Main, RootRunRefusesAHomeOfRootsThatOthersMayWrite) {
  struct Case {
    const char* name;
    bool as_root;
    std::string directory;
    std::uint32_t group;
    std::uint32_t permissions;
    bool refused;
  };
  const Case cases[] = {
      {"its group may write it", true, "/bbs/", 4243, 02775, true},
      {"everyone may write it, sticky", true, "/bbs/", 0, 01777, true},
      {"everyone may write it", true, "/bbs/", 4243, 0757, true},
      {"root's own group may write it", true, "/bbs/", 0, 0775, false},
      {"only root may write it", true, "/bbs/", 4243, 0755, false},
      {"a user's own run", false, "/bbs/", 4243, 02775, false},
      {"a bulletin directory everyone may write", true, "/bbs/txt/", 0, 01777, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform = CompleteFakeBbs();
    platform.as_root = c.as_root;
    platform.directory_ownership[c.directory] = {0, c.group, c.permissions};
    if (c.refused) {
      ExpectEndsWithMessage(platform, by_hand::RootsHomeOpenToOthers("/bbs/"));
      EXPECT_FALSE(CalledOnPrefix(platform, FakeOp::Open)) << CallList(platform);
      EXPECT_FALSE(CalledOnPrefix(platform, FakeOp::Create)) << CallList(platform);
      continue;
    }
    EXPECT_EQ(Main(platform), 0);
    EXPECT_EQ(platform.error, "");
    EXPECT_TRUE(CalledOnPrefix(platform, FakeOp::Replace, "/bbs/txt/.lasthum.avt-")) << CallList(platform);
    EXPECT_EQ(platform.as_root, c.as_root);
    EXPECT_EQ(platform.user_name, "root");
  }
}

// A directory that is missing because of how its name was written gets the cure in its
// reason: a space or quotes that a shell or editor left in LORA or line 2, a relative
// line 2, a Windows path on a system of slashes. The message keeps its bytes.
TEST(Main, ANameWrittenAmissNamesItsCure) {
  struct Case {
    const char* name;
    std::string lora;
    std::string line2;
    char separator;
    std::string error;
  };
  const std::string from_lora = ": No such file or directory (from LORA); ";
  const std::string from_line2 = ": No such file or directory (line 2 of /bbs/tarnwick.cfg); ";
  const Case cases[] = {
      {"LORA ends with a space", "/bbs ", "/bbs/txt", '/',
       "/bbs /TARNWICK.CFG not found or invalid\r\ntarnwick: /bbs /tarnwick.cfg" + from_lora +
           "LORA ends with a space: set it without\r\n"},
      {"LORA starts with a space", " /bbs", "/bbs/txt", '/',
       " /bbs/TARNWICK.CFG not found or invalid\r\ntarnwick:  /bbs/tarnwick.cfg" + from_lora +
           "LORA starts with a space: set it without\r\n"},
      {"LORA in single quotes", "'/bbs'", "/bbs/txt", '/',
       "'/bbs'/TARNWICK.CFG not found or invalid\r\ntarnwick: '/bbs'/tarnwick.cfg" + from_lora +
           "the quotes are part of LORA's value: set it without them\r\n"},
      {"line 2 ends with a space", "/bbs", "/nowhere ", '/',
       by_hand::MsgNoPath("/nowhere /") + "tarnwick: /nowhere /" + from_line2 + "line 2 ends with a space: remove it\r\n"},
      {"line 2 starts with a space", "/bbs", " /nowhere", '/',
       by_hand::MsgNoPath(" /nowhere/") + "tarnwick:  /nowhere/" + from_line2 + "line 2 starts with a space: remove it\r\n"},
      {"line 2 in quotes", "/bbs", "\"/nowhere\"", '/',
       by_hand::MsgNoPath("\"/nowhere\"/") + "tarnwick: \"/nowhere\"/" + from_line2 +
           "the quotes are part of line 2: write the path without them\r\n"},
      {"line 2 in single quotes", "/bbs", "'/nowhere'", '/',
       by_hand::MsgNoPath("'/nowhere'/") + "tarnwick: '/nowhere'/" + from_line2 +
           "the quotes are part of line 2: write the path without them\r\n"},
      {"line 2 relative", "/bbs", "nowhere", '/',
       by_hand::MsgNoPath("nowhere/") + "tarnwick: nowhere/" + from_line2 +
           "line 2 is relative to the directory the run starts in: write the whole path\r\n"},
      {"line 2 relative, a dot first", "/bbs", "./nowhere", '/',
       by_hand::MsgNoPath("./nowhere/") + "tarnwick: ./nowhere/" + from_line2 +
           "line 2 is relative to the directory the run starts in: write the whole path\r\n"},
      // A backslash shows as \x5c here, in the message too, where it is no separator.
      {"line 2 a Windows path", "/bbs", "C:\\BBS\\TXT", '/',
       by_hand::MsgNoPath("C:\\x5cBBS\\x5cTXT/") + "tarnwick: C:\\x5cBBS\\x5cTXT/" + from_line2 +
           "line 2 is a Windows path, which names nothing here: write this system's path, e.g. /srv/bbs/txt\r\n"},
      {"line 2 a Windows share", "/bbs", "\\\\server\\bbs", '/',
       by_hand::MsgNoPath("\\x5c\\x5cserver\\x5cbbs/") + "tarnwick: \\x5c\\x5cserver\\x5cbbs/" + from_line2 +
           "line 2 is a Windows path, which names nothing here: write this system's path, e.g. /srv/bbs/txt\r\n"},
      // A whole path that is simply not there has no cure but the directory.
      {"line 2 whole and missing", "/bbs", "/nowhere", '/', kNoPathNowhere + kNoPathMissing},
      // cmd's set LORA=C:\BBS && tarnwick keeps the space before the &&.
      {"LORA ends with a space, on Windows", "C:\\BBS ", "/bbs/txt", '\\',
       "C:\\BBS \\TARNWICK.CFG not found or invalid\r\ntarnwick: C:\\BBS \\tarnwick.cfg" + from_lora +
           "LORA ends with a space, as set LORA=C:\\BBS && \xE2\x80\xA6 leaves one: set it without "
           "(set \"LORA=C:\\BBS\" && \xE2\x80\xA6)\r\n"},
      {"line 2 relative, on Windows", "C:\\BBS", "TXT", '\\',
       by_hand::MsgNoPath("TXT\\") + "tarnwick: TXT\\: No such file or directory (line 2 of C:\\BBS\\tarnwick.cfg); "
           "line 2 is relative to the directory the run starts in: write the whole path\r\n"},
      {"line 2 whole, on Windows", "C:\\BBS", "C:\\BBS\\TXT", '\\',
       by_hand::MsgNoPath("C:\\BBS\\TXT\\") + "tarnwick: C:\\BBS\\TXT\\: No such file or directory (line 2 of C:\\BBS\\tarnwick.cfg)\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform = CompleteFakeBbs();
    platform.separator = c.separator;
    if (c.separator == '\\') platform.name_encoding = NameEncoding::CodePage();
    platform.environment["LORA"] = c.lora;
    // The BBS home as it is, for the cases of line 2.
    const std::string home = c.separator == '/' ? "/bbs/" : "C:\\BBS\\";
    platform.AddDirectory(home);
    platform.AddFile(home + "tarnwick.cfg", "My Board\r\n" + c.line2 + "\r\n");
    ExpectEndsWithMessage(platform, c.error);
  }
}

// A name reaches the console as the viewer shows names, in the message as in its
// reason line: a byte that is no printable character of the system's names is \xHH, so
// that none acts on the terminal; an ordinary name keeps its bytes.
TEST(Main, NamesInMessagesAndReasonLinesAreShownSafely) {
  struct Case {
    const char* name;
    NameEncoding encoding;
    std::string lora;
    std::string error;
  };
  const Case cases[] = {
      {"escape and bell", NameEncoding::Utf8(), "/b\x1b]0;x\x07",
       "/b\\x1b]0;x\\x07/TARNWICK.CFG not found or invalid\r\n"
       "tarnwick: /b\\x1b]0;x\\x07/tarnwick.cfg: No such file or directory (from LORA)\r\n"},
      {"invalid UTF-8, a C1 control, UTF-8 kept", NameEncoding::Utf8(), "/b\xE9\xC2\x9B\xC3\xA9",
       "/b\\xe9\\xc2\\x9b\xC3\xA9/TARNWICK.CFG not found or invalid\r\n"
       "tarnwick: /b\\xe9\\xc2\\x9b\xC3\xA9/tarnwick.cfg: No such file or directory (from LORA)\r\n"},
      // Four characters that spell an escape do not pass for the byte.
      {"an escape spelt out", NameEncoding::Utf8(), "/b\\x1b",
       "/b\\x5cx1b/TARNWICK.CFG not found or invalid\r\n"
       "tarnwick: /b\\x5cx1b/tarnwick.cfg: No such file or directory (from LORA)\r\n"},
      // In a Windows code page every byte but a control byte is a character.
      {"code page", NameEncoding::CodePage(), "/b\xE9\x9B\x1b",
       "/b\xE9\x9B\\x1b/TARNWICK.CFG not found or invalid\r\n"
       "tarnwick: /b\xE9\x9B\\x1b/tarnwick.cfg: No such file or directory (from LORA)\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.environment["LORA"] = c.lora;
    platform.name_encoding = c.encoding;
    ExpectEndsWithMessage(platform, c.error);
  }
  // The run-time error report and its reason too.
  FakePlatform platform = CompleteFakeBbs();
  platform.environment["LORA"] = "/bbs\x1b";
  platform.files["/bbs\x1b/tarnwick.cfg"] = platform.files.at("/bbs/tarnwick.cfg");
  platform.AddDirectory("/bbs\x1b/");
  platform.FailOn(FakeOp::Read, EIO);
  EXPECT_EQ(Main(platform), EIO);
  EXPECT_EQ(platform.output, "Runtime error 005 at read /bbs\\x1b/tarnwick.cfg.\r\n");
  EXPECT_EQ(platform.error, "tarnwick: read /bbs\\x1b/tarnwick.cfg: Input/output error\r\n");
}

// Line 2 reaches both lines of MsgNoPath's subject, and the lock's message, shown safely;
// ESC[8m there would hide the reason line that follows.
TEST(Main, LineTwoInMessagesIsShownSafely) {
  const std::string hidden = "/t\x1b[8m";
  const std::string shown = "/t\\x1b[8m/";
  FakePlatform platform = CompleteFakeBbs();
  platform.AddFile("/bbs/tarnwick.cfg", "My Board\r\n" + hidden + "\r\n");
  ExpectEndsWithMessage(platform, by_hand::MsgNoPath(shown) + "tarnwick: " + shown +
                                      ": No such file or directory (line 2 of /bbs/tarnwick.cfg)\r\n");
  FakePlatform busy = CompleteFakeBbs();
  busy.AddFile("/bbs/tarnwick.cfg", "My Board\r\n" + hidden + "\r\n");
  busy.AddDirectory(hidden + "/");
  busy.lock_busy = true;
  EXPECT_EQ(Main(busy), 1);
  EXPECT_EQ(busy.error, "The path " + shown + " is locked by another run\r\n"
                        "that did not end within a minute; no bulletin was written\r\n"
                        "tarnwick: " + shown + ".tarnwick.lock: held by another run all the wait\r\n");
}

// ---------------------------------------------------------------------------
// Colours

enum class Scene { NoPath, NoCallLog, NoLora, NoConfig, NoSharing };

// Each scene spoils one thing on a complete board, so the run gets as far as the refusal it stands
// for.
FakePlatform PlatformFor(Scene scene) {
  FakePlatform platform = CompleteFakeBbs();
  switch (scene) {
    case Scene::NoPath:
      platform.AddFile("/bbs/tarnwick.cfg", "My Board\r\n/nowhere\r\n");
      break;
    case Scene::NoCallLog:
      platform.files.erase("/bbs/lastcall.bbs");
      break;
    case Scene::NoLora:
      platform.environment.erase("LORA");
      break;
    case Scene::NoConfig:
      platform.files.erase("/bbs/tarnwick.cfg");
      break;
    case Scene::NoSharing:
      platform.sharing = false;
      break;
  }
  return platform;
}

TEST(Main, MessageColours) {
  struct Case {
    const char* name;
    Scene scene;
    bool error_terminal;
    bool output_terminal;
    // Unset and set to an empty string are different cases, which is why this is optional.
    std::optional<std::string> no_color;
    std::string error;
  };
  // Two refusals have a colour, grey for the path and cyan for the call log; the other three stay
  // plain even with both terminals. The colour spans message and reason, with the reset after the
  // last line ending. Standard error decides: a terminal on standard output alone adds nothing.
  // NO_COLOR turns colour off when it holds any text, "0" included, but not when it is empty.
  const Case cases[] = {
      {"path, terminal", Scene::NoPath, true, false, std::nullopt, kGrey + kNoPathNowhere + kNoPathMissing + kReset},
      {"path, both terminals", Scene::NoPath, true, true, std::nullopt,
       kGrey + kNoPathNowhere + kNoPathMissing + kReset},
      {"path, not a terminal", Scene::NoPath, false, false, std::nullopt, kNoPathNowhere + kNoPathMissing},
      {"path, only stdout a terminal", Scene::NoPath, false, true, std::nullopt, kNoPathNowhere + kNoPathMissing},
      {"path, NO_COLOR=1", Scene::NoPath, true, true, "1", kNoPathNowhere + kNoPathMissing},
      {"path, NO_COLOR empty", Scene::NoPath, true, false, "", kGrey + kNoPathNowhere + kNoPathMissing + kReset},
      {"call log, terminal", Scene::NoCallLog, true, false, std::nullopt, kCyan + kMsgNoCallLog + kNoCallLogMissing + kReset},
      {"call log, not a terminal", Scene::NoCallLog, false, false, std::nullopt, kMsgNoCallLog + kNoCallLogMissing},
      {"call log, only stdout a terminal", Scene::NoCallLog, false, true, std::nullopt, kMsgNoCallLog + kNoCallLogMissing},
      {"call log, NO_COLOR=1", Scene::NoCallLog, true, false, "1", kMsgNoCallLog + kNoCallLogMissing},
      {"call log, NO_COLOR=0", Scene::NoCallLog, true, false, "0", kMsgNoCallLog + kNoCallLogMissing},
      {"LORA, terminal", Scene::NoLora, true, true, std::nullopt, kNoLora + kLoraNotSet},
      {"config, terminal", Scene::NoConfig, true, true, std::nullopt, kNoConfigBbs + kNoConfigMissing},
      {"sharing, terminal", Scene::NoSharing, true, true, std::nullopt, kNoSharing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform = PlatformFor(c.scene);
    platform.error_is_terminal = c.error_terminal;
    platform.output_is_terminal = c.output_terminal;
    // The variable is added only when the case has a value, an empty one included.
    if (c.no_color) platform.environment["NO_COLOR"] = *c.no_color;
    ExpectEndsWithMessage(platform, c.error);
  }
}

// ---------------------------------------------------------------------------
// Run-time error report

TEST(Main, RuntimeErrorOnConfig) {
  struct Case {
    const char* name;
    FakeOp operation;
    int error;
    std::string output;
    std::string reason;
  };
  // The report's form for every width of number is RuntimeErrorReport's own test.
  const Case cases[] = {
      {"read", FakeOp::Read, 5, "Runtime error 005 at read /bbs/tarnwick.cfg.\r\n",
       "tarnwick: read /bbs/tarnwick.cfg: Input/output error\r\n"},
      {"close, four digits", FakeOp::CloseRead, 1234, "Runtime error 1234 at close /bbs/tarnwick.cfg.\r\n",
       "tarnwick: close /bbs/tarnwick.cfg: Unknown error 1234\r\n"},
  };
  for (const Case& c : cases) {
    for (const bool terminal : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (terminal ? ", on terminals" : ""));
      FakePlatform platform = CompleteFakeBbs();
      SetTerminals(platform, terminal);
      platform.FailOn(c.operation, c.error);
      EXPECT_EQ(Main(platform), c.error);
      EXPECT_EQ(platform.output, c.output);
      EXPECT_EQ(platform.error, c.reason);
      // The error must end the run before the first bulletin is made.
      EXPECT_FALSE(CalledOnPrefix(platform, FakeOp::Create)) << CallList(platform);
    }
  }
}

// Only a regular file is read: a FIFO would wait for a writer, a device never end.
TEST(Main, CallLogThatIsNoRegularFileIsMsgNoCallLog) {
  struct Case {
    const char* name;
    FakePlatform::Kind kind;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {"FIFO or device", FakePlatform::Kind::Special, 1,
       kMsgNoCallLog + "tarnwick: /bbs/lastcall.bbs: not a call log (not a regular file)\r\n"},
      {"link to a file", FakePlatform::Kind::LinkToFile, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform = CompleteFakeBbs();
    platform.files.at("/bbs/lastcall.bbs").kind = c.kind;
    EXPECT_EQ(Main(platform), c.status);
    EXPECT_EQ(platform.error, c.error);
    EXPECT_EQ(platform.output, "");
  }
}

// What the platform that the program made had printed when it was destroyed.
std::string g_printed;

// Main makes and destroys the platform itself in the tests below, so its output has to be saved in
// g_printed before it goes.
class PlatformOfTheProgram : public FakePlatform {
 public:
  // Each destruction replaces the text of the one before, standard output first and standard error
  // after it.
  ~PlatformOfTheProgram() override { g_printed = output + error; }
};

std::unique_ptr<Platform> MakePlatform(int argc, char** argv) {
  auto platform = std::make_unique<PlatformOfTheProgram>();
  // The platform takes its first argument from argv[1] and touches it only when argc says that it
  // is there.
  if (argc > 1) platform->first_argument = argv[1];
  return platform;
}
// Throws before a platform exists, so there is nothing to print on and no destructor that would
// store text.
std::unique_ptr<Platform> MakeNoPlatform(int, char**) { throw std::bad_alloc(); }

// The program's entry makes its platform inside the guard too.
TEST(Main, ProgramMakesItsPlatformThenRuns) {
  // Writable arrays, because argv holds pointers to non-const characters.
  char program[] = "tarnwick";
  char help[] = "/?";
  char* argv[] = {program, help, nullptr};
  // A count of 1 hides the help word that is also in argv, so this run goes on and is refused for
  // the missing LORA.
  EXPECT_EQ(Main(1, argv, MakePlatform), 1);
  EXPECT_EQ(g_printed, kNoLora + kLoraNotSet);
  // The same argv with a count of 2 reaches the help word and succeeds.
  EXPECT_EQ(Main(2, argv, MakePlatform), 0);
  EXPECT_NE(g_printed.find("Tarnwick v1.02"), std::string::npos) << g_printed;
  // No platform, no console: only the status tells.
  EXPECT_EQ(Main(2, argv, MakeNoPlatform), 203);
}

TEST(RuntimeErrorReport, Form) {
  struct Case {
    RuntimeErrorExit error;
    std::string report;
  };
  const Case cases[] = {
      {{2, "open", "/srv/bbs/tarnwick.cfg"}, "Runtime error 002 at open /srv/bbs/tarnwick.cfg.\r\n"},
      {{5, "read", "/bbs/tarnwick.cfg"}, "Runtime error 005 at read /bbs/tarnwick.cfg.\r\n"},
      {{12, "read", "/bbs/tarnwick.cfg"}, "Runtime error 012 at read /bbs/tarnwick.cfg.\r\n"},
      {{100, "read", "/bbs/lastcall.bbs"}, "Runtime error 100 at read /bbs/lastcall.bbs.\r\n"},
      {{101, "write", "/bbs/txt/lastnod.ans"}, "Runtime error 101 at write /bbs/txt/lastnod.ans.\r\n"},
      {{1234, "read", "/bbs/tarnwick.cfg"}, "Runtime error 1234 at read /bbs/tarnwick.cfg.\r\n"},
      {{123456, "close", "/x"}, "Runtime error 123456 at close /x.\r\n"},
      {{1, "chown", "/t\x1b]0;x\x07/lasthum.ans"}, "Runtime error 001 at chown /t\\x1b]0;x\\x07/lasthum.ans.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    EXPECT_EQ(RuntimeErrorReport(c.error, NameEncoding::Utf8()), c.report);
  }
}

}  // namespace
}  // namespace tarnwick
