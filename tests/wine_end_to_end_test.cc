// The Windows program, cross-built, run under Wine as a sysop on Windows runs it: LORA
// a drive path, a real tarnwick.cfg, lastcall.bbs and bulletin directory. The same board
// also goes through the program of this build, and the two must write the same bytes.

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board_files.h"
#include "expected_bulletin.h"
#include "expected_messages.h"
#include "expected_outcome.h"
#include "run_program.h"
#include "scoped_temp_dir.h"

namespace tarnwick {
namespace {

constexpr const char* kHostExe = TARNWICK_EXE;
// Either program is started through `timeout`, which gives each run a deadline.
constexpr const char* kTimeout = "/usr/bin/timeout";

namespace fs = std::filesystem;
using namespace by_hand;

constexpr const char* kDeadlineSeconds = "60";
// Every Wine program starts without address-space randomisation: without Wine's
// preloader (not packaged everywhere) a randomly placed mapping may take the fixed
// address of Wine's shared user data, and the program then ends with status 1 before
// it runs ("failed to map the shared user data", hidden by WINEDEBUG=-all).
constexpr const char* kNoRandomLayout = "/usr/bin/setarch";

// `err` is one line of the system's reason about `subject`, in words of the system's
// own (Wine's differ from Windows').
void ExpectReason(const std::string& err, const std::string& subject) {
  const std::string start = "tarnwick: " + subject + ": ";
  EXPECT_EQ(err.substr(0, start.size()), start);
  EXPECT_GT(err.size(), start.size() + 2) << err;
  EXPECT_EQ(err.find("\r\n", start.size()), err.size() - 2) << err;
}

// The reasons that follow MsgNoLora on Windows: what to set there.
const std::string kLoraNotSetOnWindows =
    "tarnwick: LORA is not set: it names the BBS directory, e.g. set LORA=C:\\BBS\r\n";
const std::string kLoraEmptyOnWindows =
    "tarnwick: LORA is empty: it names the BBS directory, e.g. set LORA=C:\\BBS\r\n";

// The run ended with status 1, `message` on standard error and then the reason for the
// missing `subject`, in the system's words, and where its name came from.
void ExpectEndedWithMissing(const Outcome& outcome, const std::string& message, const std::string& subject,
                            const std::string& origin) {
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err.substr(0, message.size()), message);
  const std::string reason = outcome.err.size() > message.size() ? outcome.err.substr(message.size()) : "";
  ExpectReason(reason, subject);
  const std::string end = origin + "\r\n";
  EXPECT_TRUE(reason.size() > end.size() && reason.substr(reason.size() - end.size()) == end) << reason;
}

// The run ended with status 1, `message` on standard error and then the reason.
void ExpectEndedWithMessageAndReason(const Outcome& outcome, const std::string& message, const std::string& subject) {
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err.substr(0, message.size()), message);
  ExpectReason(outcome.err.size() > message.size() ? outcome.err.substr(message.size()) : "", subject);
}

// Code-page 437 letters (81h u-umlaut, 94h o-umlaut) pass through both programs as bytes.
const Call kMailDenHaag{{2, "2:280/5003.1", "Den Haag", 192, 17, "02:10", "02:11"}, true,
                        "2:280/5003.1" + Spaces(10), "2   " "  19200" " 02:10" " 02:11" "    17" + Spaces(5),
                        "Den Haag" + Spaces(15)};
const Call kJuergen{{7, "J\x81rgen M\x94ller", "Z\x81rich", 576, 3, "19:44", "20:02"}, false,
                    "J\x81rgen M\x94ller" + Spaces(9), "7   " "  57600" " 19:44" " 20:02" "     3" + Spaces(5),
                    "Z\x81rich" + Spaces(17)};
const Call kBartholomew{{3, "Bartholomew Fenwick-Ashdown", "Castelnuovo di Garfagnana", 24, 250, "09:00", "09:59"},
                        false, "Bartholomew Fenwick-As",
                        "3   " "   2400" " 09:00" " 09:59" "   250" + Spaces(5), "Castelnuovo di Garfagna"};
const Call kMailTallinn{{14, "2:490/12", "Tallinn", 336, 1, "23:58", "00:03"}, true,
                        "2:490/12" + Spaces(14), "14   " "  33600" " 23:58" " 00:03" "     1" + Spaces(5),
                        "Tallinn" + Spaces(16)};

using Log = std::vector<const Call*>;
const Log kMixedBoard = {&kMailDenHaag, &kJuergen, &kBartholomew, &kMailTallinn};

// Wine shows the host's root as drive Z:.
std::string OnDriveZ(const std::string& host_path) {
  std::string path = "Z:" + host_path;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::vector<std::string> WineEnvironment() {
  std::vector<std::string> environment = {"WINEPREFIX=" TARNWICK_WINEPREFIX, "WINEDEBUG=-all"};
  if (const char* home = std::getenv("HOME")) environment.push_back(std::string("HOME=") + home);
  return environment;
}

// A board at <root>/<name>: tarnwick.cfg and lastcall.bbs, bulletins to <root>/<name>/txt.
struct BoardDirectory {
  std::string bbs;
  std::string txt;
};

class WineEndToEndTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_dir_.Path().empty());
    root_ = temp_dir_.Path().substr(0, temp_dir_.Path().size() - 1);
  }

  // A board for the Windows program, whose configuration names its directory on drive Z:.
  BoardDirectory WindowsBoard(const Log& log, const std::string& name = "win") {
    return MakeBoard(name, log, [](const std::string& path) { return OnDriveZ(path); });
  }
  BoardDirectory HostBoard(const Log& log, const std::string& name = "host") {
    return MakeBoard(name, log, [](const std::string& path) { return path; });
  }

  template <typename Spelling>
  BoardDirectory MakeBoard(const std::string& name, const Log& log, Spelling spelling) {
    BoardDirectory board{root_ + "/" + name, root_ + "/" + name + "/txt"};
    fs::create_directories(board.txt);
    WriteFile(board.bbs + "/tarnwick.cfg", kMyBoard.name + "\r\n" + spelling(board.txt) + "\r\n");
    WriteFile(board.bbs + "/lastcall.bbs", LogOf(log));
    return board;
  }

  static Outcome RunWindows(const std::optional<std::string>& lora, std::vector<std::string> arguments = {}) {
    Invocation how;
    how.program = kTimeout;
    how.lora = lora;
    how.environment = WineEnvironment();
    how.arguments = {"-s", "KILL", kDeadlineSeconds, kNoRandomLayout, "-R", "wine", TARNWICK_WINDOWS_EXE};
    how.arguments.insert(how.arguments.end(), arguments.begin(), arguments.end());
    return RunTarnwick(how);
  }
  static Outcome RunHost(const std::optional<std::string>& lora, std::vector<std::string> arguments = {}) {
    Invocation how;
    how.program = kTimeout;
    how.lora = lora;
    how.arguments = {"-s", "KILL", kDeadlineSeconds, kHostExe};
    how.arguments.insert(how.arguments.end(), arguments.begin(), arguments.end());
    return RunTarnwick(how);
  }

  // The six bulletins for `log`, and in the directory nothing else but `others`.
  static void ExpectAllBulletins(const BoardDirectory& board, const Log& log,
                                 const std::vector<std::string>& others = {}) {
    std::vector<std::string> names = kBulletinNamesSorted;
    names.insert(names.end(), others.begin(), others.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Listing(board.txt), names);
    for (const RunBulletin& bulletin : kAllBulletins) {
      EXPECT_EQ(ReadFile(board.txt + "/" + bulletin.name), WholeBulletin(bulletin.fmt, bulletin.nodes, kMyBoard, log))
          << bulletin.name;
    }
  }

  ScopedTempDir temp_dir_{"tarnwick-wine"};
  std::string root_;
};

TEST_F(WineEndToEndTest, BothProgramsWriteTheSameSixBulletins) {
  const BoardDirectory windows = WindowsBoard(kMixedBoard);
  const BoardDirectory host = HostBoard(kMixedBoard);
  // LORA without its backslash: the program adds it.
  ExpectQuietSuccess(RunWindows(OnDriveZ(windows.bbs)));
  ExpectQuietSuccess(RunHost(host.bbs));
  ExpectAllBulletins(windows, kMixedBoard);
  ExpectAllBulletins(host, kMixedBoard);
  for (const RunBulletin& bulletin : kAllBulletins) {
    EXPECT_EQ(ReadFile(windows.txt + "/" + bulletin.name), ReadFile(host.txt + "/" + bulletin.name))
        << bulletin.name;
  }
}

// The settings after line 2 read the same on both systems: the newest call of each
// list, a caller hidden by a name in code page 437 in another case, the call being
// written left for the next run.
TEST_F(WineEndToEndTest, BothProgramsListTheSameNewestCalls) {
  const BoardDirectory windows = WindowsBoard(kMixedBoard);
  const BoardDirectory host = HostBoard(kMixedBoard);
  for (const BoardDirectory& board : {windows, host}) {
    WriteFile(board.bbs + "/tarnwick.cfg", ReadFile(board.bbs + "/tarnwick.cfg") +
                                               "Notes of the sysop\r\ncalls = 1\r\nhide = j\x81rgen m\x94LLER\r\n");
    WriteFile(board.bbs + "/lastcall.bbs", LogOf(kMixedBoard) + LogOf({&kJuergen}).substr(0, 50));
  }
  ExpectQuietSuccess(RunWindows(OnDriveZ(windows.bbs)));
  ExpectQuietSuccess(RunHost(host.bbs));
  for (const BoardDirectory& board : {windows, host}) {
    ExpectAllBulletins(board, {&kBartholomew, &kMailTallinn});
  }
}

// Files copied from a DOS system carry upper-case names; Windows matches names without
// regard to case, so each is the file the program means, never a second one beside it.
// The viewer built for Windows shows the bulletins as the host's viewer does, on a
// terminal and as an HTML page.
TEST_F(WineEndToEndTest, BothViewersShowTheSame) {
  const BoardDirectory board = HostBoard(kMixedBoard);
  ExpectQuietSuccess(RunHost(board.bbs));
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"lastnod.ans"}, {"lasthum.avt"}, {"lasthum.asc"},
                                             {"--html", "lastnod.ans", "lasthum.avt"}}) {
    SCOPED_TRACE(arguments.back());
    Invocation host;
    host.program = kTimeout;
    host.cwd = board.txt;
    host.arguments = {"-s", "KILL", kDeadlineSeconds, TARNWICK_VIEW_EXE};
    host.arguments.insert(host.arguments.end(), arguments.begin(), arguments.end());
    Invocation windows = host;
    windows.environment = WineEnvironment();
    windows.arguments = {"-s", "KILL", kDeadlineSeconds, kNoRandomLayout, "-R", "wine", TARNWICK_WINDOWS_VIEW_EXE};
    windows.arguments.insert(windows.arguments.end(), arguments.begin(), arguments.end());
    const Outcome on_host = RunTarnwick(host);
    const Outcome on_windows = RunTarnwick(windows);
    ASSERT_EQ(on_host.status, 0) << on_host.err;
    EXPECT_FALSE(on_host.out.empty());
    EXPECT_EQ(on_windows.status, 0);
    EXPECT_EQ(on_windows.out, on_host.out);
    EXPECT_EQ(on_windows.err, "");
  }
}

TEST_F(WineEndToEndTest, EarlierBulletinsAreReplacedWhateverTheirLetterCase) {
  const BoardDirectory board = WindowsBoard(kMixedBoard);
  fs::rename(board.bbs + "/lastcall.bbs", board.bbs + "/LASTCALL.BBS");
  fs::rename(board.bbs + "/tarnwick.cfg", board.bbs + "/TARNWICK.CFG");
  for (const RunBulletin& bulletin : kAllBulletins) WriteFile(board.txt + "/" + bulletin.name, "yesterday\r\n");
  fs::rename(board.txt + "/lastnod.ans", board.txt + "/LASTNOD.ANS");
  fs::rename(board.txt + "/lasthum.avt", board.txt + "/LastHum.Avt");
  ExpectQuietSuccess(RunWindows(OnDriveZ(board.bbs) + "\\"));
  std::vector<std::string> names = Listing(board.txt);
  ASSERT_EQ(names.size(), 6u);
  for (std::string& name : names) {
    const std::string on_disk = name;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    for (const RunBulletin& bulletin : kAllBulletins) {
      if (name == bulletin.name) {
        EXPECT_EQ(ReadFile(board.txt + "/" + on_disk), WholeBulletin(bulletin.fmt, bulletin.nodes, kMyBoard, kMixedBoard))
            << on_disk;
      }
    }
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, kBulletinNamesSorted);
}

TEST_F(WineEndToEndTest, HelpAndArgumentsAsOnDos) {
  // The usage screen is the same bytes in both programs.
  const Outcome host = RunHost(std::nullopt, {"/?"});
  ASSERT_EQ(host.status, 0);
  ASSERT_EQ(host.out.find("Tarnwick v1.02"), 0u) << host.out;
  for (const char* word : {"/?", "?", "HELP", "help", "-?", "--help", "-h"}) {
    SCOPED_TRACE(word);
    const Outcome windows = RunWindows(std::nullopt, {word, "extra"});
    EXPECT_EQ(windows.status, 0);
    EXPECT_EQ(windows.out, host.out);
    EXPECT_EQ(windows.err, "");
  }
  const Outcome version = RunWindows(std::nullopt, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Tarnwick v1.02\r\n");
  EXPECT_EQ(version.err, "");
  // Anything else goes on to the settings, which stop without LORA.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"/h"}, {"x", "/?"}, {"/? x"}, {"?x"}, {"--HELP"}, {"-H"}}) {
    SCOPED_TRACE(arguments.front());
    ExpectEndedWithMessage(RunWindows(std::nullopt, arguments), kNoLora + kLoraNotSetOnWindows);
  }
}

TEST_F(WineEndToEndTest, MessagesNameWindowsPaths) {
  const BoardDirectory board = WindowsBoard(kMixedBoard);
  const std::string lora = OnDriveZ(board.bbs);
  ExpectEndedWithMessage(RunWindows(""), kNoLora + kLoraEmptyOnWindows);

  fs::rename(board.bbs + "/lastcall.bbs", board.bbs + "/lastcall.old");
  ExpectEndedWithMissing(RunWindows(lora), kMsgNoCallLog, lora + "\\lastcall.bbs", " (from LORA)");

  fs::remove_all(board.txt);
  ExpectEndedWithMissing(RunWindows(lora), MsgNoPath(OnDriveZ(board.txt) + "\\"), OnDriveZ(board.txt) + "\\",
                         " (line 2 of " + lora + "\\tarnwick.cfg)");

  fs::remove(board.bbs + "/tarnwick.cfg");
  ExpectEndedWithMissing(RunWindows(lora), lora + "\\TARNWICK.CFG not found or invalid\r\n", lora + "\\tarnwick.cfg",
                         " (from LORA)");
  // set LORA="C:\BBS" keeps its quotes: the reason says so.
  const std::string quoted = "\"" + lora + "\"";
  const Outcome with_quotes = RunWindows(quoted);
  EXPECT_EQ(with_quotes.status, 1);
  const std::string quoted_message = quoted + "\\TARNWICK.CFG not found or invalid\r\n";
  EXPECT_EQ(with_quotes.err.substr(0, quoted_message.size()), quoted_message);
  const std::string quotes_note = "; the quotes are part of LORA's value: set it without them\r\n";
  EXPECT_TRUE(with_quotes.err.size() > quotes_note.size() &&
              with_quotes.err.substr(with_quotes.err.size() - quotes_note.size()) == quotes_note)
      << with_quotes.err;
  EXPECT_EQ(Listing(board.bbs), std::vector<std::string>{"lastcall.old"});
}

// Redirected, --check's lines are of one encoding, the ANSI code page's (1252 under Wine
// here), the board name's glyphs too: a line 1 of UTF-8 shows é as E9h, and ═, which
// 1252 lacks, as "?", among names that are bytes of that code page.
TEST_F(WineEndToEndTest, CheckWritesTheBoardNameInTheCodePageOfItsOtherLines) {
  const BoardDirectory board = WindowsBoard(kMixedBoard);
  const std::string lora = OnDriveZ(board.bbs);
  WriteFile(board.bbs + "/tarnwick.cfg", "Caf\xC3\xA9 \xE2\x95\x90\r\n" + OnDriveZ(board.txt) + "\r\n");
  const Outcome outcome = RunWindows(lora, {"--check"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const std::string line = "Board name:          Caf\xE9 ?\r\n";
  EXPECT_NE(outcome.out.find("\r\n" + line), std::string::npos) << outcome.out;
}

// The text a terminal was sent, without its control sequences (ESC [ ... final byte),
// with which Wine draws its console there.
std::string WithoutControlSequences(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1b') {
      text += bytes[i];
      continue;
    }
    if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
    }
  }
  return text;
}

// On a console --check shows the board name's glyphs as themselves, ═ too, which the
// ANSI code page lacks: Wine, given a console on a pseudo-terminal, draws it there in
// the terminal's UTF-8.
TEST_F(WineEndToEndTest, CheckShowsTheBoardNameInItsGlyphsOnAConsole) {
  const BoardDirectory board = WindowsBoard(kMixedBoard);
  WriteFile(board.bbs + "/tarnwick.cfg", "Caf\xC3\xA9 \xE2\x95\x90\r\n" + OnDriveZ(board.txt) + "\r\n");
  Invocation how;
  how.program = kTimeout;
  how.lora = OnDriveZ(board.bbs);
  how.environment = WineEnvironment();
  how.arguments = {"-s", "KILL", kDeadlineSeconds, "/usr/bin/script", "-qec",
                   std::string("/usr/bin/env LC_ALL=C.UTF-8 ") + kNoRandomLayout + " -R wine " + TARNWICK_WINDOWS_EXE +
                       " --check",
                   "/dev/null"};
  const Outcome outcome = RunTarnwick(how);
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  const std::string shown = WithoutControlSequences(outcome.out);
  EXPECT_NE(shown.find("Board name:          Caf\xC3\xA9 \xE2\x95\x90\r"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Caf\xC3\xA9 ?"), std::string::npos) << shown;
}

// A name in a reason line is shown by the characters the ANSI code page makes of its
// bytes (1252 under Wine here): the five bytes 1252 leaves undefined become the C1
// controls of their value (9Dh an OSC introducer, which would let a line 2 retitle the
// console), and are escaped as controls are; its letters and signs stay as they are.
TEST_F(WineEndToEndTest, ReasonsEscapeWhatTheCodePageMakesAControl) {
  const BoardDirectory board = WindowsBoard(kMixedBoard);
  const std::string lora = OnDriveZ(board.bbs);
  struct Case {
    std::string byte;
    std::string shown;
  };
  const Case cases[] = {{"\x81", "\\x81"}, {"\x8D", "\\x8d"}, {"\x8F", "\\x8f"}, {"\x90", "\\x90"},
                        {"\x9D", "\\x9d"}, {"\x1B", "\\x1b"}, {"\x9B", "\x9B"}, {"\x80", "\x80"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const std::string line2 = lora + "\\no" + c.byte + "]0;x";
    WriteFile(board.bbs + "/tarnwick.cfg", kMyBoard.name + "\r\n" + line2 + "\r\n");
    const Outcome outcome = RunWindows(lora);
    EXPECT_EQ(outcome.status, 1);
    const std::string reason = "tarnwick: " + lora + "\\no" + c.shown + "]0;x\\: ";
    const std::size_t at = outcome.err.find("tarnwick: ");
    ASSERT_NE(at, std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.substr(at, reason.size()), reason);
  }
}

// What --check says of a board of kMixedBoard that the running account may write and
// lock, LORA naming its BBS directory.
std::string CheckOfWritableMixedBoard(const BoardDirectory& board) {
  const std::string lora = OnDriveZ(board.bbs);
  return CheckHead("My Board", lora + "\\") +
         "Bulletin directory:  " + OnDriveZ(board.txt) + "\\ (line 2)\r\n"
         "Writable:            yes, by this user\r\n"
         "Lock:                free: no other run holds it\r\n"
         "Call log:            " + lora + "\\lastcall.bbs\r\n"
         "Calls:               4 whole records of 86 bytes: 2 mail-system calls, 2 human callers\r\n"
         "Partial record:      none\r\n" +
         kCheckWouldWrite;
}

// tarnwick.exe --check: what a run would do, with the names as Windows spells them, and
// nothing written: no bulletin, no temporary, no lock file.
TEST_F(WineEndToEndTest, CheckSaysWhatARunWouldDoAndWritesNothing) {
  const BoardDirectory board = WindowsBoard(kMixedBoard);
  const std::string lora = OnDriveZ(board.bbs);
  const Outcome outcome = RunWindows(lora, {"--check"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, CheckOfWritableMixedBoard(board));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(std::distance(fs::directory_iterator(board.txt), fs::directory_iterator()), 0);
}

// A name in tarnwick.cfg is bytes in the ANSI code page (1252 under Wine here: E9h is
// e-acute), which Wine stores on the host in UTF-8; a message shows the bytes as read.
TEST_F(WineEndToEndTest, ANonAsciiDirectoryNameOpensTheDirectoryOfThatName) {
  const BoardDirectory board = WindowsBoard(kMixedBoard);
  const std::string host_txt = root_ + "/win/t\xC3\xA9xt";
  const std::string cfg_txt = OnDriveZ(root_ + "/win/t") + "\xE9xt";
  WriteFile(board.bbs + "/tarnwick.cfg", kMyBoard.name + "\r\n" + cfg_txt + "\r\n");
  Invocation how;
  how.program = kTimeout;
  how.lora = OnDriveZ(board.bbs);
  how.environment = WineEnvironment();
  // Host names in UTF-8, whatever locale the tests run in.
  how.arguments = {"-s", "KILL", kDeadlineSeconds, "/usr/bin/env", "LC_ALL=C.UTF-8", kNoRandomLayout, "-R", "wine", TARNWICK_WINDOWS_EXE};
  // The reason shows the name's bytes too: on Windows they are characters of the ANSI code page.
  ExpectEndedWithMissing(RunTarnwick(how), MsgNoPath(cfg_txt + "\\"), cfg_txt + "\\",
                         " (line 2 of " + how.lora.value() + "\\tarnwick.cfg)");
  fs::create_directory(host_txt);
  ExpectQuietSuccess(RunTarnwick(how));
  ExpectAllBulletins(BoardDirectory{board.bbs, host_txt}, kMixedBoard);
}

struct NotAFileCase {
  const char* name;
  const char* entry;  // in the BBS directory
  const char* target;  // of a link; a FIFO when empty
};

const NotAFileCase kNotAFileCases[] = {
    {"log links to /dev/zero", "lastcall.bbs", "/dev/zero"},
    {"log links to /dev/null", "lastcall.bbs", "/dev/null"},
    {"log is a FIFO", "lastcall.bbs", ""},
    {"configuration links to /dev/zero", "tarnwick.cfg", "/dev/zero"},
    {"configuration is a FIFO", "tarnwick.cfg", ""},
    {"configuration is a directory", "tarnwick.cfg", nullptr},
};

TEST_F(WineEndToEndTest, OnlyRegularFilesAreRead) {
  for (const NotAFileCase& c : kNotAFileCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ + "/win");
    const BoardDirectory board = WindowsBoard(kMixedBoard);
    const std::string path = board.bbs + "/" + c.entry;
    fs::remove(path);
    if (c.target == nullptr) {
      fs::create_directory(path);
    } else if (*c.target == '\0') {
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    } else {
      fs::create_symlink(c.target, path);
    }
    const std::string lora = OnDriveZ(board.bbs);
    const bool log = std::string(c.entry) == "lastcall.bbs";
    ExpectEndedWithMessageAndReason(RunWindows(lora),
                                    log ? kMsgNoCallLog : lora + "\\TARNWICK.CFG not found or invalid\r\n",
                                    lora + "\\" + c.entry);
  }
}

TEST_F(WineEndToEndTest, FailingWriteIsRuntimeError101AndLeavesTheBulletinsAlone) {
  const BoardDirectory board = WindowsBoard(kMixedBoard);
  for (const RunBulletin& bulletin : kAllBulletins) WriteFile(board.txt + "/" + bulletin.name, "yesterday\r\n");
  Invocation how;
  how.program = kTimeout;
  how.lora = OnDriveZ(board.bbs);
  how.environment = WineEnvironment();
  // Windows has no SIGXFSZ, and Wine does not catch it: ignored, the write fails instead.
  how.arguments = {"-s", "KILL", kDeadlineSeconds, "/usr/bin/env", "--ignore-signal=XFSZ", kNoRandomLayout, "-R", "wine",
                   TARNWICK_WINDOWS_EXE};
  how.file_size_limit = 300;
  // The limit must bind the program, not a Wine server that its start would launch.
  ASSERT_EQ(RunWindows(std::nullopt, {"/?"}).status, 0);
  const Outcome outcome = RunTarnwick(how);
  EXPECT_EQ(outcome.status, 101);
  EXPECT_EQ(outcome.out, "Runtime error 101 at write " + OnDriveZ(board.txt) + "\\lastnod.ans.\r\n");
  ExpectReason(outcome.err, "write " + OnDriveZ(board.txt) + "\\lastnod.ans");
  EXPECT_EQ(Listing(board.txt), kBulletinNamesSorted);
  for (const RunBulletin& bulletin : kAllBulletins) EXPECT_EQ(ReadFile(board.txt + "/" + bulletin.name), "yesterday\r\n");
}

// What a killed run (End Task, a power cut) left is removed by the next run, under the
// lock; files of other names stay.
TEST_F(WineEndToEndTest, AbandonedTemporaryFilesAreSweptUnderTheLock) {
  const BoardDirectory board = WindowsBoard(kMixedBoard);
  const std::vector<std::string> abandoned = {".lastnod.ans-abcd1234.tmp", ".lasthum.avt-0z9y8x7w.tmp"};
  const std::vector<std::string> others = {".lastnod.ans-abc.tmp", ".notes-abcd1234.tmp", "lastnod.ans.tmp"};
  for (const std::string& name : abandoned) WriteFile(board.txt + "/" + name, "half a bulletin");
  for (const std::string& name : others) WriteFile(board.txt + "/" + name, "the sysop's");
  ExpectQuietSuccess(RunWindows(OnDriveZ(board.bbs)));
  EXPECT_TRUE(fs::is_regular_file(board.txt + "/.tarnwick.lock")) << "the lock file stays";
  ExpectAllBulletins(board, kMixedBoard, others);
}

// Runs started together on one board take the lock in turn; each leaves whole bulletins.
TEST_F(WineEndToEndTest, ConcurrentRunsEndWhole) {
  std::vector<const Call*> many(20000, &kJuergen);
  many.push_back(&kMailTallinn);
  const BoardDirectory board = WindowsBoard(many);
  std::vector<Outcome> outcomes(4);
  std::vector<std::thread> runs;
  for (Outcome& outcome : outcomes) {
    runs.emplace_back([&outcome, &board] { outcome = RunWindows(OnDriveZ(board.bbs)); });
  }
  for (std::thread& run : runs) run.join();
  for (const Outcome& outcome : outcomes) ExpectQuietSuccess(outcome);
  ExpectAllBulletins(board, many);
}

// Ctrl-C, as Wine delivers SIGINT to a console program, during a long run.
TEST_F(WineEndToEndTest, InterruptedRunLeavesNoTemporaryFile) {
  std::vector<const Call*> many(300000, &kJuergen);
  many.push_back(&kMailDenHaag);
  const BoardDirectory board = WindowsBoard(many);
  for (const RunBulletin& bulletin : kAllBulletins) WriteFile(board.txt + "/" + bulletin.name, "yesterday\r\n");

  std::vector<std::string> environment = WineEnvironment();
  environment.push_back("PATH=/usr/bin:/bin");
  environment.push_back("LORA=" + OnDriveZ(board.bbs));
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string wine = "wine";
  std::string setarch = kNoRandomLayout;
  std::string fixed = "-R";
  std::string exe = TARNWICK_WINDOWS_EXE;
  char* argv[] = {setarch.data(), fixed.data(), wine.data(), exe.data(), nullptr};

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::execve(setarch.c_str(), argv, envp.data());
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  // Interrupt once the human pass has its temporary files.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool seen = false;
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    for (const std::string& name : Listing(board.txt)) seen = seen || name.rfind(".lasthum.", 0) == 0;
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(seen) << "the human pass never started";
  ::kill(pid, SIGINT);
  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "the run did not end after Ctrl-C";
  }
  // Ended as Windows ends a program on Ctrl-C: STATUS_CONTROL_C_EXIT, of which the host
  // sees the low byte.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0x3A);
  // A file marked for removal goes when its last handle is closed, and Wine's server
  // closes those of an ended process a moment after the host sees it end.
  std::vector<std::string> left = Listing(board.txt);
  for (int wait = 0; wait < 200 && left != kBulletinNamesSorted; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    left = Listing(board.txt);
  }
  EXPECT_EQ(left, kBulletinNamesSorted) << "temporary files stayed";
  // The node pass was complete; the human pass was not, and left the old bulletins.
  for (const RunBulletin& bulletin : kAllBulletins) {
    if (bulletin.nodes) {
      EXPECT_EQ(ReadFile(board.txt + "/" + bulletin.name),
                WholeBulletin(bulletin.fmt, true, kMyBoard, {&kMailDenHaag}))
          << bulletin.name;
    } else {
      EXPECT_EQ(ReadFile(board.txt + "/" + bulletin.name), "yesterday\r\n") << bulletin.name;
    }
  }
}


// ---------------------------------------------------------------------------
// What a sysop of another country, an editor of today or someone who may write the
// bulletin directory brings to the Windows program.

// The six of yesterday in `directory`.
void PutOldBulletins(const std::string& directory) {
  for (const RunBulletin& bulletin : kAllBulletins) WriteFile(directory + "/" + bulletin.name, OldBytes(bulletin.name));
}

void ExpectOldBulletins(const std::string& directory) {
  for (const RunBulletin& bulletin : kAllBulletins) {
    EXPECT_EQ(ReadFile(directory + "/" + bulletin.name), OldBytes(bulletin.name)) << bulletin.name;
  }
}

// A Windows program `exe` run in `cwd` (the tests' own when empty) with further
// variables set for Wine itself (host names in UTF-8, whatever locale the tests run in,
// unless `wine_environment` says otherwise).
Outcome RunUnderWine(const char* exe, const std::optional<std::string>& lora, const std::string& cwd,
                     const std::vector<std::string>& wine_environment, const std::vector<std::string>& arguments) {
  Invocation how;
  how.program = kTimeout;
  how.lora = lora;
  how.cwd = cwd;
  how.environment = WineEnvironment();
  how.arguments = {"-s", "KILL", kDeadlineSeconds, "/usr/bin/env", "LC_ALL=C.UTF-8"};
  how.arguments.insert(how.arguments.end(), wine_environment.begin(), wine_environment.end());
  how.arguments.insert(how.arguments.end(), {kNoRandomLayout, "-R", "wine", exe});
  how.arguments.insert(how.arguments.end(), arguments.begin(), arguments.end());
  return RunTarnwick(how);
}

// A run of the Windows program with further variables set for Wine itself.
Outcome RunWindowsIn(const std::string& lora, const std::vector<std::string>& wine_environment) {
  return RunUnderWine(TARNWICK_WINDOWS_EXE, lora, "", wine_environment, {});
}

// A double-byte code page reads a lead byte and 5Ch as one character, not as a letter
// and a backslash: 表 (95h 5Ch), ソ (83h 5Ch) and 能 (94h 5Ch) in code page 932
// (Japanese), 乗 (81h 5Ch) in 936 (simplified Chinese), 許 (B3h 5Ch) in 950 (traditional
// Chinese). Wine takes the ANSI code page from the host's locale, made here from its
// sources.
struct DoubleByteCase {
  const char* locale;
  const char* utf8;       // the name on the host
  const char* code_page;  // the same name in tarnwick.cfg
};

const DoubleByteCase kDoubleByteCases[] = {
    {"ja_JP", "\xE8\xA1\xA8", "\x95\x5C"},  // 表
    {"ja_JP", "\xE3\x82\xBD", "\x83\x5C"},  // ソ
    {"ja_JP", "\xE8\x83\xBD", "\x94\x5C"},  // 能
    {"zh_CN", "\xE4\xB9\x97", "\x81\x5C"},  // 乗
    {"zh_TW", "\xE8\xA8\xB1", "\xB3\x5C"},  // 許
};

// Makes the host's locales `names` (UTF-8) under `locales`; says why not when it cannot.
std::string MakeLocales(const std::string& locales, const std::vector<std::string>& names) {
  if (::access("/usr/bin/localedef", X_OK) != 0) return "no localedef here to make the locales";
  fs::create_directory(locales);
  for (const std::string& locale : names) {
    const std::string made_at = locales + "/" + locale + ".UTF-8";
    if (fs::exists(made_at)) continue;
    Invocation localedef;
    localedef.program = kTimeout;
    localedef.arguments = {"-s", "KILL", kDeadlineSeconds, "/usr/bin/localedef", "-i", locale, "-f", "UTF-8", made_at};
    const Outcome made = RunTarnwick(localedef);
    // localedef also ends with 1 after a mere warning: what counts is the locale it wrote.
    if (!fs::exists(made_at + "/LC_CTYPE")) {
      return "localedef made no " + locale + " locale (status " + std::to_string(made.status) + "): " + made.err;
    }
  }
  return "";
}

TEST_F(WineEndToEndTest, ADirectoryNameEndingInADoubleByteCharacterGetsItsSeparator) {
  const std::string locales = root_ + "/locales";
  if (const std::string why = MakeLocales(locales, {"ja_JP", "zh_CN", "zh_TW"}); !why.empty()) GTEST_SKIP() << why;

  for (const DoubleByteCase& c : kDoubleByteCases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.utf8);
    const std::vector<std::string> in_locale = {"LOCPATH=" + locales, std::string("LC_ALL=") + c.locale + ".UTF-8"};
    fs::remove_all(root_ + "/win");
    const BoardDirectory board = WindowsBoard(kMixedBoard);
    const std::string named = board.bbs + "/" + c.utf8;
    const std::string in_config = OnDriveZ(board.bbs) + "\\" + c.code_page;

    // Missing, it is named with the bytes as read and its own separator.
    WriteFile(board.bbs + "/tarnwick.cfg", kMyBoard.name + "\r\n" + in_config + "\r\n");
    ExpectEndedWithMissing(RunWindowsIn(OnDriveZ(board.bbs), in_locale), MsgNoPath(in_config + "\\"), in_config + "\\",
                           " (line 2 of " + OnDriveZ(board.bbs) + "\\tarnwick.cfg)");
    EXPECT_EQ(Listing(board.bbs), (std::vector<std::string>{"lastcall.bbs", "tarnwick.cfg", "txt"}));

    fs::create_directory(named);
    for (const std::string& line2 : {in_config, in_config + "\\"}) {
      SCOPED_TRACE(line2.size() == in_config.size() ? "no separator of its own" : "its own separator");
      fs::remove_all(named);
      fs::create_directory(named);
      WriteFile(board.bbs + "/tarnwick.cfg", kMyBoard.name + "\r\n" + line2 + "\r\n");
      ExpectQuietSuccess(RunWindowsIn(OnDriveZ(board.bbs), in_locale));
      ExpectAllBulletins(BoardDirectory{board.bbs, named}, kMixedBoard);
      EXPECT_EQ(Listing(board.bbs), (std::vector<std::string>{"lastcall.bbs", "tarnwick.cfg", "txt", c.utf8}));
    }

    // The BBS itself in such a directory: LORA as the host passes it to Wine, in UTF-8.
    fs::rename(board.bbs + "/lastcall.bbs", named + "/lastcall.bbs");
    WriteFile(named + "/tarnwick.cfg", kMyBoard.name + "\r\n" + OnDriveZ(board.txt) + "\r\n");
    fs::remove(board.bbs + "/tarnwick.cfg");
    ExpectQuietSuccess(RunWindowsIn(OnDriveZ(named), in_locale));
    ExpectAllBulletins(board, kMixedBoard);
  }
}

// Whoever may write the bulletin directory must not make a run that is stronger (a
// scheduled task of another account) create or open a file elsewhere.
TEST_F(WineEndToEndTest, ALinkPlantedAsTheLockFileIsNotFollowed) {
  const BoardDirectory windows = WindowsBoard(kMixedBoard);
  const BoardDirectory host = HostBoard(kMixedBoard);
  fs::create_directory(root_ + "/elsewhere");
  for (const BoardDirectory* board : {&windows, &host}) {
    PutOldBulletins(board->txt);
    fs::create_symlink(root_ + "/elsewhere/planted.dll", board->txt + "/" + kLockName);
  }
  ExpectEndedWithMessageAndReason(RunWindows(OnDriveZ(windows.bbs)), MsgNoPath(OnDriveZ(windows.txt) + "\\"),
                                  OnDriveZ(windows.txt) + "\\" + kLockName);
  // As the program of this system refuses the same board.
  ExpectEndedWithMessage(RunHost(host.bbs), MsgNoPath(host.txt + "/") + "tarnwick: " + host.txt + "/" + kLockName +
                                                ": not a lock file of this program (not a regular file); remove it\r\n");
  EXPECT_EQ(Listing(root_ + "/elsewhere"), std::vector<std::string>{});
  for (const BoardDirectory* board : {&windows, &host}) {
    ExpectOldBulletins(board->txt);
    EXPECT_TRUE(fs::is_symlink(board->txt + "/" + kLockName));
  }
}

// The immutable flag on a host file for as long as this lives: what makes the file
// read-only to root too, as the read-only attribute is to every user of Windows.
class Immutable {
 public:
  explicit Immutable(const std::string& path) : path_(path) { error_ = Set(true); }
  ~Immutable() {
    if (error_ == 0) Set(false);
  }
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  /// 0 when the flag is set, else why not.
  int Error() const { return error_; }

 private:
  int Set(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    int flags = 0;
    int error = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? 0 : errno;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    if (error == 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) error = errno;
    ::close(fd);
    return error;
  }

  std::string path_;
  int error_ = 0;
};

// A sysop who made the lock file read-only (or a copy that came so) still gets runs: the
// run takes the attribute off, as the file's owner may, and opens the file for writing.
TEST_F(WineEndToEndTest, AReadOnlyLockFileStillLocks) {
  const BoardDirectory board = WindowsBoard(kMixedBoard);
  const std::string lock = board.txt + "/" + kLockName;
  WriteFile(lock, "");
  // No write permission is what Wine shows as the read-only attribute.
  fs::permissions(lock, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first run" : "second run");
    ExpectQuietSuccess(RunWindows(OnDriveZ(board.bbs)));
    ExpectAllBulletins(board, kMixedBoard);
  }
}

// A lock file the run may not write is refused, as the lock file of another account is:
// only those who may write may hold the lock. Made immutable, which even root cannot
// write or change, as a file whose access list lets this account only read; its write
// permission kept, so that Wine shows no read-only attribute.
TEST_F(WineEndToEndTest, ALockFileThatCannotBeWrittenIsRefused) {
  const BoardDirectory board = WindowsBoard(kMixedBoard);
  const std::string lock = board.txt + "/" + kLockName;
  WriteFile(lock, "");
  PutOldBulletins(board.txt);
  const Immutable immutable(lock);
  if (immutable.Error() != 0) {
    GTEST_SKIP() << "this file system cannot make a file immutable here: " << std::strerror(immutable.Error());
  }
  ExpectEndedWithMessageAndReason(RunWindows(OnDriveZ(board.bbs)), MsgNoPath(OnDriveZ(board.txt) + "\\"),
                                  OnDriveZ(board.txt) + "\\" + kLockName);
  ExpectOldBulletins(board.txt);
}

// A read-only lock file that this account cannot make writable (a sysop's, a copy that
// came so) still locks: locking needs no more than reading. The file is left as it is,
// by a run and by --check. Immutable on the host, as the attribute of a file this
// account may not change is on Windows: no run may clear it.
TEST_F(WineEndToEndTest, AReadOnlyLockFileThisAccountCannotChangeStillLocks) {
  const BoardDirectory board = WindowsBoard(kMixedBoard);
  const std::string lock = board.txt + "/" + kLockName;
  WriteFile(lock, "");
  const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(lock, read_only);
  {
    const Immutable immutable(lock);
    if (immutable.Error() != 0) {
      GTEST_SKIP() << "this file system cannot make a file immutable here: " << std::strerror(immutable.Error());
    }
    const Outcome check = RunWindows(OnDriveZ(board.bbs), {"--check"});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_NE(check.out.find("Lock:                free: no other run holds it\r\n"), std::string::npos) << check.out;
    ExpectQuietSuccess(RunWindows(OnDriveZ(board.bbs)));
    ExpectAllBulletins(board, kMixedBoard);
  }
  EXPECT_EQ(fs::status(lock).permissions(), read_only);
  // Where the account could make it writable, --check leaves it as it is all the same.
  EXPECT_EQ(RunWindows(OnDriveZ(board.bbs), {"--check"}).status, 0);
  EXPECT_EQ(fs::status(lock).permissions(), read_only);
}

}  // namespace

// A Wine prefix owned by nobody; empty when none was given.
extern const char* const kNobodyWinePrefix;

namespace {

// Empty where nobody has a Wine prefix of its own to run in, else why not: Wine runs
// only in a prefix owned by the account that runs it.
std::string NobodyHasNoWinePrefix() {
  const std::string prefix = kNobodyWinePrefix;
  if (prefix.empty()) return "no Wine prefix of nobody's was given (TARNWICK_NOBODY_WINEPREFIX; .ci/windows makes one)";
  struct stat about {};
  if (::stat(prefix.c_str(), &about) != 0) {
    return prefix + ", the Wine prefix of nobody's: " + std::strerror(errno) + " (made for one CI run, it goes with it)";
  }
  if (!S_ISDIR(about.st_mode) || about.st_uid != kNobody) return prefix + " is no directory of nobody's to run Wine in";
  return "";
}

// What a file is and when it last changed, in words, so that a file left as it was
// compares equal and any change of it, even of its attributes alone, shows.
std::string FileState(const std::string& path) {
  struct stat about {};
  if (::lstat(path.c_str(), &about) != 0) return path + ": " + std::strerror(errno);
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(about.st_mode & 07777));
  return "file " + std::to_string(about.st_ino) + ", mode " + mode + ", owner " + std::to_string(about.st_uid) + ":" +
         std::to_string(about.st_gid) + ", " + std::to_string(about.st_size) + " bytes, written at " +
         std::to_string(about.st_mtim.tv_sec) + "." + std::to_string(about.st_mtim.tv_nsec) + ", changed at " +
         std::to_string(about.st_ctim.tv_sec) + "." + std::to_string(about.st_ctim.tv_nsec);
}

// A read-only lock file of another account's (root's: a sysop's, a copy that came so)
// in a bulletin directory this account may write still locks: the account may make its
// temporaries there but can neither make the lock file writable nor write it, and
// locking needs no more than reading. The run writes the six bulletins; --check says
// the lock is free; neither changes anything of the lock file. The Windows program as
// nobody, in a Wine prefix of nobody's; it and the board where nobody may reach them.
TEST_F(WineEndToEndTest, AReadOnlyLockFileOfAnotherAccountStillLocks) {
  if (const std::string why = NobodyHasNoWinePrefix(); !why.empty()) GTEST_SKIP() << why;
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const std::string exe = root_ + "/tarnwick.exe";
  fs::copy_file(TARNWICK_WINDOWS_EXE, exe);
  if (const std::string why = NobodyCannotRun(exe); !why.empty()) GTEST_SKIP() << why;
  const BoardDirectory board = WindowsBoard(kMixedBoard);
  PutOldBulletins(board.txt);
  ASSERT_EQ(::chown(board.txt.c_str(), kNobody, kNobody), 0) << std::strerror(errno);
  for (const RunBulletin& bulletin : kAllBulletins) {
    ASSERT_EQ(::chown((board.txt + "/" + bulletin.name).c_str(), kNobody, kNobody), 0) << std::strerror(errno);
  }
  const std::string lock = board.txt + "/" + kLockName;
  WriteFile(lock, "");
  ASSERT_EQ(::chown(lock.c_str(), 0, 0), 0) << std::strerror(errno);
  fs::permissions(lock, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string as_made = FileState(lock);
  ASSERT_NE(as_made.find(", mode 0444, owner 0:0, 0 bytes,"), std::string::npos) << as_made;

  Invocation how;
  how.program = kTimeout;
  how.lora = OnDriveZ(board.bbs);
  how.as_nobody = true;
  // Nothing of root's, its home and the tests' own directory neither: nobody may not
  // enter them.
  how.cwd = root_;
  how.environment = {std::string("WINEPREFIX=") + kNobodyWinePrefix, "WINEDEBUG=-all"};
  how.arguments = {"-s", "KILL", kDeadlineSeconds, kNoRandomLayout, "-R", "wine", exe, "--check"};
  const Outcome check = RunTarnwick(how);
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, CheckOfWritableMixedBoard(board));
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(Listing(board.txt), kBulletinNamesSorted);
  ExpectOldBulletins(board.txt);
  EXPECT_EQ(FileState(lock), as_made);

  how.arguments.pop_back();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first run" : "second run");
    ExpectQuietSuccess(RunTarnwick(how));
    ExpectAllBulletins(board, kMixedBoard);
    EXPECT_EQ(FileState(lock), as_made);
  }
}

// What stands as the lock file and is no regular file of one name is refused with what
// it is, as on POSIX, and left as it is.
TEST_F(WineEndToEndTest, ALockFileThatIsNoRegularFileIsRefusedWithWhatItIs) {
  struct Case {
    const char* name;
    void (*plant)(const std::string& lock);
    fs::file_type type;
  };
  const Case cases[] = {
      {"a directory", [](const std::string& lock) { fs::create_directory(lock); }, fs::file_type::directory},
      {"a FIFO", [](const std::string& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0660), 0); }, fs::file_type::fifo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ + "/win");
    const BoardDirectory board = WindowsBoard(kMixedBoard);
    PutOldBulletins(board.txt);
    const std::string lock = board.txt + "/" + kLockName;
    c.plant(lock);
    const std::string directory = OnDriveZ(board.txt) + "\\";
    const std::string reason =
        "tarnwick: " + directory + kLockName + ": not a lock file of this program (not a regular file); remove it\r\n";
    ExpectEndedWithMessage(RunWindows(OnDriveZ(board.bbs)), MsgNoPath(directory) + reason);
    const Outcome check = RunWindows(OnDriveZ(board.bbs), {"--check"});
    EXPECT_EQ(check.status, 1);
    // Where the message went instead, should it be missing here.
    EXPECT_EQ(check.err, MsgNoPath(directory) + reason) << "standard output:\n" << check.out;
    ExpectOldBulletins(board.txt);
    EXPECT_EQ(fs::symlink_status(lock).type(), c.type);
  }
}

// A hard link planted as the lock file, to a file the planter may not change, is refused
// as on POSIX: a run would rewrite that file's access list (Wine: its mode).
TEST_F(WineEndToEndTest, AHardLinkPlantedAsTheLockFileIsRefused) {
  const BoardDirectory windows = WindowsBoard(kMixedBoard);
  const BoardDirectory host = HostBoard(kMixedBoard);
  const std::string victim = root_ + "/victim.txt";
  WriteFile(victim, "the sysop's");
  fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
  for (const BoardDirectory* board : {&windows, &host}) {
    PutOldBulletins(board->txt);
    fs::create_hard_link(victim, board->txt + "/" + kLockName);
  }
  const std::string reason = ": not a lock file of this program (more than one link); remove it\r\n";
  const std::string windows_directory = OnDriveZ(windows.txt) + "\\";
  ExpectEndedWithMessage(RunWindows(OnDriveZ(windows.bbs)),
                         MsgNoPath(windows_directory) + "tarnwick: " + windows_directory + kLockName + reason);
  ExpectEndedWithMessage(RunHost(host.bbs), MsgNoPath(host.txt + "/") + "tarnwick: " + host.txt + "/" + kLockName + reason);
  for (const BoardDirectory* board : {&windows, &host}) ExpectOldBulletins(board->txt);
  EXPECT_EQ(ReadFile(victim), "the sysop's");
  EXPECT_EQ(fs::status(victim).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// Waits up to a minute for a temporary file in `directory`: whether one came.
bool ATemporaryCame(const std::string& directory) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const std::string& name : Listing(directory)) {
      if (IsTemporary(name)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Another program renames the lock file while a run holds it, as a sysop who deletes it
// does: refused, for the next run would make a new lock file, take that lock at once and
// sweep the live temporaries of the first.
TEST_F(WineEndToEndTest, TheLockFileKeepsItsNameWhileARunHoldsIt) {
  std::vector<const Call*> many(300000, &kJuergen);
  many.push_back(&kMailTallinn);
  const BoardDirectory board = WindowsBoard(many);
  Outcome first;
  std::thread run([&] { first = RunWindows(OnDriveZ(board.bbs)); });
  // The lock is held once the first temporary is there.
  EXPECT_TRUE(ATemporaryCame(board.txt)) << "the run never started its bulletins";
  Invocation how;
  how.program = kTimeout;
  how.environment = WineEnvironment();
  how.arguments = {"-s", "KILL", kDeadlineSeconds, kNoRandomLayout, "-R", "wine", TARNWICK_WINDOWS_RENAME_FILE_EXE,
                   OnDriveZ(board.txt + "/" + kLockName), OnDriveZ(board.txt + "/moved.lock")};
  const Outcome rename = RunTarnwick(how);
  const Outcome second = RunWindows(OnDriveZ(board.bbs));
  run.join();
  EXPECT_EQ(rename.out.substr(0, 8), "refused ") << rename.out;
  EXPECT_EQ(rename.status, 1);
  ExpectQuietSuccess(first);
  ExpectQuietSuccess(second);
  EXPECT_TRUE(fs::is_regular_file(board.txt + "/" + kLockName));
  ExpectAllBulletins(board, many);
}

// --check foresees what the run will refuse in a bulletin's place, a read-only file or a
// directory, and ends as the run then ends, its bulletins untouched.
TEST_F(WineEndToEndTest, CheckForeseesABulletinsPlaceTheRunCannotReplace) {
  struct Case {
    const char* name;
    void (*plant)(const std::string& path);
  };
  const Case cases[] = {
      {"read-only", [](const std::string& path) {
         fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       }},
      {"a directory", [](const std::string& path) {
         fs::remove(path);
         fs::create_directory(path);
       }},
  };
  for (const Case& c : cases) {
    for (const char* bulletin : {"lastnod.asc", "lasthum.avt"}) {
      SCOPED_TRACE(std::string(bulletin) + " " + c.name);
      fs::remove_all(root_ + "/win");
      const BoardDirectory board = WindowsBoard(kMixedBoard);
      PutOldBulletins(board.txt);
      c.plant(board.txt + "/" + bulletin);
      const std::string file = OnDriveZ(board.txt + "/" + bulletin);
      const std::string error = "Runtime error 005 at rename " + file + ".\r\n";
      const Outcome check = RunWindows(OnDriveZ(board.bbs), {"--check"});
      EXPECT_EQ(check.status, 1);
      EXPECT_NE(check.out.find("\r\nA run would end with this:\r\n" + error), std::string::npos) << check.out;
      ExpectReason(check.err, "rename " + file);
      const Outcome run = RunWindows(OnDriveZ(board.bbs));
      EXPECT_EQ(run.status, 5);
      EXPECT_EQ(run.out, error);
      EXPECT_EQ(run.err, check.err);
    }
  }
}

// A directory name as long as line 2 allows works, not only up to the 260 characters
// of a name the system's old calls take. Lengths are of the Windows directory with its
// backslash, without the \\?\ that may stand before it; 234 is the longest that left
// room for a temporary file's name in those calls.
struct LongPathCase {
  std::size_t length;
  bool prefixed;  // spelt \\?\Z:\...
  bool bbs;       // the BBS directory (LORA) that long, not the bulletin directory
};

const LongPathCase kLongPathCases[] = {
    {234, false, false}, {234, true, false}, {236, false, false}, {236, true, false},
    {300, false, false}, {300, true, false}, {1000, false, false}, {1000, true, false},
    {300, false, true},  {300, true, true},
};

// A new directory under `root` whose Windows name on drive Z:, backslash included, is
// `length` characters long.
std::string DirectoryOfLength(const std::string& root, std::size_t length) {
  std::string path = root;
  std::size_t left = length - OnDriveZ(root).size() - 1;
  while (left > 0) {
    // Components of at most 200 characters, none of them empty.
    std::size_t part = std::min<std::size_t>(200, left - 1);
    if (left - 1 - part == 1) --part;
    path += "/" + std::string(part, 'd');
    left -= part + 1;
  }
  fs::create_directories(path);
  EXPECT_EQ(OnDriveZ(path).size() + 1, length);
  return path;
}

TEST_F(WineEndToEndTest, LongDirectoryNamesWork) {
  for (const LongPathCase& c : kLongPathCases) {
    SCOPED_TRACE(std::to_string(c.length) + (c.prefixed ? " with \\\\?\\" : " plain") +
                 (c.bbs ? ", BBS directory" : ", bulletin directory"));
    fs::remove_all(root_ + "/win");
    fs::remove_all(root_ + "/long");
    BoardDirectory board = WindowsBoard(kMixedBoard);
    const std::string prefix = c.prefixed ? "\\\\?\\" : "";
    const std::string long_directory = DirectoryOfLength(root_ + "/long", c.length);
    std::string lora = prefix + OnDriveZ(board.bbs);
    if (c.bbs) {
      fs::rename(board.bbs + "/tarnwick.cfg", long_directory + "/tarnwick.cfg");
      fs::rename(board.bbs + "/lastcall.bbs", long_directory + "/lastcall.bbs");
      lora = prefix + OnDriveZ(long_directory);
    } else {
      WriteFile(board.bbs + "/tarnwick.cfg", kMyBoard.name + "\r\n" + prefix + OnDriveZ(long_directory) + "\\\r\n");
      board.txt = long_directory;
    }
    ExpectQuietSuccess(RunWindows(lora));
    ExpectAllBulletins(board, kMixedBoard);
  }
}

// A list of three bulletins is replaced whole or not at all: a bulletin that cannot be
// replaced is found before the first of its list is, and the run ends with the error
// its rename would give (access denied) while every bulletin of that list is as it was.
enum class Blocker { ReadOnly, Directory, HeldOpen, HeldSharingEverything, HeldForAttributes };

struct BlockedCase {
  const char* name;
  const char* bulletin;
  Blocker blocker;
};

const BlockedCase kBlockedCases[] = {
    {"read-only lastnod.asc", "lastnod.asc", Blocker::ReadOnly},
    {"lastnod.asc a directory", "lastnod.asc", Blocker::Directory},
    {"lastnod.avt shown to a caller", "lastnod.avt", Blocker::HeldOpen},
    {"read-only lasthum.avt", "lasthum.avt", Blocker::ReadOnly},
    {"lasthum.ans shown to a caller", "lasthum.ans", Blocker::HeldOpen},
    {"lastnod.avt held by a virus scanner", "lastnod.avt", Blocker::HeldSharingEverything},
    {"lasthum.avt held by the search indexer", "lasthum.avt", Blocker::HeldSharingEverything},
    // A handle that reads no data, which the check cannot see but the rename meets: the
    // renames already made in the list are undone.
    {"lastnod.avt in a file manager's details", "lastnod.avt", Blocker::HeldForAttributes},
    {"lasthum.asc in a file manager's details", "lasthum.asc", Blocker::HeldForAttributes},
};

// Another Windows program that holds a file open as a BBS node does while it shows
// the bulletin, until this is destroyed.
class HeldOpen {
 public:
  explicit HeldOpen(const std::string& windows_path, const char* how = nullptr) {
    int to_child[2];
    int from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) return;
    std::vector<std::string> environment = WineEnvironment();
    environment.push_back("PATH=/usr/bin:/bin");
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string wine = "wine";
    std::string setarch = kNoRandomLayout;
    std::string fixed = "-R";
    std::string exe = TARNWICK_WINDOWS_HOLD_OPEN_EXE;
    std::string path = windows_path;
    std::string option = how != nullptr ? how : "";
    std::vector<char*> argv = {setarch.data(), fixed.data(), wine.data(), exe.data()};
    if (!option.empty()) argv.push_back(option.data());
    argv.push_back(path.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], 0);
      ::dup2(from_child[1], 1);
      ::execve(setarch.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    control_ = to_child[1];
    // "held" once the file is open; nothing when the program could not open it.
    char answer[5] = {};
    std::size_t got = 0;
    pollfd ready{from_child[0], POLLIN, 0};
    while (got < 4 && ::poll(&ready, 1, 30000) == 1) {
      const ssize_t n = ::read(from_child[0], answer + got, 4 - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ::close(from_child[0]);
    held_ = std::string(answer, got) == "held";
  }
  ~HeldOpen() {
    if (control_ >= 0) ::close(control_);
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool Held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int control_ = -1;
  bool held_ = false;
};

TEST_F(WineEndToEndTest, AListIsReplacedWholeOrNotAtAll) {
  for (const BlockedCase& c : kBlockedCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ + "/win");
    const BoardDirectory board = WindowsBoard(kMixedBoard);
    PutOldBulletins(board.txt);
    const std::string blocked = board.txt + "/" + c.bulletin;
    std::optional<HeldOpen> held;
    switch (c.blocker) {
      case Blocker::ReadOnly:
        fs::permissions(blocked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        break;
      case Blocker::Directory:
        fs::remove(blocked);
        fs::create_directory(blocked);
        break;
      case Blocker::HeldOpen:
        held.emplace(OnDriveZ(blocked));
        ASSERT_TRUE(held->Held()) << "the other program could not open " << blocked;
        break;
      // Wine's volumes offer no rename of POSIX semantics, which would replace the file
      // under the scanner: the run finds it held before the list's first rename.
      case Blocker::HeldSharingEverything:
        held.emplace(OnDriveZ(blocked), "--share-delete");
        ASSERT_TRUE(held->Held()) << "the other program could not open " << blocked;
        break;
      case Blocker::HeldForAttributes:
        held.emplace(OnDriveZ(blocked), "--attributes");
        ASSERT_TRUE(held->Held()) << "the other program could not open " << blocked;
        break;
    }
    const Outcome outcome = RunWindows(OnDriveZ(board.bbs));
    held.reset();
    EXPECT_EQ(outcome.status, 5);
    EXPECT_EQ(outcome.out, "Runtime error 005 at rename " + OnDriveZ(blocked) + ".\r\n");
    ExpectReason(outcome.err, "rename " + OnDriveZ(blocked));
    EXPECT_EQ(Listing(board.txt), kBulletinNamesSorted) << "a temporary file stayed";
    const bool nodes_blocked = std::string(c.bulletin).rfind("lastnod", 0) == 0;
    for (const RunBulletin& bulletin : kAllBulletins) {
      if (bulletin.name == std::string(c.bulletin) && c.blocker == Blocker::Directory) continue;
      const std::string bytes = ReadFile(board.txt + "/" + bulletin.name);
      if (bulletin.nodes && !nodes_blocked) {
        EXPECT_EQ(bytes, WholeBulletin(bulletin.fmt, true, kMyBoard, kMixedBoard)) << bulletin.name;
      } else {
        EXPECT_EQ(bytes, OldBytes(bulletin.name)) << bulletin.name;
      }
    }
  }
}

// Line 2 names a link to the bulletin directory (a junction on Windows), retargeted while
// the run waits for the lock another run holds there: the run writes where it took the
// lock, and the directory the link names afterwards is left alone, its stale temporary
// file too.
TEST_F(WineEndToEndTest, ADirectoryReachedThroughALinkRetargetedDuringTheRunIsNotLeft) {
  const BoardDirectory board = WindowsBoard(kMixedBoard);
  const std::string first = root_ + "/first";
  const std::string second = root_ + "/second";
  fs::create_directory(first);
  fs::create_directory(second);
  const std::string link = board.bbs + "/link";
  fs::create_directory_symlink(first, link);
  WriteFile(board.bbs + "/tarnwick.cfg", kMyBoard.name + "\r\n" + OnDriveZ(link) + "\r\n");
  WriteFile(first + "/" + kLockName, "");
  const std::string stale = ".lastnod.ans-0stale00.tmp";
  WriteFile(second + "/" + stale, "stale");
  std::optional<HeldOpen> other_run;
  other_run.emplace(OnDriveZ(first + "/" + kLockName), "--lock");
  ASSERT_TRUE(other_run->Held());

  Invocation how;
  how.program = kTimeout;
  how.lora = OnDriveZ(board.bbs);
  how.environment = WineEnvironment();
  how.arguments = {"-s", "KILL", kDeadlineSeconds, kNoRandomLayout, "-R", "wine", TARNWICK_WINDOWS_EXE};
  const auto started = std::chrono::steady_clock::now();
  how.while_running = [&] {
    // Long enough for the run to have opened the directory and be waiting.
    if (!other_run || std::chrono::steady_clock::now() - started < std::chrono::milliseconds(1500)) return;
    fs::remove(link);
    fs::create_directory_symlink(second, link);
    other_run.reset();
  };
  how.deadline = std::chrono::seconds(60);
  ExpectQuietSuccess(RunTarnwick(how));
  EXPECT_FALSE(other_run) << "the run ended before the link was retargeted";
  ExpectAllBulletins(BoardDirectory{board.bbs, first}, kMixedBoard);
  EXPECT_EQ(Listing(second), std::vector<std::string>{stale});
}

// A parent of the bulletin directory renamed while a run works in it, which Wine allows
// (Windows refuses it while the run holds the directory): the run ends with a reason that
// says so, its bulletins are as they were, and its temporaries give back their space.
TEST_F(WineEndToEndTest, ARunThatLosesItsDirectorySaysSo) {
  std::vector<const Call*> many(300000, &kJuergen);
  many.push_back(&kMailTallinn);
  BoardDirectory board = WindowsBoard(many);
  board.txt = root_ + "/parent/txt";
  fs::create_directories(board.txt);
  WriteFile(board.bbs + "/tarnwick.cfg", kMyBoard.name + "\r\n" + OnDriveZ(board.txt) + "\r\n");
  PutOldBulletins(board.txt);
  Outcome outcome;
  std::thread run([&] { outcome = RunWindows(OnDriveZ(board.bbs)); });
  const bool seen = ATemporaryCame(board.txt);
  fs::rename(root_ + "/parent", root_ + "/moved");
  run.join();
  ASSERT_TRUE(seen) << "the run never started its bulletins";
  if (outcome.status == 0) GTEST_SKIP() << "the run ended before its directory was moved";
  EXPECT_EQ(outcome.status, 6);
  const std::string said = "; the directory was moved while the run worked in it, and may keep the run's temporary files\r\n";
  EXPECT_TRUE(outcome.err.size() > said.size() && outcome.err.substr(outcome.err.size() - said.size()) == said)
      << outcome.err;
  ExpectOldBulletins(root_ + "/moved/txt");
  // Wine cannot remove them there, but their data went through the directory's handle: what
  // is left is empty, or a second name of an old bulletin, and the next run sweeps it.
  for (const std::string& name : Listing(root_ + "/moved/txt")) {
    if (!IsTemporary(name)) continue;
    const std::string path = root_ + "/moved/txt/" + name;
    if (fs::hard_link_count(path) == 1) {
      EXPECT_EQ(fs::file_size(path), 0u) << name;
    } else {
      const std::string bytes = ReadFile(path);
      EXPECT_TRUE(std::any_of(kAllBulletins.begin(), kAllBulletins.end(),
                              [&](const RunBulletin& bulletin) { return bytes == OldBytes(bulletin.name); }))
          << name;
    }
  }
}

// Line 2 as Notepad saves it today, in UTF-8, names the directory of those characters; a
// line 2 of the ANSI code page (é as E9h) still does too.
TEST_F(WineEndToEndTest, ALine2InUtf8NamesTheDirectoryOfItsCharacters) {
  const BoardDirectory board = WindowsBoard(kMixedBoard);
  const std::string host_txt = root_ + "/win/Ausg\xC3\xA4nge";
  fs::create_directory(host_txt);
  Invocation how;
  how.program = kTimeout;
  how.lora = OnDriveZ(board.bbs);
  how.environment = WineEnvironment();
  // Host names in UTF-8, whatever locale the tests run in; Wine's ANSI code page 1252.
  how.arguments = {"-s", "KILL", kDeadlineSeconds, "/usr/bin/env", "LC_ALL=C.UTF-8", kNoRandomLayout, "-R", "wine", TARNWICK_WINDOWS_EXE};
  for (const std::string& line2 : {OnDriveZ(root_ + "/win/Ausg") + "\xC3\xA4nge", OnDriveZ(root_ + "/win/Ausg") + "\xE4nge"}) {
    SCOPED_TRACE(line2);
    for (const RunBulletin& bulletin : kAllBulletins) fs::remove(host_txt + "/" + bulletin.name);
    WriteFile(board.bbs + "/tarnwick.cfg", "\xEF\xBB\xBF" + kMyBoard.name + "\r\n" + line2 + "\r\n");
    ExpectQuietSuccess(RunTarnwick(how));
    ExpectAllBulletins(BoardDirectory{board.bbs, host_txt}, kMixedBoard);
  }
}

// The viewer names the file it was given, or none: an argument the ANSI code page cannot
// spell (Ω, a full-width backslash) is refused, not replaced by the look-alike Windows
// makes of it ("O.html", "\"), and a name relative to a drive ("C:page.html") is refused
// too: it would be the stream page.html of a file C.
struct ViewerNameCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  const char* complaint;  // what standard error starts with
};

TEST_F(WineEndToEndTest, TheViewerWritesOnlyTheFileNamed) {
  const BoardDirectory board = HostBoard(kMixedBoard);
  ExpectQuietSuccess(RunHost(board.bbs));
  fs::create_directory(board.txt + "/sub");
  const std::vector<ViewerNameCase> cases = {
      {"omega", {"--html", "-o", "\xCE\xA9.html", "lastnod.ans"}, 2, "tarnwick-view: ?.html: "},
      {"full-width backslash", {"--html", "-o", "sub\xEF\xBC\xBCO.html", "lastnod.ans"}, 2, "tarnwick-view: sub?O.html: "},
      {"omega to read", {"\xCE\xA9.html"}, 2, "tarnwick-view: ?.html: "},
      {"relative to a drive", {"--html", "-o", "C:page.html", "lastnod.ans"}, 1, "tarnwick-view: C:page.html: "},
  };
  for (const ViewerNameCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(board.txt + "/O.html", "old page");
    WriteFile(board.txt + "/sub/O.html", "old page");
    Invocation windows;
    windows.program = kTimeout;
    windows.cwd = board.txt;
    windows.environment = WineEnvironment();
    windows.arguments = {"-s", "KILL", kDeadlineSeconds, "/usr/bin/env", "LC_ALL=C.UTF-8", kNoRandomLayout, "-R", "wine",
                         TARNWICK_WINDOWS_VIEW_EXE};
    windows.arguments.insert(windows.arguments.end(), c.arguments.begin(), c.arguments.end());
    const Outcome outcome = RunTarnwick(windows);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, "");
    // The complaint, then the system's reason in its own words, on one line.
    const std::string complaint = c.complaint;
    EXPECT_EQ(outcome.err.substr(0, complaint.size()), complaint) << outcome.err;
    EXPECT_GT(outcome.err.size(), complaint.size() + 2) << outcome.err;
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    EXPECT_EQ(ReadFile(board.txt + "/O.html"), "old page");
    EXPECT_EQ(ReadFile(board.txt + "/sub/O.html"), "old page");
    std::vector<std::string> names = kBulletinNamesSorted;
    names.insert(names.begin(), "O.html");
    std::sort(names.begin(), names.end());
    names.push_back("sub");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Listing(board.txt), names);
  }
}

// The Windows viewer run in `cwd`, with further variables for Wine (host names in UTF-8
// unless they say otherwise).
Outcome RunWindowsViewer(const std::string& cwd, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& wine_environment = {}) {
  return RunUnderWine(TARNWICK_WINDOWS_VIEW_EXE, std::nullopt, cwd, wine_environment, arguments);
}

// A name Windows cannot keep is refused with why: a device's, with or without an
// extension, which every other program takes for the device (NUL: what a sysop writes
// to throw the output away), or one ending in a dot or a space, which every other
// program reads without it. Nothing is made: a file of such a name could not be
// removed by it (`del NUL` fails).
TEST_F(WineEndToEndTest, TheViewerRefusesNamesWindowsCannotKeep) {
  const BoardDirectory board = HostBoard(kMixedBoard);
  ExpectQuietSuccess(RunHost(board.bbs));
  const std::string device = ": the name of a device, which Windows keeps with or without an extension; name another\n";
  const std::string dot_or_space = ": ends in a dot or a space, which Windows drops from names; name another\n";
  const std::string null_device =
      ": the name of the null device, which Windows keeps; leave out -o to write to standard output\n";
  struct Case {
    std::string output;
    std::string reason;
  };
  const Case cases[] = {
      {"NUL", null_device}, {"nul.html", null_device}, {"CON", device},           {"COM1", device},
      {"LPT1.html", device}, {"aux.txt", device},      {"p.html.", dot_or_space}, {"p.html ", dot_or_space},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.output + "\"");
    const Outcome outcome = RunWindowsViewer(board.txt, {"--html", "-o", c.output, "lasthum.ans"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "tarnwick-view: " + c.output + c.reason);
    EXPECT_EQ(Listing(board.txt), kBulletinNamesSorted);
  }
}

// -o naming a file to be shown is refused, on Windows as on POSIX, whatever the letter
// case: the page would replace its own source.
TEST_F(WineEndToEndTest, TheViewerNeverReplacesAFileItShows) {
  const BoardDirectory board = HostBoard(kMixedBoard);
  ExpectQuietSuccess(RunHost(board.bbs));
  const std::string source = ReadFile(board.txt + "/lasthum.ans");
  for (const std::string& output : {std::string("lasthum.ans"), std::string("LASTHUM.ANS"),
                                    OnDriveZ(board.txt) + "\\lasthum.ans"}) {
    SCOPED_TRACE(output);
    const Outcome outcome = RunWindowsViewer(board.txt, {"--html", "-o", output, "lastnod.ans", "lasthum.ans"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "tarnwick-view: " + output + ": a file to be shown, which the output would replace; name another\n");
    EXPECT_EQ(ReadFile(board.txt + "/lasthum.ans"), source);
    EXPECT_EQ(Listing(board.txt), kBulletinNamesSorted);
  }
}

// Names Windows keeps are written: one whose double-byte character ends in the byte of
// a backslash (表 in code page 932 is 95h 5Ch), and one as long as an entry's name may
// be, whose temporary's name would not fit uncut.
TEST_F(WineEndToEndTest, TheViewerWritesNamesWindowsKeeps) {
  const BoardDirectory board = HostBoard(kMixedBoard);
  ExpectQuietSuccess(RunHost(board.bbs));
  for (const std::size_t length : {242u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 5, 'p') + ".html";
    const Outcome outcome = RunWindowsViewer(board.txt, {"--html", "-o", name, "lasthum.ans"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ReadFile(board.txt + "/" + name).rfind("<!DOCTYPE html>\n", 0), 0u);
    fs::remove(board.txt + "/" + name);
  }
  const std::string locales = root_ + "/locales";
  if (const std::string why = MakeLocales(locales, {"ja_JP"}); !why.empty()) GTEST_SKIP() << why;
  // 表.html as the code page spells it, given as UTF-16 on the command line; on the host
  // in UTF-8.
  const Outcome outcome = RunWindowsViewer(board.txt, {"--html", "-o", "\xE8\xA1\xA8.html", "lasthum.ans"},
                                           {"LOCPATH=" + locales, "LC_ALL=ja_JP.UTF-8"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ReadFile(board.txt + "/\xE8\xA1\xA8.html").rfind("<!DOCTYPE html>\n", 0), 0u);
}

// tarnwick.cfg as Notepad saves it: "UTF-8" with a byte-order mark, which is no part
// of the board's name; "Unicode" (UTF-16, little-endian) and "Unicode big endian",
// which are no text of single bytes and are refused as an invalid configuration.
std::string Utf16(const std::string& ascii, bool big_endian) {
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : ascii) {
    if (big_endian) bytes.push_back('\0');
    bytes.push_back(c);
    if (!big_endian) bytes.push_back('\0');
  }
  return bytes;
}

TEST_F(WineEndToEndTest, ConfigurationSavedByTodaysEditors) {
  const BoardDirectory board = WindowsBoard(kMixedBoard);
  const std::string lora = OnDriveZ(board.bbs);
  const std::string lines = kMyBoard.name + "\r\n" + OnDriveZ(board.txt) + "\r\n";

  WriteFile(board.bbs + "/tarnwick.cfg", "\xEF\xBB\xBF" + lines);
  ExpectQuietSuccess(RunWindows(lora));
  ExpectAllBulletins(board, kMixedBoard);

  for (const bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "UTF-16 big-endian" : "UTF-16 little-endian");
    PutOldBulletins(board.txt);
    WriteFile(board.bbs + "/tarnwick.cfg", Utf16(lines, big_endian));
    ExpectEndedWithMessage(RunWindows(lora), lora + "\\TARNWICK.CFG not found or invalid\r\ntarnwick: " + lora +
                                                 "\\tarnwick.cfg: saved as UTF-16; save it as plain text (UTF-8 or "
                                                 "code page 437)\r\n");
    ExpectOldBulletins(board.txt);
  }
}

// The temporary files are hidden by the program itself: Wine shows every name that
// starts with a dot as hidden, so what counts is the attribute the program gave the
// file when it made it, which Wine keeps on the host in user.DOSATTRIB.
TEST_F(WineEndToEndTest, TemporaryFilesAreCreatedHidden) {
  std::vector<const Call*> many(200000, &kJuergen);
  many.push_back(&kMailDenHaag);
  const BoardDirectory board = WindowsBoard(many);
  std::vector<std::string> seen;
  std::vector<std::string> not_hidden;
  Invocation how;
  how.program = kTimeout;
  how.lora = OnDriveZ(board.bbs);
  how.environment = WineEnvironment();
  how.arguments = {"-s", "KILL", kDeadlineSeconds, kNoRandomLayout, "-R", "wine", TARNWICK_WINDOWS_EXE};
  how.while_running = [&] {
    for (const std::string& name : Listing(board.txt)) {
      if (name.front() != '.' || std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
      char value[32] = {};
      const ssize_t n = ::getxattr((board.txt + "/" + name).c_str(), "user.DOSATTRIB", value, sizeof value - 1);
      // Until Wine has set the attributes of a file it has just made.
      if (n < 0 && errno == ENODATA) continue;
      if (n < 0) continue;  // gone again: replaced or removed
      seen.push_back(name);
      if ((std::strtoul(value, nullptr, 16) & 0x2) == 0) not_hidden.push_back(name + " " + value);
    }
  };
  ExpectQuietSuccess(RunTarnwick(how));
  ExpectAllBulletins(board, many);
  EXPECT_EQ(not_hidden, std::vector<std::string>{});
  EXPECT_FALSE(seen.empty()) << "no temporary file was seen with its attributes";
  // The bulletins they became are not hidden.
  for (const RunBulletin& bulletin : kAllBulletins) {
    char value[32] = {};
    if (::getxattr((board.txt + "/" + bulletin.name).c_str(), "user.DOSATTRIB", value, sizeof value - 1) > 0) {
      EXPECT_EQ(std::strtoul(value, nullptr, 16) & 0x2, 0u) << bulletin.name << " " << value;
    }
  }
}

}  // namespace
}  // namespace tarnwick
