// The sample board's six bulletins, made by the built program, and how the viewer shows
// them: on a terminal, as HTML, and through the built tarnwick-view.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "all_bulletins.h"
#include "expected_view.h"
#include "run_program.h"
#include "sample_board.h"
#include "scoped_temp_dir.h"
#include "view/html_page.h"
#include "view/terminal_text.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using by_hand::Fmt;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ViewOutcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the built viewer with a deadline; the paths are the test's own, free of quotes.
ViewOutcome RunView(const std::string& arguments, const fs::path& scratch) {
  const fs::path err_file = scratch / "view.err";
  std::string command = "timeout 60";
  for (const std::string& word : ProgramCommand(TARNWICK_VIEW_EXE)) command += " '" + word + "'";
  command += " " + arguments + " 2>'" + err_file.string() + "'";
  ViewOutcome outcome;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "popen failed";
    return outcome;
  }
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.out.append(buffer, got);
  const int wait_status = ::pclose(pipe);
  outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  outcome.err = ReadAll(err_file);
  return outcome;
}

class ViewSampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.Path().empty());
    root_ = temp_.Path();
    const fs::path source = fs::path(TARNWICK_SOURCE_DIR) / "sample";
    fs::create_directories(root_ / "sample" / "bulletins");
    fs::copy_file(source / "tarnwick.cfg", root_ / "sample" / "tarnwick.cfg");
    fs::copy_file(source / "lastcall.bbs", root_ / "sample" / "lastcall.bbs");
    Invocation how;
    how.lora = "sample";
    how.cwd = root_.string();
    const Outcome made = RunTarnwick(how);
    ASSERT_EQ(made.status, 0) << made.err;
  }
  fs::path Bulletin(const std::string& name) const { return root_ / "sample" / "bulletins" / name; }

  ScopedTempDir temp_{"tarnwick-view"};
  fs::path root_;
};

TEST_F(ViewSampleTest, SixBulletinsAreTheLayoutsOfTheSampleLog) {
  ASSERT_EQ(ReadAll(root_ / "sample" / "lastcall.bbs"), by_hand::LogOf(by_hand::SampleLog()));
  for (const RunBulletin& b : kAllBulletins) {
    EXPECT_EQ(ReadAll(Bulletin(b.name)),
              by_hand::WholeBulletin(b.fmt, b.nodes, by_hand::kLighthouse, by_hand::SampleLog()))
        << b.name;
  }
}

TEST_F(ViewSampleTest, EachBulletinShowsWithTheLayoutsColoursAndDoubleRules) {
  for (const RunBulletin& b : kAllBulletins) {
    const std::string expected =
        by_hand::ViewedBulletin(b.fmt, b.nodes, by_hand::kLighthouse, by_hand::SampleLog());
    EXPECT_EQ(TerminalTextOf(ReadAll(Bulletin(b.name)), DialectOf(b.name)), expected) << b.name;
  }
}

TEST_F(ViewSampleTest, EachBulletinAsHtmlShowsTheSameScreen) {
  for (const RunBulletin& b : kAllBulletins) {
    const std::string expected =
        by_hand::PreOfBulletin(b.fmt, b.nodes, by_hand::kLighthouse, by_hand::SampleLog());
    EXPECT_EQ(HtmlScreenOf(ReadAll(Bulletin(b.name)), DialectOf(b.name)), expected) << b.name;
  }
}

TEST_F(ViewSampleTest, BuiltViewerShowsAllSixInTurn) {
  std::string arguments;
  std::string expected;
  for (const RunBulletin& b : kAllBulletins) {
    arguments += "'" + Bulletin(b.name).string() + "' ";
    expected += by_hand::ViewedBulletin(b.fmt, b.nodes, by_hand::kLighthouse, by_hand::SampleLog());
  }
  const ViewOutcome shown = RunView(arguments, root_);
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.err, "");
  EXPECT_EQ(shown.out, expected);
}

TEST_F(ViewSampleTest, BuiltViewerWritesTheHtmlPage) {
  const ViewOutcome page =
      RunView("--html '" + Bulletin("lasthum.ans").string() + "' '" + Bulletin("lastnod.avt").string() + "'", root_);
  EXPECT_EQ(page.status, 0);
  EXPECT_EQ(page.err, "");
  EXPECT_NE(page.out.find("<title>lasthum.ans, lastnod.avt</title>"), std::string::npos);
  const std::string screens =
      "<body>\n" +
      by_hand::PreOfBulletin(Fmt::Ansi, false, by_hand::kLighthouse, by_hand::SampleLog()) +
      by_hand::PreOfBulletin(Fmt::Avatar, true, by_hand::kLighthouse, by_hand::SampleLog()) +
      "</body>\n</html>\n";
  ASSERT_GE(page.out.size(), screens.size());
  EXPECT_EQ(page.out.substr(page.out.size() - screens.size()), screens);
  EXPECT_EQ(page.out.find("<script"), std::string::npos);
}

TEST_F(ViewSampleTest, BuiltViewerReportsAMissingFile) {
  const fs::path missing = root_ / "sample" / "bulletins" / "lastnod.rip";
  const ViewOutcome shown = RunView("'" + missing.string() + "'", root_);
  EXPECT_EQ(shown.status, 1);
  EXPECT_EQ(shown.out, "");
  EXPECT_EQ(shown.err, "tarnwick-view: " + missing.string() + ": No such file or directory\n");
}

}  // namespace
}  // namespace tarnwick
