// The I/O floor of a run: the program's own file work with no row work. For each of the
// two lists it reads the whole log in the call log's block size, writes three new files
// of the given sizes interleaved as the log is read (in the bulletins' write chunks, each
// followed by the write-back hint), syncs them and renames them over the old ones.
//
//   io_floor LOG LOG_BYTES DIR NOD_ANS NOD_ASC NOD_AVT HUM_ANS HUM_ASC HUM_AVT
//
// The sizes are those of the six bulletins the program wrote for the same log; the log's
// size, given rather than measured, spreads the writes over the reads as rows would be.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr std::size_t kBlockSize = 4096 * 86;
constexpr std::size_t kChunkSize = 256 * 1024;
constexpr std::array<std::array<std::string_view, 3>, 2> kNames{{
    {"lastnod.ans", "lastnod.asc", "lastnod.avt"},
    {"lasthum.ans", "lasthum.asc", "lasthum.avt"},
}};

[[noreturn]] void Fail(std::string_view what, int error) {
  std::cerr << "io_floor: " << what << " failed, error " << error << "\n";
  std::exit(1);
}

struct Output {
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

void Pass(tarnwick::Platform& platform, const std::string& log_path, std::uint64_t log_size,
          tarnwick::DirectoryHandle& dir, const std::array<std::string_view, 3>& names,
          const std::array<std::uint64_t, 3>& sizes, std::vector<char>& block,
          const std::vector<char>& zeros) {
  std::array<Output, 3> outs;
  for (std::size_t i = 0; i < outs.size(); ++i) {
    if (const int error = dir.CreateTemporary(names[i], &outs[i].file)) Fail("create", error);
    outs[i].size = sizes[i];
  }
  std::unique_ptr<tarnwick::ReadableFile> log;
  if (const int error = platform.OpenForReading(log_path, &log)) Fail("open", error);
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
  log->Close();
  for (Output& out : outs) {
    WriteUpTo(out, out.size, zeros);
    const std::uint64_t rest = out.size - out.written;
    if (const int error = out.file->Write(zeros.data(), static_cast<std::size_t>(rest))) Fail("write", error);
  }
  for (Output& out : outs) {
    if (const int error = out.file->Sync()) Fail("sync", error);
  }
  for (std::size_t i = 0; i < outs.size(); ++i) {
    const std::string temporary = outs[i].file->Name();
    if (const int error = outs[i].file->Close()) Fail("close", error);
    if (const int error = dir.ReplaceFile(temporary, names[i])) Fail("rename", error);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 10) {
    std::cerr << "usage: io_floor LOG LOG_BYTES DIR NOD_ANS NOD_ASC NOD_AVT HUM_ANS HUM_ASC HUM_AVT\n";
    return 2;
  }
  const std::unique_ptr<tarnwick::Platform> platform = tarnwick::MakeSystemPlatform(argc, argv);
  const std::string log_path = argv[1];
  const std::uint64_t log_size = std::strtoull(argv[2], nullptr, 10);
  std::string dir = argv[3];
  if (!dir.empty() && dir.back() != '/') dir += '/';
  std::array<std::array<std::uint64_t, 3>, 2> sizes{};
  for (int i = 0; i < 6; ++i) {
    sizes[static_cast<std::size_t>(i / 3)][static_cast<std::size_t>(i % 3)] =
        std::strtoull(argv[4 + i], nullptr, 10);
  }
  std::vector<char> block(kBlockSize);
  // A chunk, or any file's last piece, which is shorter.
  const std::vector<char> zeros(kChunkSize, '\0');
  std::unique_ptr<tarnwick::DirectoryHandle> directory;
  if (const int error = platform->OpenDirectory(dir, &directory)) Fail("open", error);
  for (std::size_t pass = 0; pass < 2; ++pass) {
    Pass(*platform, log_path, log_size, *directory, kNames[pass], sizes[pass], block, zeros);
  }
  return 0;
}
