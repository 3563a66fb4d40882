#include "view/view_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"

namespace tarnwick {
namespace {

const std::string kUsage =
    "usage: tarnwick-view [--html] FILE...\n"
    "Shows bulletins (code page 437 text, ANSI or AVATAR colour) as a caller sees them;\n"
    "--html writes them as one HTML page instead.\n";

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

struct FailureCase {
  const char* what;
  FakeOp op;
  int error;
  std::string message;
};

TEST_F(ViewRunTest, AFileThatCannotBeReadIsOneLineAndStatusOne) {
  const FailureCase cases[] = {
      {"missing", FakeOp::Sharing, 0, "tarnwick-view: /bbs/txt/none.asc: cannot be read (error 2)\n"},
      {"open fails", FakeOp::Open, 13, "tarnwick-view: /bbs/txt/none.asc: cannot be read (error 13)\n"},
      {"read fails", FakeOp::Read, 5, "tarnwick-view: /bbs/txt/none.asc: cannot be read (error 5)\n"},
      {"close fails", FakeOp::CloseRead, 5, "tarnwick-view: /bbs/txt/none.asc: cannot be read (error 5)\n"},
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
  EXPECT_EQ(fake_.error, "tarnwick-view: /bbs/txt: cannot be read (error 21)\n");
}

TEST_F(ViewRunTest, ControlBytesOfANameNeverReachTheTerminal) {
  EXPECT_EQ(View({"/bbs/\x1b]0;x\x07.asc"}), 1);
  EXPECT_EQ(fake_.error, "tarnwick-view: /bbs/?]0;x?.asc: cannot be read (error 2)\n");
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
  EXPECT_EQ(fake_.error, "tarnwick-view: /bbs/txt/none.asc: cannot be read (error 2)\n");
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
      {{"-x", "/bbs/txt/a.asc"}, 2, "", "tarnwick-view: unknown option -x\n" + kUsage},
      {{"--colour\x1b[2J"}, 2, "", "tarnwick-view: unknown option --colour?[2J\n" + kUsage},
      // After "--" a name that starts with "-" is a file.
      {{"--", "-x.asc"}, 1, "", "tarnwick-view: -x.asc: cannot be read (error 2)\n"},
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
