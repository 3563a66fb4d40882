// Whole runs over a large log, in memory, so that the figure is the program's own work.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "bulletin/bulletin_layout.h"
#include "fake_platform.h"
#include "run/run.h"

namespace tarnwick {
namespace {

// Times a whole run, the building of one row, and the loop from records to rows, all fed by the
// synthetic log made here. Every third call, from the first on, is named like a mail system and
// the rest like callers, so a run meets both kinds. Fields go at fixed offsets into a zeroed
// record, and numbers are stored low byte first: 336 becomes 0x50, 0x01.
std::string MakeLog(int records) {
  std::string log;
  log.reserve(static_cast<std::size_t>(records) * kCallRecordSize);
  for (int i = 0; i < records; ++i) {
    char record[kCallRecordSize] = {};
    record[0] = static_cast<char>(i % 16 + 1);
    const std::string name = i % 3 == 0 ? "2:250/" + std::to_string(i % 900) : "Caller Number " + std::to_string(i);
    name.copy(record + 2, 35);
    std::string("Springfield").copy(record + 38, 25);
    record[64] = static_cast<char>(336 & 0xff);
    record[65] = static_cast<char>(336 >> 8);
    // Only the low 16 bits of the index are stored and bytes 68 and 69 stay zero, so the value
    // starts again from 0 at record 65536.
    record[66] = static_cast<char>(i & 0xff);
    record[67] = static_cast<char>((i >> 8) & 0xff);
    std::string("10:05").copy(record + 70, 5);
    std::string("10:20").copy(record + 76, 5);
    log.append(record, sizeof record);
  }
  return log;
}

void BM_WholeRun(benchmark::State& state) {
  const std::string log = MakeLog(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A new platform for each iteration, so that no run finds the bulletins of the one before.
    // Filling it is part of the measured time.
    FakePlatform platform;
    platform.environment["LORA"] = "/bbs";
    platform.AddFile("/bbs/tarnwick.cfg", "My Board\r\n/out\r\n");
    platform.AddFile("/bbs/lastcall.bbs", log);
    platform.AddDirectory("/out/");
    if (Main(platform) != 0) state.SkipWithError("run failed");
    benchmark::DoNotOptimize(platform.files);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WholeRun)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RowLine(benchmark::State& state) {
  const std::string log = MakeLog(1);
  const CallRecord record = DecodeCallRecord(std::span<const char, kCallRecordSize>(log.data(), kCallRecordSize));
  std::string row;
  row.reserve(256);
  for (auto _ : state) {
    for (const BulletinFormat format : kBulletinFormats) {
      row.clear();
      RowLine(format, record, row);
      benchmark::DoNotOptimize(row.data());
    }
  }
  // One item is the record's row in every format, not a single row.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RowLine);

// The pass's own record loop without the files: classify each call of a log and place
// the rows of its list into one buffer per format, as the bulletins' chunks take them.
void BM_RecordsToRows(benchmark::State& state) {
  const int count = 4096;
  const std::string log = MakeLog(count);
  constexpr std::size_t kFormats = std::size(kBulletinFormats);
  std::vector<char> buffers(kFormats * 256 * kMaxRowSize);
  for (auto _ : state) {
    std::size_t filled[kFormats] = {};
    for (int i = 0; i < count; ++i) {
      const CallRecord record = DecodeCallRecord(
          std::span<const char, kCallRecordSize>(log.data() + static_cast<std::size_t>(i) * kCallRecordSize, kCallRecordSize));
      if (Classify(record) != ListKind::Humans) continue;
      const RowFields row(record);
      for (std::size_t f = 0; f < kFormats; ++f) {
        char* const base = buffers.data() + f * 256 * kMaxRowSize;
        // The running byte count is wrapped to stay in this format's region of 256 longest rows.
        // The highest start is 255 * kMaxRowSize - 1, which still leaves room for one longest row.
        filled[f] += row.Place(kBulletinFormats[f], base + filled[f] % (255 * kMaxRowSize));
      }
    }
    benchmark::DoNotOptimize(buffers.data());
    benchmark::DoNotOptimize(filled);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RecordsToRows);

}  // namespace
}  // namespace tarnwick
