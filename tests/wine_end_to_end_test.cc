// The Windows program, cross-built, run under Wine as a sysop on Windows runs it: LORA
// a drive path, a real tarnwick.cfg, lastcall.bbs and bulletin directory. The same board
// also goes through the program of this build, and the two must write the same bytes.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "board_files.h"
#include "expected_bulletin.h"
#include "expected_messages.h"
#include "scoped_temp_dir.h"

// The runner starts TARNWICK_EXE; here that is `timeout`, which starts either program
// and gives each run a deadline.
inline constexpr const char* kHostExe = TARNWICK_EXE;
#undef TARNWICK_EXE
#define TARNWICK_EXE "/usr/bin/timeout"
#include "run_program.h"
// After the runner, which it would otherwise bring in with the host program.
#include "expected_outcome.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace by_hand;

constexpr const char* kDeadlineSeconds = "60";

// "Last Mail Calls to Quay BBS" is 27 bytes, "Last Callers to Quay BBS" 24.
const Board kQuay{.name = "Quay BBS",
                  .nodes = {.ansi = {23, 23}, .ascii = {26, 26}, .avatar = {24, 25}},
                  .humans = {.ansi = {24, 25}, .ascii = {27, 28}, .avatar = {26, 26}}};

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
    WriteFile(board.bbs + "/tarnwick.cfg", kQuay.name + "\r\n" + spelling(board.txt) + "\r\n");
    WriteFile(board.bbs + "/lastcall.bbs", LogOf(log));
    return board;
  }

  static Outcome RunWindows(const std::optional<std::string>& lora, std::vector<std::string> arguments = {}) {
    Invocation how;
    how.lora = lora;
    how.environment = WineEnvironment();
    how.arguments = {"-s", "KILL", kDeadlineSeconds, "wine", TARNWICK_WINDOWS_EXE};
    how.arguments.insert(how.arguments.end(), arguments.begin(), arguments.end());
    return RunTarnwick(how);
  }
  static Outcome RunHost(const std::optional<std::string>& lora, std::vector<std::string> arguments = {}) {
    Invocation how;
    how.lora = lora;
    how.arguments = {"-s", "KILL", kDeadlineSeconds, kHostExe};
    how.arguments.insert(how.arguments.end(), arguments.begin(), arguments.end());
    return RunTarnwick(how);
  }

  // The six bulletins for `log`, and in the directory nothing else but `others`.
  static void ExpectSixBulletins(const BoardDirectory& board, const Log& log,
                                 const std::vector<std::string>& others = {}) {
    std::vector<std::string> names = kSixNamesSorted;
    names.insert(names.end(), others.begin(), others.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Listing(board.txt), names);
    for (const BulletinName& bulletin : kSix) {
      EXPECT_EQ(ReadFile(board.txt + "/" + bulletin.name), WholeBulletin(bulletin.fmt, bulletin.nodes, kQuay, log))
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
  ExpectSixBulletins(windows, kMixedBoard);
  ExpectSixBulletins(host, kMixedBoard);
  for (const BulletinName& bulletin : kSix) {
    EXPECT_EQ(ReadFile(windows.txt + "/" + bulletin.name), ReadFile(host.txt + "/" + bulletin.name))
        << bulletin.name;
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
    host.cwd = board.txt;
    host.arguments = {"-s", "KILL", kDeadlineSeconds, TARNWICK_VIEW_EXE};
    host.arguments.insert(host.arguments.end(), arguments.begin(), arguments.end());
    Invocation windows = host;
    windows.environment = WineEnvironment();
    windows.arguments = {"-s", "KILL", kDeadlineSeconds, "wine", TARNWICK_WINDOWS_VIEW_EXE};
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
  for (const BulletinName& bulletin : kSix) WriteFile(board.txt + "/" + bulletin.name, "yesterday\r\n");
  fs::rename(board.txt + "/lastnod.ans", board.txt + "/LASTNOD.ANS");
  fs::rename(board.txt + "/lasthum.avt", board.txt + "/LastHum.Avt");
  ExpectQuietSuccess(RunWindows(OnDriveZ(board.bbs) + "\\"));
  std::vector<std::string> names = Listing(board.txt);
  ASSERT_EQ(names.size(), 6u);
  for (std::string& name : names) {
    const std::string on_disk = name;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    for (const BulletinName& bulletin : kSix) {
      if (name == bulletin.name) {
        EXPECT_EQ(ReadFile(board.txt + "/" + on_disk), WholeBulletin(bulletin.fmt, bulletin.nodes, kQuay, kMixedBoard))
            << on_disk;
      }
    }
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, kSixNamesSorted);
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
    ExpectEndedWithMessage(RunWindows(std::nullopt, arguments), kNoLora);
  }
}

TEST_F(WineEndToEndTest, MessagesNameWindowsPaths) {
  const BoardDirectory board = WindowsBoard(kMixedBoard);
  const std::string lora = OnDriveZ(board.bbs);
  ExpectEndedWithMessage(RunWindows(""), kNoLora);

  fs::rename(board.bbs + "/lastcall.bbs", board.bbs + "/lastcall.old");
  ExpectEndedWithMessage(RunWindows(lora), kMsgNoCallLog);

  fs::remove_all(board.txt);
  ExpectEndedWithMessage(RunWindows(lora), MsgNoPath(OnDriveZ(board.txt) + "\\"));

  fs::remove(board.bbs + "/tarnwick.cfg");
  ExpectEndedWithMessage(RunWindows(lora), lora + "\\TARNWICK.CFG not found or invalid\r\n");
  EXPECT_EQ(Listing(board.bbs), std::vector<std::string>{"lastcall.old"});
}

// A name in tarnwick.cfg is bytes in the ANSI code page (1252 under Wine here: E9h is
// e-acute), which Wine stores on the host in UTF-8; a message shows the bytes as read.
TEST_F(WineEndToEndTest, ANonAsciiDirectoryNameOpensTheDirectoryOfThatName) {
  const BoardDirectory board = WindowsBoard(kMixedBoard);
  const std::string host_txt = root_ + "/win/t\xC3\xA9xt";
  const std::string cfg_txt = OnDriveZ(root_ + "/win/t") + "\xE9xt";
  WriteFile(board.bbs + "/tarnwick.cfg", kQuay.name + "\r\n" + cfg_txt + "\r\n");
  Invocation how;
  how.lora = OnDriveZ(board.bbs);
  how.environment = WineEnvironment();
  // Host names in UTF-8, whatever locale the tests run in.
  how.arguments = {"-s", "KILL", kDeadlineSeconds, "/usr/bin/env", "LC_ALL=C.UTF-8", "wine", TARNWICK_WINDOWS_EXE};
  ExpectEndedWithMessage(RunTarnwick(how), MsgNoPath(cfg_txt + "\\"));
  fs::create_directory(host_txt);
  ExpectQuietSuccess(RunTarnwick(how));
  ExpectSixBulletins(BoardDirectory{board.bbs, host_txt}, kMixedBoard);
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
    ExpectEndedWithMessage(RunWindows(lora), log ? kMsgNoCallLog : lora + "\\TARNWICK.CFG not found or invalid\r\n");
  }
}

TEST_F(WineEndToEndTest, FailingWriteIsRuntimeError101AndLeavesTheBulletinsAlone) {
  const BoardDirectory board = WindowsBoard(kMixedBoard);
  for (const BulletinName& bulletin : kSix) WriteFile(board.txt + "/" + bulletin.name, "yesterday\r\n");
  Invocation how;
  how.lora = OnDriveZ(board.bbs);
  how.environment = WineEnvironment();
  // Windows has no SIGXFSZ, and Wine does not catch it: ignored, the write fails instead.
  how.arguments = {"-s", "KILL", kDeadlineSeconds, "/usr/bin/env", "--ignore-signal=XFSZ", "wine",
                   TARNWICK_WINDOWS_EXE};
  how.file_size_limit = 300;
  // The limit must bind the program, not a Wine server that its start would launch.
  ASSERT_EQ(RunWindows(std::nullopt, {"/?"}).status, 0);
  const Outcome outcome = RunTarnwick(how);
  EXPECT_EQ(outcome.status, 101);
  EXPECT_EQ(outcome.out, "Runtime error 101 at write " + OnDriveZ(board.txt) + "\\lastnod.ans.\r\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(Listing(board.txt), kSixNamesSorted);
  for (const BulletinName& bulletin : kSix) EXPECT_EQ(ReadFile(board.txt + "/" + bulletin.name), "yesterday\r\n");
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
  ExpectSixBulletins(board, kMixedBoard, others);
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
  ExpectSixBulletins(board, many);
}

// Ctrl-C, as Wine delivers SIGINT to a console program, during a long run.
TEST_F(WineEndToEndTest, InterruptedRunLeavesNoTemporaryFile) {
  std::vector<const Call*> many(300000, &kJuergen);
  many.push_back(&kMailDenHaag);
  const BoardDirectory board = WindowsBoard(many);
  for (const BulletinName& bulletin : kSix) WriteFile(board.txt + "/" + bulletin.name, "yesterday\r\n");

  std::vector<std::string> environment = WineEnvironment();
  environment.push_back("PATH=/usr/bin:/bin");
  environment.push_back("LORA=" + OnDriveZ(board.bbs));
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string wine = "/usr/bin/wine";
  std::string exe = TARNWICK_WINDOWS_EXE;
  char* argv[] = {wine.data(), exe.data(), nullptr};

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::execve(wine.c_str(), argv, envp.data());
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
  const std::vector<std::string> left = Listing(board.txt);
  EXPECT_EQ(left, kSixNamesSorted) << "temporary files stayed";
  // The node pass was complete; the human pass was not, and left the old bulletins.
  for (const BulletinName& bulletin : kSix) {
    if (bulletin.nodes) {
      EXPECT_EQ(ReadFile(board.txt + "/" + bulletin.name),
                WholeBulletin(bulletin.fmt, true, kQuay, {&kMailDenHaag}))
          << bulletin.name;
    } else {
      EXPECT_EQ(ReadFile(board.txt + "/" + bulletin.name), "yesterday\r\n") << bulletin.name;
    }
  }
}

}  // namespace
}  // namespace tarnwick
