// The I/O floor of a run: the program's own file work with no row work. For each of the
// two lists it reads the whole log in the call log's block size, writes the list's
// bulletins as new files of the given sizes interleaved as the log is read (in the
// bulletins' write chunks, each followed by the write-back hint), syncs them and renames
// them over the old ones.
//
//   io_floor LOG LOG_BYTES DIR SIZE...
//
// One size for each bulletin, in the order of src/bulletin/bulletins.list: those of the
// bulletins the program wrote for the same log. The log's size, given rather than
// measured, spreads the writes over the reads as rows would be.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/bulletin_table.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t kBlockSize = 4096 * 86;
constexpr std::size_t kChunkSize = 256 * 1024;

[[noreturn]] void Fail(std::string_view what, int error) {
  std::cerr << "io_floor: " << what << " failed, error " << error << "\n";
  std::exit(1);
}

struct Output {
  std::string_view name;
  std::unique_ptr<tarnwick::WritableFile> file;
  std::uint64_t size = 0;
  std::uint64_t written = 0;
};

void WriteUpTo(Output& out, std::uint64_t target, const std::vector<char>& zeros) {
  while (out.written + kChunkSize <= target) {
    if (const int error = out.file->Write(zeros.data(), kChunkSize)) Fail("write", error);
    out.file->StartWriteBack();
    out.written += kChunkSize;
  }
}

void Pass(tarnwick::DirectoryHandle& log_dir, const std::string& log_name, std::uint64_t log_size,
          tarnwick::DirectoryHandle& dir, tarnwick::ListKind list, const std::vector<std::uint64_t>& sizes,
          std::vector<char>& block, const std::vector<char>& zeros) {
  std::vector<Output> outs;
  for (std::size_t i = 0; i < std::size(tarnwick::kBulletins); ++i) {
    if (tarnwick::kBulletins[i].list != list) continue;
    Output& out = outs.emplace_back();
    out.name = tarnwick::kBulletins[i].file_name;
    if (const int error = dir.CreateTemporary(out.name, &out.file)) Fail("create", error);
    out.size = sizes[i];
  }
  std::unique_ptr<tarnwick::ReadableFile> log;
  if (const int error = log_dir.OpenForReading(log_name, &log)) Fail("open", error);
  std::uint64_t consumed = 0;
  for (;;) {
    std::size_t got = 0;
    if (const int error = log->Read(block.data(), block.size(), &got)) Fail("read", error);
    if (got == 0) break;
    consumed += got;
    for (Output& out : outs) {
      WriteUpTo(out, log_size == 0 ? out.size : out.size * consumed / log_size, zeros);
    }
  }
  if (const int error = log->Close()) Fail("close", error);
  for (Output& out : outs) {
    WriteUpTo(out, out.size, zeros);
    const std::uint64_t rest = out.size - out.written;
    if (const int error = out.file->Write(zeros.data(), static_cast<std::size_t>(rest))) Fail("write", error);
  }
  for (Output& out : outs) {
    if (const int error = out.file->Sync()) Fail("sync", error);
  }
  for (Output& out : outs) {
    const std::string temporary = out.file->Name();
    if (const int error = out.file->Close()) Fail("close", error);
    if (const int error = dir.ReplaceFile(temporary, out.name)) Fail("rename", error);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t bulletins = std::size(tarnwick::kBulletins);
  if (static_cast<std::size_t>(argc) != 4 + bulletins) {
    std::cerr << "usage: io_floor LOG LOG_BYTES DIR SIZE..., one size for each of the " << bulletins
              << " bulletins of bulletins.list\n";
    return 2;
  }
  const std::unique_ptr<tarnwick::Platform> platform = tarnwick::MakeSystemPlatform(argc, argv);
  // The log is read through its directory, as the program reads it.
  const std::string log_path = argv[1];
  const std::size_t name_start = log_path.rfind('/') + 1;
  const std::string log_name = log_path.substr(name_start);
  std::unique_ptr<tarnwick::DirectoryHandle> log_dir;
  if (const int error = platform->OpenDirectoryToRead(name_start == 0 ? "./" : log_path.substr(0, name_start), &log_dir)) {
    Fail("open", error);
  }
  const std::uint64_t log_size = std::strtoull(argv[2], nullptr, 10);
  std::string dir = argv[3];
  if (!dir.empty() && dir.back() != '/') dir += '/';
  std::vector<std::uint64_t> sizes;
  for (std::size_t i = 0; i < bulletins; ++i) sizes.push_back(std::strtoull(argv[4 + i], nullptr, 10));
  std::vector<char> block(kBlockSize);
  // A chunk, or any file's last piece, which is shorter.
  const std::vector<char> zeros(kChunkSize, '\0');
  std::unique_ptr<tarnwick::DirectoryHandle> directory;
  if (const int error = platform->OpenDirectory(dir, &directory)) Fail("open", error);
  for (const tarnwick::BulletinList& list : tarnwick::kBulletinLists) {
    Pass(*log_dir, log_name, log_size, *directory, list.list, sizes, block, zeros);
  }
  return 0;
}
