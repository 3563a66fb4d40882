// The record loop is the program's hot path: each bulletin pass walks the whole log.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "benchmark/benchmark.h"
#include "calllog/call_log.h"
#include "calllog/call_record.h"
#include "fake_platform.h"
#include "held_home.h"
#include "platform/platform.h"
#include "scoped_temp_dir.h"

namespace tarnwick {
namespace {

// Measures how fast calls are read, decoded and classified, over one generated log. The same walk
// runs against a real file and against a platform in memory, and a third benchmark decodes the
// bytes directly, so that the cost of each layer can be told apart. Both walks check their node
// count against the one the generator implies, so a walk that loses records is not reported as a
// fast one.
constexpr int kRecords = 100000;

// A log where every third call comes from a mail system, as the bulletins expect.
std::string LogBytes() {
  std::string log;
  log.reserve(kRecords * kCallRecordSize);
  for (int i = 0; i < kRecords; ++i) {
    std::string record(kCallRecordSize, '\0');
    record[0] = static_cast<char>(1 + i % 4);
    const std::string name = i % 3 == 0 ? "2:250/" + std::to_string(i) : "Caller " + std::to_string(i);
    // Replacing exactly as many bytes as the name has keeps the record's length, so the offsets
    // below still hold.
    record.replace(2, name.size(), name);
    record.replace(38, 9, "Somewhere");
    record[64] = static_cast<char>(0x80);
    record[65] = static_cast<char>(0x01);
    const auto times = static_cast<std::uint32_t>(i);
    // Low byte first: the last index, 99999, is 0x1869F and is stored as 9F 86 01 00.
    for (std::size_t k = 0; k < 4; ++k) record[66 + k] = static_cast<char>((times >> (8 * k)) & 0xff);
    record.replace(70, 5, "10:00");
    record.replace(76, 5, "10:30");
    log += record;
  }
  return log;
}

// Written once for the whole run, removed at exit.
class DiskLog {
 public:
  // On failure dir_ stays empty, which is how the benchmark learns that there is no log to walk.
  DiskLog() {
    if (temp_dir_.Path().empty()) return;
    std::ofstream out(temp_dir_.Path() + "lastcall.bbs", std::ios::binary);
    const std::string bytes = LogBytes();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out) dir_ = temp_dir_.Path();
  }
  const std::string& dir() const { return dir_; }

 private:
  ScopedTempDir temp_dir_{"call_log_bench"};
  std::string dir_;
};

// Each call opens the log anew and so starts at its first record. ReadRecord needs the AtEnd test
// before it, since a read past the last whole record throws.
int WalkAndClassify(Platform& platform, const std::string& lora_dir) {
  const auto home = HeldHome(platform, lora_dir);
  CallLog log = OpenCallLog(*home);
  int nodes = 0;
  while (!log.AtEnd()) {
    const CallRecord record = log.ReadRecord();
    nodes += Classify(record) == ListKind::Nodes ? 1 : 0;
  }
  log.Close();
  return nodes;
}

void Report(benchmark::State& state, int nodes) {
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetBytesProcessed(state.iterations() * kRecords * static_cast<std::int64_t>(kCallRecordSize));
  state.counters["nodes"] = nodes;
}

void BM_WalkAndClassify_SystemPlatform(benchmark::State& state) {
  // Built when the benchmark is first entered; the library may enter it several times to settle
  // the iteration count, and those calls share the file.
  static const DiskLog disk;
  if (disk.dir().empty()) {
    state.SkipWithError("cannot write the temporary log");
    return;
  }
  const std::unique_ptr<Platform> platform = MakeSystemPlatform(0, nullptr);
  int nodes = 0;
  for (auto _ : state) {
    nodes = WalkAndClassify(*platform, disk.dir());
    benchmark::DoNotOptimize(nodes);
  }
  // Nodes are the indexes 0, 3, ... 99999, which makes 33334. The + 2 rounds the division up;
  // without it the result would be 33333.
  if (nodes != (kRecords + 2) / 3) state.SkipWithError("wrong number of node records");
  Report(state, nodes);
}
BENCHMARK(BM_WalkAndClassify_SystemPlatform)->Unit(benchmark::kMillisecond);

void BM_WalkAndClassify_FakePlatform(benchmark::State& state) {
  FakePlatform fake;
  fake.AddFile("/bbs/lastcall.bbs", LogBytes());
  int nodes = 0;
  for (auto _ : state) {
    nodes = WalkAndClassify(fake, "/bbs/");
    benchmark::DoNotOptimize(nodes);
    fake.calls.clear();  // a handful of entries per walk; keeps the run's memory flat
  }
  if (nodes != (kRecords + 2) / 3) state.SkipWithError("wrong number of node records");
  Report(state, nodes);
}
BENCHMARK(BM_WalkAndClassify_FakePlatform)->Unit(benchmark::kMillisecond);

// Decoding and classifying alone, without the reader, to tell its cost from the I/O.
void BM_DecodeAndClassify(benchmark::State& state) {
  const std::string bytes = LogBytes();
  int nodes = 0;
  for (auto _ : state) {
    // Reset so that the count is that of one pass, whatever the number of iterations.
    nodes = 0;
    for (std::size_t offset = 0; offset < bytes.size(); offset += kCallRecordSize) {
      nodes += Classify(DecodeCallRecord(std::span<const char, kCallRecordSize>(bytes.data() + offset, kCallRecordSize))) == ListKind::Nodes ? 1 : 0;
    }
    benchmark::DoNotOptimize(nodes);
  }
  Report(state, nodes);
}
BENCHMARK(BM_DecodeAndClassify)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick
