// How a bulletin file's bytes reach the disk: in full chunks of a fixed size, so that
// every write but the last starts and ends on a page boundary, the row that runs past a
// chunk's end carried into the next one.

#include "bulletin/bulletin_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace tarnwick {
namespace {

constexpr std::size_t kChunk = 256 * 1024;

// Rows of `row_size` bytes, each of one letter in turn, `rows` of them.
std::vector<std::string> Rows(std::size_t row_size, std::size_t rows) {
  std::vector<std::string> all;
  for (std::size_t i = 0; i < rows; ++i) all.emplace_back(row_size, static_cast<char>('A' + i % 26));
  return all;
}

struct ChunkCase {
  const char* what;
  std::string head;  // given to Write
  std::vector<std::string> rows;  // built at RowSpace()
  std::string foot;  // given to Write
  std::vector<std::size_t> writes;
};

TEST(BulletinFileTest, WritesFullChunksAndCarriesTheRestOfARow) {
  const ChunkCase cases[] = {
      {"shorter than a chunk: one write", "head\r\n", Rows(90, 10), "foot\r\n", {6 + 900 + 6}},
      // 100 does not divide 262144: rows 2622 and 5243 straddle the two boundaries.
      {"rows across two boundaries", "", Rows(100, 6000), "", {kChunk, kChunk, 600000 - 2 * kChunk}},
      // 64 divides 262144: a chunk ends exactly with row 4096, nothing is carried.
      {"rows that end exactly on a boundary", "", Rows(64, 4096 + 10), "", {kChunk, 640}},
      {"exactly one chunk: no empty write after it", "", Rows(64, 4096), "", {kChunk}},
      {"a head longer than a chunk", std::string(kChunk + 5000, 'h'), Rows(80, 3), "", {kChunk, 5000 + 240}},
      {"a foot that crosses the boundary", "", Rows(128, 2047), std::string(300, 'f'),
       {kChunk, 2047 * 128 + 300 - kChunk}},
  };
  for (const ChunkCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    fake.AddDirectory("/out/");
    std::string expected = c.head;
    std::unique_ptr<DirectoryHandle> directory;
    ASSERT_EQ(fake.OpenDirectory("/out/", &directory), 0);
    {
      BulletinFile file;
      ASSERT_EQ(file.Create(fake, *directory, "lasthum.asc"), 0);
      file.Write(c.head);
      for (const std::string& row : c.rows) {
        std::memcpy(file.RowSpace(), row.data(), row.size());
        file.RowWritten(row.size());
        expected += row;
      }
      file.Write(c.foot);
      expected += c.foot;
      file.Flush();
      file.Finish();
      ASSERT_EQ(file.CommitKeepingOld(), 0);
      file.Settle();
    }
    ASSERT_TRUE(fake.HasFile("/out/lasthum.asc"));
    const FakePlatform::File& written = fake.files.at("/out/lasthum.asc");
    EXPECT_EQ(written.bytes.size(), expected.size());
    EXPECT_TRUE(written.bytes == expected);
    EXPECT_EQ(written.write_sizes, c.writes);
  }
}

}  // namespace
}  // namespace tarnwick
