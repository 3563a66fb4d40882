#include "platform/command_tail.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick {
namespace {

struct TailCase {
  std::string command_line;
  std::string first;
};

const TailCase kTailCases[] = {
    {"tarnwick", ""},
    {"", ""},
    {"tarnwick ", ""},
    {"tarnwick /?", "/?"},
    {"tarnwick.exe HELP extra", "HELP"},
    {"tarnwick  \t  -?", "-?"},
    {"tarnwick\t?", "?"},
    {"C:\\BBS\\TARNWICK.EXE help", "help"},
    // A quoted program name may hold spaces; the tail has no quoting.
    {"\"C:\\Program Files\\Tarnwick\\tarnwick.exe\" /?", "/?"},
    {"\"C:\\Program Files\\Tarnwick\\tarnwick.exe\"/?", "/?"},
    {"tarnwick \"/?\"", "\"/?\""},
    {"tarnwick \"two words\"", "\"two"},
    {"\"unterminated name /?", ""},
    // Control bytes separate like spaces; bytes above 7Fh belong to the argument.
    {std::string("tarnwick \x01\x1f") + "x\x7f\x80\xff" + "\x14" + "y", "x\x7f\x80\xff"},
    {"tarnwick /?/h", "/?/h"},
};

TEST(FirstArgumentOfCommandLine, Table) {
  for (const TailCase& c : kTailCases) {
    SCOPED_TRACE(c.command_line);
    EXPECT_EQ(FirstArgumentOfCommandLine(c.command_line), c.first);
  }
}

}  // namespace
}  // namespace tarnwick
