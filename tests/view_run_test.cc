#include "view/view_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "fake_process.h"
#include "view/replaced_file.h"

namespace tarnwick {
namespace {

const std::string kUsage =
    "usage: tarnwick-view [--html] [-o OUTPUT] FILE...\n"
    "Shows bulletins (code page 437 text, ANSI or AVATAR colour) as a caller sees them;\n"
    "--html writes them as one HTML page instead.\n"
    "-o OUTPUT writes to OUTPUT instead, replacing it only once all is written.\n";

class ViewRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.AddFile("/bbs/txt/a.asc", "A\xCD\r\n");
    fake_.AddFile("/bbs/txt/b.avt", "\x16\x01\x0e" "B\r\n");
    fake_.AddFile("/bbs/txt/c.ans", "\x16\x01\x0e" "C\r\n");
  }
  int View(const std::vector<std::string>& arguments) { return ViewMain(fake_, arguments); }

  FakePlatform fake_;
};

// Each file in the order given, each in the dialect its name gives: the same bytes are
// AVATAR codes in b.avt and pictures in c.ans.
TEST_F(ViewRunTest, ShowsEachFileInTurn) {
  EXPECT_EQ(View({"/bbs/txt/a.asc", "/bbs/txt/b.avt", "/bbs/txt/c.ans"}), 0);
  EXPECT_EQ(fake_.output,
            "A\xE2\x95\x90\n"
            "\x1b[0;1;33;40mB\n\x1b[0m"
            "\xE2\x96\xAC\xE2\x98\xBA\xE2\x99\xAB" "C\n");
  EXPECT_EQ(fake_.error, "");
}

// A terminal is asked to take UTF-8 and colour sequences before the first byte reaches
// it (a Windows console needs both turned on); redirected output is left as it is.
TEST_F(ViewRunTest, ATerminalIsMadeReadyForWhatTheViewerWritesBeforeItsFirstByte) {
  fake_.output_is_terminal = true;
  EXPECT_EQ(View({"/bbs/txt/a.asc"}), 0);
  EXPECT_EQ(fake_.output_utf8_terminal_at, std::optional<std::size_t>(0));
  EXPECT_EQ(fake_.output, "A\xE2\x95\x90\n");

  FakePlatform redirected;
  redirected.AddFile("/bbs/txt/a.asc", "A\xCD\r\n");
  EXPECT_EQ(ViewMain(redirected, {"/bbs/txt/a.asc"}), 0);
  EXPECT_EQ(redirected.output_utf8_terminal_at, std::nullopt);
  EXPECT_EQ(redirected.output, "A\xE2\x95\x90\n");
}

struct FailureCase {
  const char* what;
  FakeOp op;
  int error;
  std::string message;
};

TEST_F(ViewRunTest, AFileThatCannotBeReadIsOneLineAndStatusOne) {
  const FailureCase cases[] = {
      {"missing", FakeOp::Sharing, 0, "tarnwick-view: /bbs/txt/none.asc: No such file or directory\n"},
      {"open fails", FakeOp::Open, 13, "tarnwick-view: /bbs/txt/none.asc: Permission denied\n"},
      {"read fails", FakeOp::Read, 5, "tarnwick-view: /bbs/txt/none.asc: Input/output error\n"},
      {"close fails", FakeOp::CloseRead, 5, "tarnwick-view: /bbs/txt/none.asc: Input/output error\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    fake.AddFile("/bbs/txt/a.asc", "A\r\n");
    if (c.error != 0) {
      fake.AddFile("/bbs/txt/none.asc", "N\r\n");
      fake.FailOn(c.op, c.error, "none");
    }
    // The other files are still shown, in their places.
    EXPECT_EQ(ViewMain(fake, {"/bbs/txt/a.asc", "/bbs/txt/none.asc", "/bbs/txt/a.asc"}), 1);
    EXPECT_EQ(fake.output, "A\nA\n");
    EXPECT_EQ(fake.error, c.message);
  }
}

TEST_F(ViewRunTest, ADirectoryCannotBeRead) {
  EXPECT_EQ(View({"/bbs/txt"}), 1);
  EXPECT_EQ(fake_.error, "tarnwick-view: /bbs/txt: Is a directory\n");
}

// A name reaches the terminal with every byte that is not part of a printable UTF-8
// character as \xHH: no control, no C1 control (raw or as UTF-8), no mark that turns
// the text round, and no byte that is not UTF-8 at all.
TEST_F(ViewRunTest, NamesInErrorLinesAreShownSafely) {
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"/bbs/\x1b]0;x\x07.asc", "/bbs/\\x1b]0;x\\x07.asc"},
      {"/bbs/\x9b" "2J.asc", "/bbs/\\x9b2J.asc"},
      {"/bbs/\xc2\x9b" "31m.asc", "/bbs/\\xc2\\x9b31m.asc"},
      {"/bbs/a\nb\rc\x7f.asc", "/bbs/a\\x0ab\\x0dc\\x7f.asc"},
      {"/bbs/\xe2\x80\xae" "csa.exe", "/bbs/\\xe2\\x80\\xaecsa.exe"},
      {"/bbs/caf\xe9.asc", "/bbs/caf\\xe9.asc"},
      {"/bbs/\xc0\xaf.asc", "/bbs/\\xc0\\xaf.asc"},  // an overlong "/"
      {"/bbs/caf\xc3\xa9 \xe2\x95\x90.asc", "/bbs/caf\xc3\xa9 \xe2\x95\x90.asc"},
  };
  for (const auto& c : cases) {
    FakePlatform fake;
    EXPECT_EQ(ViewMain(fake, {c.name}), 1);
    EXPECT_EQ(fake.error, "tarnwick-view: " + c.shown + ": No such file or directory\n") << c.shown;
  }
}

// In the page a name is UTF-8 whatever its bytes: each byte that is not is U+FFFD.
TEST_F(ViewRunTest, NamesInThePageTitleAreUtf8AndEscaped) {
  fake_.AddFile("/bbs/txt/caf\xe9<b>&.asc", "x");
  fake_.AddFile("/bbs/txt/\xe2\x95\x90\xc3.asc", "y");
  EXPECT_EQ(View({"--html", "/bbs/txt/caf\xe9<b>&.asc", "/bbs/txt/\xe2\x95\x90\xc3.asc"}), 0);
  EXPECT_NE(fake_.output.find("<title>caf\xEF\xBF\xBD&lt;b&gt;&amp;.asc, \xe2\x95\x90\xEF\xBF\xBD.asc</title>"),
            std::string::npos);
}

TEST_F(ViewRunTest, HtmlIsOnePageOfAllTheFiles) {
  EXPECT_EQ(View({"--html", "/bbs/txt/a.asc", "/bbs/txt/b.avt"}), 0);
  const std::string& page = fake_.output;
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(page.find("<title>a.asc, b.avt</title>\n"), std::string::npos);
  EXPECT_NE(page.find("<body>\n"
                      "<pre>\nA\xE2\x95\x90\n</pre>\n"
                      "<pre>\n<span class=\"f14\">B</span>\n</pre>\n"
                      "</body>\n"),
            std::string::npos);
  EXPECT_EQ(fake_.error, "");
}

// A page missing a screen would be published as if whole: none is written.
TEST_F(ViewRunTest, HtmlWithAFileThatCannotBeReadWritesNoPage) {
  EXPECT_EQ(View({"/bbs/txt/a.asc", "--html", "/bbs/txt/none.asc"}), 1);
  EXPECT_EQ(fake_.output, "");
  EXPECT_EQ(fake_.error, "tarnwick-view: /bbs/txt/none.asc: No such file or directory\n");
}

TEST_F(ViewRunTest, CommandLine) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output;
    std::string error;
  };
  const Case cases[] = {
      {{}, 2, "", kUsage},
      {{"--html"}, 2, "", kUsage},
      {{"--help"}, 0, kUsage, ""},
      {{"-h", "/bbs/txt/a.asc"}, 0, kUsage, ""},
      {{"--version"}, 0, "tarnwick-view v1.02\n", ""},
      {{"/bbs/txt/a.asc", "--version", "--help"}, 0, "tarnwick-view v1.02\n", ""},
      {{"-x", "/bbs/txt/a.asc"}, 2, "", "tarnwick-view: unknown option -x\n" + kUsage},
      {{"/bbs/txt/a.asc", "-o"}, 2, "", "tarnwick-view: -o needs the name of a file\n" + kUsage},
      {{"--colour\x1b[2J"}, 2, "", "tarnwick-view: unknown option --colour\\x1b[2J\n" + kUsage},
      // After "--" a name that starts with "-" is a file.
      {{"--", "-x.asc"}, 1, "", "tarnwick-view: -x.asc: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.AddFile("/bbs/txt/a.asc", "A\r\n");
    std::string shown;
    for (const std::string& argument : c.arguments) shown += argument + " ";
    SCOPED_TRACE(shown);
    EXPECT_EQ(ViewMain(fake, c.arguments), c.status);
    EXPECT_EQ(fake.output, c.output);
    EXPECT_EQ(fake.error, c.error);
  }
}

// Output that cannot be written, or whose close fails, is one line with the system's
// reason and status 1, in every mode that writes to standard output.
TEST_F(ViewRunTest, OutputThatCannotBeWrittenIsStatusOne) {
  const std::vector<std::vector<std::string>> commands = {
      {"/bbs/txt/a.asc", "/bbs/txt/b.avt"}, {"--html", "/bbs/txt/a.asc"}, {"--help"}, {"--version"}};
  const struct {
    const char* what;
    int write_error;
    int close_error;
    std::string message;
  } failures[] = {
      {"write", 28, 0, "tarnwick-view: standard output: No space left on device\n"},
      {"close", 0, 5, "tarnwick-view: standard output: Input/output error\n"},
  };
  for (const auto& command : commands) {
    for (const auto& failure : failures) {
      SCOPED_TRACE(command[0] + " " + failure.what);
      FakePlatform fake;
      fake.AddFile("/bbs/txt/a.asc", "A\r\n");
      fake.AddFile("/bbs/txt/b.avt", "\x16\x01\x0e" "B\r\n");
      fake.output_write_error = failure.write_error;
      fake.output_close_error = failure.close_error;
      EXPECT_EQ(ViewMain(fake, command), 1);
      EXPECT_EQ(fake.error, failure.message);
      EXPECT_TRUE(fake.output_closed || failure.write_error != 0);
    }
  }
}

// Each write to standard output and its close fail in turn, in every mode that writes
// there: the run ends with status 1 and the one line, what was written before it kept.
TEST_F(ViewRunTest, EveryConsoleCallThatFailsIsStatusOne) {
  const std::vector<std::vector<std::string>> commands = {
      {"/bbs/txt/a.asc", "/bbs/txt/b.avt"}, {"--html", "/bbs/txt/a.asc"}, {"--help"}, {"--version"}};
  const auto set_up = [](FakePlatform& fake) {
    fake.AddFile("/bbs/txt/a.asc", "A\r\n");
    fake.AddFile("/bbs/txt/b.avt", "\x16\x01\x0e" "B\r\n");
  };
  for (const auto& command : commands) {
    FakePlatform clean;
    set_up(clean);
    ASSERT_EQ(ViewMain(clean, command), 0);
    ASSERT_FALSE(clean.console_calls.empty());
    ASSERT_EQ(clean.console_calls.back().op, FakeOp::CloseOutput);
    std::size_t written = 0;  // before the call failed
    std::map<FakeOp, int> nth;
    for (const FakeCall& call : clean.console_calls) {
      SCOPED_TRACE(command[0] + " " + testing::PrintToString(call));
      ASSERT_EQ(call.path, "standard output");
      FakePlatform fake;
      set_up(fake);
      fake.FailOn(call.op, 28, "", ++nth[call.op]);
      EXPECT_EQ(ViewMain(fake, command), 1);
      EXPECT_EQ(fake.output, clean.output.substr(0, written));
      EXPECT_EQ(fake.error, "tarnwick-view: standard output: No space left on device\n");
      written += call.second_path.size();
    }
    EXPECT_EQ(written, clean.output.size());
  }
}

// Once a write has failed, the rest of the file is not drawn for nothing.
TEST_F(ViewRunTest, DrawingStopsAtTheFirstFailedWrite) {
  for (const char* mode : {"", "--html"}) {
    SCOPED_TRACE(mode);
    FakePlatform fake;
    fake.AddFile("/bbs/txt/big.avt", std::string(3 * 100000, '\x19'));  // 100,000 repeats of 25 bytes
    fake.max_read = 1000;
    fake.output_write_error = 28;
    std::vector<std::string> arguments = {"/bbs/txt/big.avt"};
    if (*mode != '\0') arguments.insert(arguments.begin(), mode);
    EXPECT_EQ(ViewMain(fake, arguments), 1);
    const auto reads = std::count_if(fake.calls.begin(), fake.calls.end(),
                                     [](const FakeCall& call) { return call.op == FakeOp::Read; });
    // 301 reads check the whole file; drawing stops within the first few.
    EXPECT_LE(reads, 301 + 3);
  }
}

// With -o the page goes to a temporary beside the file, which takes the file's place,
// its mode, owner and access list, only when all is written and durable.
class ViewIntoFileTest : public ViewRunTest {
 protected:
  void SetUp() override {
    ViewRunTest::SetUp();
    fake_.AddFile("/www/last.html", "old page", 0640);
    fake_.files["/www/last.html"].group = 33;
    fake_.files["/www/last.html"].access_control = "acl";
  }
  int ViewInto(const std::vector<std::string>& files) {
    std::vector<std::string> arguments = {"--html", "-o", "/www/last.html"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    return View(arguments);
  }
  std::vector<FakeOp> FileOps() const {
    std::vector<FakeOp> ops;
    for (const FakeCall& call : fake_.calls) {
      if (call.path.starts_with("/www/") && call.op != FakeOp::Inspect) ops.push_back(call.op);
    }
    return ops;
  }
};

TEST_F(ViewIntoFileTest, ThePageReplacesTheFileWhenWhole) {
  FakePlatform to_output;
  to_output.AddFile("/bbs/txt/a.asc", "A\xCD\r\n");
  ASSERT_EQ(ViewMain(to_output, {"--html", "/bbs/txt/a.asc"}), 0);

  EXPECT_EQ(ViewInto({"/bbs/txt/a.asc"}), 0);
  EXPECT_EQ(fake_.output, "");
  EXPECT_EQ(fake_.error, "");
  EXPECT_EQ(fake_.FilesIn("/www/"), std::vector<std::string>{"last.html"});
  const FakePlatform::File& page = fake_.files["/www/last.html"];
  EXPECT_EQ(page.bytes, to_output.output);
  EXPECT_EQ(page.mode, 0640u);
  EXPECT_EQ(page.group, 33u);
  EXPECT_EQ(page.access_control, "acl");
  using Op = FakeOp;
  EXPECT_EQ(FileOps(), (std::vector<Op>{Op::OpenDirectory, Op::CheckReplace, Op::Create, Op::Write, Op::Chown,
                                        Op::Chmod, Op::SetAcl, Op::Sync, Op::CloseWrite, Op::Replace,
                                        Op::SyncDirectory}));
}

TEST_F(ViewIntoFileTest, ANewFileGetsTheDefaultMode) {
  fake_.files.erase("/www/last.html");
  fake_.creation_mask = 027;
  EXPECT_EQ(View({"-o", "/www/last.html", "/bbs/txt/a.asc"}), 0);
  EXPECT_EQ(fake_.files["/www/last.html"].mode, 0640u);
  EXPECT_EQ(fake_.files["/www/last.html"].bytes, "A\xE2\x95\x90\n");
}

// Whatever step fails, the file is as it was and no temporary is left; the one line
// names the file and the reason.
TEST_F(ViewIntoFileTest, AFailureAnywhereLeavesTheFileAsItWas) {
  const FakeOp steps[] = {FakeOp::OpenDirectory, FakeOp::CheckReplace, FakeOp::Create, FakeOp::Write,
                          FakeOp::Chown,         FakeOp::Chmod,        FakeOp::SetAcl, FakeOp::Sync,
                          FakeOp::CloseWrite,    FakeOp::Replace};
  for (const FakeOp step : steps) {
    SCOPED_TRACE(NameOf(step));
    FakePlatform fake;
    fake.AddFile("/bbs/txt/a.asc", "A\r\n");
    fake.AddFile("/www/last.html", "old page", 0640);
    fake.files["/www/last.html"].access_control = "acl";
    fake.FailOn(step, 28, "/www/");
    EXPECT_EQ(ViewMain(fake, {"--html", "-o", "/www/last.html", "/bbs/txt/a.asc"}), 1);
    EXPECT_EQ(fake.error, "tarnwick-view: /www/last.html: No space left on device\n");
    EXPECT_EQ(fake.FilesIn("/www/"), std::vector<std::string>{"last.html"});
    EXPECT_EQ(fake.files["/www/last.html"].bytes, "old page");
    EXPECT_EQ(fake.output, "");
  }
}

// The page is in place when the directory cannot be synced, but that is still said.
TEST_F(ViewIntoFileTest, ADirectoryThatCannotBeSyncedIsAFailure) {
  fake_.FailOn(FakeOp::SyncDirectory, 5, "/www/");
  EXPECT_EQ(ViewInto({"/bbs/txt/a.asc"}), 1);
  EXPECT_EQ(fake_.error, "tarnwick-view: /www/last.html: Input/output error\n");
}

TEST_F(ViewIntoFileTest, AFileThatCannotBeShownLeavesTheFileAsItWas) {
  for (const bool html : {true, false}) {
    FakePlatform fake;
    fake.AddFile("/bbs/txt/a.asc", "A\r\n");
    fake.AddFile("/www/last.html", "old page");
    std::vector<std::string> arguments = {"-o", "/www/last.html", "/bbs/txt/a.asc", "/bbs/txt/none.asc"};
    if (html) arguments.insert(arguments.begin(), "--html");
    EXPECT_EQ(ViewMain(fake, arguments), 1);
    EXPECT_EQ(fake.error, "tarnwick-view: /bbs/txt/none.asc: No such file or directory\n");
    EXPECT_EQ(fake.FilesIn("/www/"), std::vector<std::string>{"last.html"});
    EXPECT_EQ(fake.files["/www/last.html"].bytes, "old page");
  }
}

// Only a regular file is replaced: never a device, FIFO, link or directory.
TEST_F(ViewIntoFileTest, WhatIsNoRegularFileIsLeftAsItIs) {
  fake_.AddFile("/www/fifo", "", 0644);
  fake_.files["/www/fifo"].kind = FakePlatform::Kind::Special;
  fake_.AddFile("/www/link.html", "target", 0644);
  fake_.files["/www/link.html"].kind = FakePlatform::Kind::LinkToFile;
  fake_.AddDirectory("/www/pages/");
  for (const std::string name : {"/www/fifo", "/www/link.html", "/www/pages", "/www/pages/", "/www/.."}) {
    SCOPED_TRACE(name);
    fake_.error.clear();
    EXPECT_EQ(View({"--html", "-o", name, "/bbs/txt/a.asc"}), 1);
    EXPECT_EQ(fake_.error, "tarnwick-view: " + name + ": not a regular file, left as it is\n");
  }
  EXPECT_EQ(fake_.files["/www/link.html"].bytes, "target");
  EXPECT_EQ(fake_.FilesIn("/www/").size(), 3u);
}

// A file larger than one write of the output, read in short pieces: every byte arrives,
// in order.
TEST_F(ViewRunTest, LargeFileReadInShortPiecesArrivesWhole) {
  std::string bulletin;
  std::string shown;
  for (int line = 0; line < 5000; ++line) {
    bulletin += "\x1b[36m" + std::string(40, '\xCD') + "\r\n";
    shown += "\x1b[36m";
    for (int i = 0; i < 40; ++i) shown += "\xE2\x95\x90";
    shown += "\n";
  }
  fake_.AddFile("/bbs/txt/big.ans", bulletin);
  fake_.max_read = 1000;
  EXPECT_EQ(View({"/bbs/txt/big.ans"}), 0);
  EXPECT_EQ(fake_.output, shown + "\x1b[0m");
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// The name -o replaces starts after the last separator that is a character of its own:
// in code page 932 the second byte of 表 (95 5C) is no backslash.
TEST(NameStartTest, SplitsAtSeparatorCharactersOnly) {
  struct Case {
    const char* what;
    char separator;
    bool double_byte;
    std::string path;
    std::size_t start;
  };
  const Case cases[] = {
      {"POSIX", '/', false, "/var/www/lastcalls.html", 9},
      {"no directory", '/', false, "lastcalls.html", 0},
      {"Windows backslash", '\\', false, "C:\\www\\page.htm", 7},
      {"Windows slash", '\\', false, "C:/www/page.htm", 7},
      {"single-byte code page: 5C is a backslash", '\\', false, "C:\\x\\\x95\\", 7},
      {"code page 932: 95 5C is one character", '\\', true, "C:\\x\\\x95\\", 5},
      {"code page 932: a name after it", '\\', true, "C:\\\x95\\\\p.htm", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The process alone: where a name starts is its rule, and no file is asked for.
    FakeProcess platform;
    platform.separator = c.separator;
    if (c.double_byte) {
      for (int byte = 0x81; byte <= 0x9F; ++byte) platform.lead_bytes.set(static_cast<std::size_t>(byte));
      for (int byte = 0xE0; byte <= 0xFC; ++byte) platform.lead_bytes.set(static_cast<std::size_t>(byte));
    }
    EXPECT_EQ(NameStart(platform, c.path), c.start);
  }
}

}  // namespace
}  // namespace tarnwick
