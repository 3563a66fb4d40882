#include "bulletin/bulletin_table.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string_view>

namespace tarnwick {
namespace {

// The names the BBS shows its callers, in the order the passes write them. A bulletin
// added to bulletins.list fails here first: the manual page and README name the
// bulletins too, and the sysops' menus call them by these names.
TEST(BulletinTableTest, FileNames) {
  const struct {
    BulletinFormat format;
    ListKind list;
    std::string_view expected;
  } cases[] = {
      {BulletinFormat::Ansi, ListKind::Nodes, "lastnod.ans"},
      {BulletinFormat::Ascii, ListKind::Nodes, "lastnod.asc"},
      {BulletinFormat::Avatar, ListKind::Nodes, "lastnod.avt"},
      {BulletinFormat::Ansi, ListKind::Humans, "lasthum.ans"},
      {BulletinFormat::Ascii, ListKind::Humans, "lasthum.asc"},
      {BulletinFormat::Avatar, ListKind::Humans, "lasthum.avt"},
  };
  ASSERT_EQ(std::size(kBulletins), std::size(cases)) << "bulletins.list and this test name different bulletins";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].expected);
    EXPECT_EQ(kBulletins[i].format, cases[i].format);
    EXPECT_EQ(kBulletins[i].list, cases[i].list);
    EXPECT_EQ(kBulletins[i].file_name, cases[i].expected);
  }
}

TEST(BulletinTableTest, ListsInTheOrderOfThePasses) {
  ASSERT_EQ(std::size(kBulletinLists), 2u);
  EXPECT_EQ(kBulletinLists[0].list, ListKind::Nodes);
  EXPECT_EQ(kBulletinLists[0].words, "mail-system calls");
  EXPECT_EQ(kBulletinLists[1].list, ListKind::Humans);
  EXPECT_EQ(kBulletinLists[1].words, "human callers");
  EXPECT_EQ(BulletinCountOf(ListKind::Nodes), 3u);
  EXPECT_EQ(BulletinCountOf(ListKind::Humans), 3u);
  EXPECT_EQ(kMostBulletinsOfAList, 3u);
}

}  // namespace
}  // namespace tarnwick
