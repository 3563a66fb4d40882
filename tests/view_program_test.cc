// The built tarnwick-view against the outside world: output that cannot be written,
// and inputs that draw far more than they hold, under a limit on its memory.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run_program.h"
#include "scoped_temp_dir.h"

#if defined(__SANITIZE_ADDRESS__)
#define TARNWICK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWICK_ADDRESS_SANITIZER 1
#endif
#endif

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

struct ViewerRun {
  std::vector<std::string> arguments{};
  /// Where standard output goes; when empty, through a pipe to `take`, as it comes.
  std::string output_path{};
  std::function<void(std::string_view)> take{};
  std::optional<rlim_t> address_space{};
  std::optional<rlim_t> file_size{};
};

struct ViewerOutcome {
  int status = -1;  // 128 + the signal that ended it
  std::string err;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the built viewer; a child still running after a minute is ended by its alarm.
ViewerOutcome RunViewer(const ViewerRun& run, const fs::path& scratch) {
  std::vector<std::string> args = ProgramCommand(TARNWICK_VIEW_EXE);
  const std::string exe = args.front();
  args.insert(args.end(), run.arguments.begin(), run.arguments.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string err_path = (scratch / "viewer.err").string();
  int out_pipe[2] = {-1, -1};
  if (run.output_path.empty() && ::pipe2(out_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << errno;
    return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = run.output_path.empty() ? out_pipe[1] : ::open(run.output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
    ::signal(SIGPIPE, SIG_DFL);
    ::alarm(60);
    if (run.address_space) {
      const rlimit limit{*run.address_space, *run.address_space};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(125);
    }
    if (run.file_size) {
      const rlimit limit{*run.file_size, *run.file_size};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  if (run.output_path.empty()) {
    ::close(out_pipe[1]);
    char buffer[1 << 16];
    for (;;) {
      const ssize_t n = ::read(out_pipe[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      run.take(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    ::close(out_pipe[0]);
  }
  ViewerOutcome outcome;
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  outcome.err = ReadAll(err_path);
  return outcome;
}

class ViewProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(temp_.Path().empty()); }
  fs::path Write(const std::string& name, const std::string& bytes) {
    const fs::path path = fs::path(temp_.Path()) / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  ScopedTempDir temp_{"tarnwick-view-program"};
};

// Every mode that writes to standard output fails with the reason when it cannot, and
// succeeds where it can.
TEST_F(ViewProgramTest, OutputToAFullDeviceIsStatusOne) {
  const std::string screen = Write("a.ans", "\x1b[1;33mA\xCD\r\n").string();
  const std::vector<std::vector<std::string>> commands = {
      {screen}, {"--html", screen}, {"--help"}, {"-h"}, {"--version"}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0]);
    const ViewerOutcome full = RunViewer({.arguments = command, .output_path = "/dev/full"}, temp_.Path());
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "tarnwick-view: standard output: No space left on device\n");
    const ViewerOutcome null = RunViewer({.arguments = command, .output_path = "/dev/null"}, temp_.Path());
    EXPECT_EQ(null.status, 0);
    EXPECT_EQ(null.err, "");
  }
  // Named with -o, the device is neither written through nor replaced.
  const ViewerOutcome device =
      RunViewer({.arguments = {"--html", "-o", "/dev/full", screen}, .output_path = "/dev/null"}, temp_.Path());
  EXPECT_EQ(device.status, 1);
  EXPECT_EQ(device.err, "tarnwick-view: /dev/full: not a regular file, left as it is\n");
}

// A reader that went away (`tarnwick-view a.ans | head -c 0`) is a failed write like any
// other: status 1 and its reason, not the end of the process by SIGPIPE.
TEST_F(ViewProgramTest, OutputToAClosedPipeIsStatusOne) {
  const std::string screen = Write("a.ans", "\x1b[1;33mA\xCD\r\n").string();
  for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{{screen}, {"--html", screen}, {"--help"}}) {
    SCOPED_TRACE(command[0]);
    std::vector<std::string> words = ProgramCommand(TARNWICK_VIEW_EXE);
    words.insert(words.end(), command.begin(), command.end());
    const Outcome outcome = RunIntoAClosedPipe(words);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "tarnwick-view: standard output: Broken pipe\n");
  }
}

// No bulletin is that large: a file over 256 MiB is named and left undrawn.
TEST_F(ViewProgramTest, FileOverTheLimitIsStatusOneAndItsLine) {
  const fs::path big = fs::path(temp_.Path()) / "big.ans";
  std::ofstream(big, std::ios::binary) << "A";
  fs::resize_file(big, 300u << 20);
  std::string shown;
  const ViewerOutcome outcome =
      RunViewer({.arguments = {big.string()}, .take = [&](std::string_view bytes) { shown.append(bytes); }}, temp_.Path());
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "tarnwick-view: " + big.string() + ": larger than 256 MiB, not a bulletin\n");
  EXPECT_EQ(shown, "");
}

// With -o the page replaces the file only when whole: a page larger than the files the
// program may write leaves the old one, and no temporary beside it.
TEST_F(ViewProgramTest, APageThatCannotBeWrittenWholeLeavesTheFile) {
  std::string lines;
  for (int i = 0; i < 100; ++i) lines += "\x1b[1;33mline\r\n";
  const std::string screen = Write("a.ans", lines).string();
  const fs::path page = Write("last.html", "old page");
  const ViewerOutcome cut = RunViewer(
      {.arguments = {"--html", "-o", page.string(), screen}, .output_path = "/dev/null", .file_size = 2048}, temp_.Path());
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.err, "tarnwick-view: " + page.string() + ": File too large\n");
  EXPECT_EQ(ReadAll(page), "old page");
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(temp_.Path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.ans", "last.html", "viewer.err"}));

  fs::permissions(page, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const ViewerOutcome whole = RunViewer({.arguments = {"--html", "-o", page.string(), screen}, .output_path = "/dev/null"}, temp_.Path());
  EXPECT_EQ(whole.status, 0);
  EXPECT_EQ(whole.err, "");
  EXPECT_EQ(ReadAll(page).rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_EQ(fs::status(page).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A page never replaces its own source: -o naming a file to be shown, or the file a link
// to be shown leads to, is refused before anything is written.
TEST_F(ViewProgramTest, OutputNamingAFileToBeShownIsRefused) {
  const std::string screen = Write("a.ans", "\x1b[1;33mline\r\n").string();
  const std::string other = Write("b.ans", "other\r\n").string();
  const fs::path linked = fs::path(temp_.Path()) / "linked.ans";
  fs::create_symlink(screen, linked);
  const std::string expected_err = ": a file to be shown, which the output would replace; name another\n";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string output;
  };
  const Case cases[] = {
      {"the only file", {"--html", "-o", screen, screen}, screen},
      {"the second file", {"--html", "-o", screen, other, screen}, screen},
      {"another spelling", {"--html", "-o", temp_.Path() + "./a.ans", screen}, temp_.Path() + "./a.ans"},
      {"through a link to be shown", {"--html", "-o", screen, linked.string()}, screen},
      {"on the terminal too", {"-o", screen, screen}, screen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ViewerOutcome refused = RunViewer({.arguments = c.arguments, .output_path = "/dev/null"}, temp_.Path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "tarnwick-view: " + c.output + expected_err);
    EXPECT_EQ(ReadAll(screen), "\x1b[1;33mline\r\n");
  }
}

// Compares what arrives with a stream of units each repeated some times, keeping
// nothing of it.
class StreamCheck {
 public:
  struct Segment {
    std::string unit;
    std::size_t times;
  };
  explicit StreamCheck(std::vector<Segment> segments) : segments_(std::move(segments)) {}
  void Take(std::string_view bytes) {
    for (const char c : bytes) {
      while (segment_ < segments_.size() && repeat_ == segments_[segment_].times) {
        ++segment_;
        repeat_ = 0;
      }
      if (segment_ == segments_.size() || c != segments_[segment_].unit[offset_]) {
        if (first_difference_ == kNone) first_difference_ = at_;
      } else if (++offset_ == segments_[segment_].unit.size()) {
        offset_ = 0;
        ++repeat_;
      }
      ++at_;
    }
  }
  void Expect() const {
    std::size_t size = 0;
    for (const Segment& segment : segments_) size += segment.unit.size() * segment.times;
    EXPECT_EQ(at_, size);
    EXPECT_EQ(first_difference_, kNone) << "first difference at byte " << first_difference_;
  }

 private:
  static constexpr std::size_t kNone = ~std::size_t{0};
  std::vector<Segment> segments_;
  std::size_t segment_ = 0;
  std::size_t repeat_ = 0;
  std::size_t offset_ = 0;
  std::size_t at_ = 0;
  std::size_t first_difference_ = kNone;
};

// 349,520 AVATAR repeats of 255 full blocks (DBh, U+2588) in 1 MiB draw 89,127,600
// cells: 1,114,095 full rows of 80. Held as cells or as the page, they would take
// hundreds of MiB; both modes draw them within 64 MiB of address space.
TEST_F(ViewProgramTest, RepeatsDrawWithinAFixedMemory) {
#ifdef TARNWICK_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit";
#endif
#ifdef TARNWICK_EMULATOR
  GTEST_SKIP() << "the emulator itself needs more address space than the limit";
#endif
  constexpr std::size_t kRepeats = 349520;
  constexpr std::size_t kRows = 1114095;
  std::string bomb;
  for (std::size_t i = 0; i < kRepeats; ++i) bomb += "\x19\xDB\xFF";
  const std::string path = Write("bomb.avt", bomb).string();
  const std::string block = "\xE2\x96\x88";
  constexpr rlim_t kLimit = 64u << 20;

  // On a terminal: the blocks, and no reset, as no sequence was sent.
  StreamCheck terminal({{block, kRepeats * 255}});
  const ViewerOutcome shown = RunViewer({.arguments = {path}, .take = [&](std::string_view b) { terminal.Take(b); }, .address_space = kLimit},
                                        temp_.Path());
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.err, "");
  terminal.Expect();

  // As a page: the head up to its body, then one line of 80 blocks for each row.
  std::string head;
  const std::string body_start = "<body>\n<pre>\n";
  const std::string tail = "</pre>\n</body>\n</html>\n";
  std::string line;
  for (int i = 0; i < 80; ++i) line += block;
  StreamCheck body({{line + "\n", kRows}, {tail, 1}});
  const auto take = [&](std::string_view bytes) {
    if (head.size() < 4096 && head.find(body_start) == std::string::npos) {
      const std::size_t before = head.size();
      head += bytes;
      const std::size_t end = head.find(body_start);
      if (end == std::string::npos) return;
      bytes.remove_prefix(end + body_start.size() - before);
      head.resize(end + body_start.size());
    }
    body.Take(bytes);
  };
  const ViewerOutcome page = RunViewer({.arguments = {"--html", path}, .take = take, .address_space = kLimit}, temp_.Path());
  EXPECT_EQ(page.status, 0);
  EXPECT_EQ(page.err, "");
  EXPECT_EQ(head.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(head.find("<title>bomb.avt</title>\n"), std::string::npos);
  EXPECT_EQ(head.substr(head.size() - body_start.size()), body_start);
  body.Expect();
}

}  // namespace
}  // namespace tarnwick
