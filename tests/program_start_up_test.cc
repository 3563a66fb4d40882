// The built program's start-up, settings messages and console handling, as a sysop
// meets them: real arguments, a real environment, a real terminal where colour matters.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "expected_messages.h"
#include "run_program.h"
#include "scoped_temp_dir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

using by_hand::kMsgNoCallLog;
using by_hand::kLoraEmpty;
using by_hand::kLoraNotSet;
using by_hand::kNoLora;
using by_hand::Missing;
using namespace std::string_literals;
using by_hand::MsgNoPath;

// Each test gets its own temporary directory as the BBS home. A new fixture object is made for
// each test, so no configuration is carried from one to the next.
class ProgramStartUpTest : public testing::Test {
 protected:
  void SetUp() override {
    // An empty path would leave bbs_ empty as well, and the tests would then write to
    // "/tarnwick.cfg" in the root directory. A fatal failure here keeps the test body from
    // running.
    ASSERT_FALSE(temp_dir_.Path().empty());
    // Drops the separator at the end of the path, because the tests add "/" themselves and compare
    // the resulting paths byte for byte.
    bbs_ = temp_dir_.Path().substr(0, temp_dir_.Path().size() - 1);
  }

  // Replaces what an earlier call wrote under the same name. Binary mode and the string's own
  // length keep line ends and NUL bytes as given, and the temporary stream closes at the end of
  // the statement, before the program is run.
  void WriteConfig(const std::string& bytes, const std::string& name = "tarnwick.cfg") {
    std::ofstream(bbs_ + "/" + name, std::ios::binary) << bytes;
  }
  // Sets LORA over whatever `how` already holds; its other fields go through unchanged.
  Outcome RunWithLora(Invocation how = {}) {
    how.lora = bbs_;
    return RunTarnwick(how);
  }

  ScopedTempDir temp_dir_{"tarnwick-start"};
  std::string bbs_;
};

Invocation WithArguments(std::vector<std::string> arguments) {
  Invocation how;
  how.arguments = std::move(arguments);
  return how;
}

// An empty string is not the same as leaving LORA unset: the program has a message for each.
Invocation WithLora(std::string lora) {
  Invocation how;
  how.lora = std::move(lora);
  return how;
}

Invocation OnTerminal(bool terminal, std::vector<std::string> environment = {}) {
  Invocation how;
  how.error_on_terminal = terminal;
  how.environment = std::move(environment);
  return how;
}

// The whole text is compared, line ends and colour codes included, so a stray byte on either
// stream fails the test.
void ExpectMessage(const Outcome& outcome, const std::string& message) {
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, message);
  EXPECT_EQ(outcome.out, "");
}

// Written out in full and compared byte for byte, so any change to the program's screen has to be
// made here too.
const std::string kUsageScreen =
    "Tarnwick v1.02 - last-call bulletins for the BBS\r\n"
    "Reads the BBS call log LASTCALL.BBS and writes bulletin screens of the last\r\n"
    "calls: mail-system calls and human callers, in ANSI, plain text and AVATAR.\r\n"
    "\r\n"
    "Usage: tarnwick            write the bulletins\r\n"
    "       tarnwick --check    say what a run would read and do; write nothing\r\n"
    "       tarnwick --help     show this screen (also -h, /?, ?, HELP and -?)\r\n"
    "       tarnwick --version  show the version\r\n"
    "\r\n"
    "Set-up: the environment variable LORA names the BBS home directory, which\r\n"
    "holds LASTCALL.BBS and TARNWICK.CFG. Line 1 of TARNWICK.CFG is the BBS name\r\n"
    "shown in the titles, in code page 437 (UTF-8 is converted to it); line 2 is\r\n"
    "the directory that receives the bulletins:\r\n"
    "  lastnod.ans  lastnod.asc  lastnod.avt   mail-system calls\r\n"
    "  lasthum.ans  lasthum.asc  lasthum.avt   human callers\r\n"
    "Later lines may be settings: \"calls = 20\" lists the newest 20 calls of\r\n"
    "each list, \"hide = NAME\" leaves out the calls of that name (up to 32).\r\n"
    "Run as root, it first becomes the user who owns the BBS home directory.\r\n"
    "\r\n"
    "Exit status: 0 when the bulletins are written, after this screen, or when\r\n"
    "--check finds that a run would write them; 1 after a message; the error\r\n"
    "number after a run-time error report.\r\n";

TEST_F(ProgramStartUpTest, HelpWordsShowTheUsageScreen) {
  // The plain word is taken in any letter case, but the options only as spelled here: "--HELP" and
  // "-H" are among the ignored arguments below.
  for (const char* word : {"help", "Help", "HELP", "hElP", "/?", "?", "-?", "--help", "-h"}) {
    SCOPED_TRACE(word);
    // LORA unset: the usage screen needs no settings; a second argument changes nothing.
    for (const Invocation& how : {WithArguments({word}), WithArguments({word, "--version"})}) {
      const Outcome outcome = RunTarnwick(how);
      EXPECT_EQ(outcome.status, 0);
      EXPECT_EQ(outcome.err, "");
      EXPECT_EQ(outcome.out, kUsageScreen);
    }
  }
}

TEST_F(ProgramStartUpTest, VersionRequest) {
  // The first argument decides: "--version --help" still shows the version.
  for (const Invocation& how : {WithArguments({"--version"}), WithArguments({"--version", "--help"})}) {
    const Outcome outcome = RunTarnwick(how);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, "Tarnwick v1.02\r\n");
  }
}

TEST_F(ProgramStartUpTest, OtherArgumentsAreIgnored) {
  // Near misses in case, length or a trailing blank, and an empty argument. The last three have a
  // right word, but in second place, where it does not count.
  const std::vector<std::vector<std::string>> cases = {
      {"/h"}, {"--HELP"}, {"-H"}, {"--Version"}, {"-v"}, {"?x"}, {"help "}, {"/??"}, {""},
      {"run", "HELP"}, {"x", "/?"}, {"x", "--version"}};
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(arguments.front());
    // The run goes on, and with LORA unset it stops at the settings.
    ExpectMessage(RunTarnwick(WithArguments(arguments)), kNoLora + kLoraNotSet);
  }
}

TEST_F(ProgramStartUpTest, LoraUnsetOrEmpty) {
  ExpectMessage(RunTarnwick({}), kNoLora + kLoraNotSet);
  ExpectMessage(RunTarnwick(WithLora("")), kNoLora + kLoraEmpty);
}

// The steps share one configuration file, each writing over the last, so the case without a file
// has to come first. Each message has a fixed first line and a second one with the exact cause.
TEST_F(ProgramStartUpTest, InvalidConfiguration) {
  const std::string message = bbs_ + "/TARNWICK.CFG not found or invalid\r\n";
  const std::string config = bbs_ + "/tarnwick.cfg";
  const std::string no_line2 = "tarnwick: " + config + ": has no line 2, which names the bulletin directory\r\n";
  ExpectMessage(RunWithLora(), message + Missing(config, " (from LORA)"));  // no file at all
  WriteConfig("My Board\r\n");
  ExpectMessage(RunWithLora(), message + no_line2);  // line 2 missing
  WriteConfig("My Board\r\n\r\n" + bbs_ + "\r\n");
  ExpectMessage(RunWithLora(), message + "tarnwick: " + config + ": line 2 is empty; it names the bulletin directory\r\n");
  WriteConfig("My Board\x1a\r\n" + bbs_ + "\r\n");
  ExpectMessage(RunWithLora(), message + no_line2);  // the text ends inside line 1
  // The bytes FF FE are the UTF-16 little-endian byte order mark. The s suffix keeps the NUL
  // bytes; a plain literal would end at the first one, right after the "M".
  WriteConfig("\xFF\xFEM\0y\0\r\0\n\0/\0\r\0\n\0"s);
  ExpectMessage(RunWithLora(), message + "tarnwick: " + config +
                                   ": saved as UTF-16; save it as plain text (UTF-8 or code page 437)\r\n");
  WriteConfig("My Board\r\n/srv/\0bbs\r\n"s);
  ExpectMessage(RunWithLora(), message + "tarnwick: " + config + ": line 2 holds a NUL byte, which no directory name has\r\n");
  // The slash and 4096 letters make 4097 bytes, one more than the limit.
  WriteConfig("My Board\r\n/" + std::string(4096, 'd') + "\r\n");
  ExpectMessage(RunWithLora(), message + "tarnwick: " + config +
                                   ": line 2 is longer than 4096 bytes; it names the bulletin directory\r\n");
  // LORA given with its separator names the same file.
  WriteConfig("My Board\r\n");
  ExpectMessage(RunTarnwick(WithLora(bbs_ + "/")), message + no_line2);
}

TEST_F(ProgramStartUpTest, ConfigurationWithUnixLineEndsAndUpperCaseName) {
  // The directory must exist, or the run would stop at the message about the missing path before
  // it looks for the call log.
  fs::create_directory(bbs_ + "/txt");
  WriteConfig("My Board\n" + bbs_ + "/txt\n", "TARNWICK.CFG");
  // The file was read: the run got as far as the call log.
  ExpectMessage(RunWithLora(), kMsgNoCallLog + Missing(bbs_ + "/lastcall.bbs", " (from LORA)"));
}

TEST_F(ProgramStartUpTest, MessagesAreColouredOnlyOnATerminalWithoutNoColor) {
  if (const std::string why = PseudoTerminalUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const std::string grey = "\x1b[37m";
  const std::string cyan = "\x1b[96m";
  const std::string reset = "\x1b[0m";
  // The configuration names the directory without a slash at its end; the message shows it with
  // one.
  const std::string no_path =
      MsgNoPath(bbs_ + "/nowhere/") + Missing(bbs_ + "/nowhere/", " (line 2 of " + bbs_ + "/tarnwick.cfg)");
  const std::string no_log = kMsgNoCallLog + Missing(bbs_ + "/lastcall.bbs", " (from LORA)");
  struct Case {
    const char* what;
    // Chooses the message: without the directory the run stops at the path message, which is grey,
    // and with it at the missing call log, which is cyan.
    bool bulletin_directory;
    bool terminal;
    std::vector<std::string> environment;
    std::string expected;
  };
  const Case cases[] = {
      {"grey on a terminal", false, true, {}, grey + no_path + reset},
      {"cyan on a terminal", true, true, {}, cyan + no_log + reset},
      {"not a terminal", false, false, {}, no_path},
      {"NO_COLOR", false, true, {"NO_COLOR=1"}, no_path},
      {"NO_COLOR, cyan", true, true, {"NO_COLOR=yes"}, no_log},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one home directory, so the one made for the cyan case must go before the
    // next case, which expects it to be missing.
    fs::remove_all(bbs_ + "/nowhere");
    if (c.bulletin_directory) fs::create_directory(bbs_ + "/nowhere");
    WriteConfig("My Board\r\n" + bbs_ + "/nowhere\r\n");
    ExpectMessage(RunWithLora(OnTerminal(c.terminal, c.environment)), c.expected);
  }
  // The settings messages keep the start-up colour, terminal or not.
  ExpectMessage(RunTarnwick(OnTerminal(true)), kNoLora + kLoraNotSet);
}

TEST_F(ProgramStartUpTest, RuntimeErrorReportNamesOperationFileAndErrorNumber) {
  if (const std::string why = PseudoTerminalUnavailable(); !why.empty()) GTEST_SKIP() << why;
  // A directory in the place of lasthum.ans cannot be replaced by a file: EISDIR, 21.
  const std::string txt = bbs_ + "/txt";
  fs::create_directories(txt + "/lasthum.ans/keep");
  WriteConfig("My Board\r\n" + txt + "\r\n");
  // Creates an empty call log. That is enough for the run to get as far as writing bulletins.
  std::ofstream(bbs_ + "/lastcall.bbs", std::ios::binary).flush();
  const Outcome outcome = RunWithLora(OnTerminal(true));
  EXPECT_EQ(outcome.status, 21);
  // The same failure is told twice: on standard output with the number padded to three digits, on
  // standard error with the system's own words. The exit status is the bare error number.
  EXPECT_EQ(outcome.out, "Runtime error 021 at rename " + txt + "/lasthum.ans.\r\n");
  EXPECT_EQ(outcome.err, "tarnwick: rename " + txt + "/lasthum.ans: Is a directory\r\n");
  // The node pass had finished; the human pass left nothing behind.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(txt)) names.push_back(entry.path().filename());
  // A directory is listed in no particular order. Sorted, the lock file comes first, since a dot
  // sorts before letters.
  std::sort(names.begin(), names.end());
  // lasthum.ans is still the directory made above. There is no lasthum.asc or lasthum.avt, and no
  // temporary; the lock file stays after the run.
  EXPECT_EQ(names, (std::vector<std::string>{".tarnwick.lock", "lasthum.ans", "lastnod.ans", "lastnod.asc", "lastnod.avt"}));
}

// A reader that went away (`tarnwick --help | true`, once true has ended) is a screen
// that never arrived, as on a full device: status 1, not the end of the process by
// SIGPIPE.
TEST_F(ProgramStartUpTest, UsageOrVersionIntoAClosedPipeIsStatusOne) {
  for (const char* argument : {"--help", "--version"}) {
    SCOPED_TRACE(argument);
    std::vector<std::string> words = ProgramCommand(TARNWICK_EXE);
    words.push_back(argument);
    const Outcome outcome = RunIntoAClosedPipe(words);
    // Status 0 would claim that the text had been shown. Nothing is said on the error stream
    // either.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "");
  }
}

}  // namespace
}  // namespace tarnwick
