#include "base/shown_name.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick {
namespace {

struct ShownCase {
  const char* name;
  std::string bytes;
  std::string utf8;       // as shown where names are UTF-8
  std::string code_page;  // as shown where names are a code page's bytes
};

const ShownCase kShownCases[] = {
    {"plain", "/srv/bbs/txt/", "/srv/bbs/txt/", "/srv/bbs/txt/"},
    // A backslash is no separator of UTF-8 names: escaped, so that it cannot spell an escape.
    {"spaces and quotes", "\"C:\\BBS\" x", "\"C:\\x5cBBS\" x", "\"C:\\BBS\" x"},
    {"an escape spelt out", "/a\\x1b", "/a\\x5cx1b", "/a\\x1b"},
    {"UTF-8 letters", "/srv/caf\xC3\xA9/\xE2\x95\x90", "/srv/caf\xC3\xA9/\xE2\x95\x90", "/srv/caf\xC3\xA9/\xE2\x95\x90"},
    {"escape sequence", "/a\x1b]0;title\x07", "/a\\x1b]0;title\\x07", "/a\\x1b]0;title\\x07"},
    {"line ends", "a\r\nb", "a\\x0d\\x0ab", "a\\x0d\\x0ab"},
    {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f", "a\\x00b\\x7f"},
    // A byte of a code page: a character there, no UTF-8.
    {"code page 1252 e-acute", "caf\xE9", "caf\\xe9", "caf\xE9"},
    {"C1 control in UTF-8", "a\xC2\x9B" "b", "a\\xc2\\x9bb", "a\xC2\x9B" "b"},
    {"UTF-8 cut short", "a\xE2\x95", "a\\xe2\\x95", "a\xE2\x95"},
    {"overlong", "\xC0\xAF", "\\xc0\\xaf", "\xC0\xAF"},
    {"a mark that turns the text", "a\xE2\x80\xAE" "b", "a\\xe2\\x80\\xaeb", "a\xE2\x80\xAE" "b"},
    // The isolates U+2066-U+2069 turn the text too.
    {"isolates", "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9",
     "\\xe2\\x81\\xa6\\xe2\\x81\\xa7\\xe2\\x81\\xa8\\xe2\\x81\\xa9",
     "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9"},
    {"double-byte name, second byte a backslash", "C:\\\x95\x5C", "C:\\x5c\\x95\\x5c", "C:\\\x95\x5C"},
    {"empty", "", "", ""},
};

TEST(ShownName, Table) {
  for (const ShownCase& c : kShownCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShownName(c.bytes, NameEncoding::Utf8), c.utf8);
    EXPECT_EQ(ShownName(c.bytes, NameEncoding::CodePage), c.code_page);
  }
}

}  // namespace
}  // namespace tarnwick
