// Power cuts at every step of a run, on a fake disk that forgets what was not made
// durable: whatever a cut leaves, each bulletin is whole, either as it was or new; a run
// that had ended in success leaves all six new; and the next run mends everything.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "board_files.h"
#include "expected_bulletin.h"
#include "fake_bbs.h"
#include "fake_platform.h"
#include "power_cut.h"
#include "run/run.h"
#include "sample_board.h"

namespace tarnwick {
namespace {

using namespace by_hand;
using Files = std::map<std::string, FakePlatform::File>;

const std::string kDir = "/bbs/txt/";
const std::string kConfig = kLighthouse.name + "\r\n/bbs/txt\r\n";

struct Variant {
  CutModel model;
  std::uint32_t seed;
};

// Three models, the random one with eight choices of what it keeps.
const Variant kVariants[] = {
    {CutModel::UnsyncedLost, 0},      {CutModel::EntriesKeptDataEmpty, 0}, {CutModel::EntriesKeptDataZeroed, 0},
    {CutModel::RandomSubsetKept, 1},  {CutModel::RandomSubsetKept, 2},     {CutModel::RandomSubsetKept, 3},
    {CutModel::RandomSubsetKept, 4},  {CutModel::RandomSubsetKept, 5},     {CutModel::RandomSubsetKept, 6},
    {CutModel::RandomSubsetKept, 7},  {CutModel::RandomSubsetKept, 8},
};

std::string NewBytes(const RunBulletin& bulletin) {
  return WholeBulletin(bulletin.fmt, bulletin.nodes, kLighthouse, SampleLog());
}

int TemporariesIn(const Files& files) {
  int temporaries = 0;
  for (const auto& [path, file] : files) temporaries += path.rfind(kDir, 0) == 0 && IsTemporary(path) ? 1 : 0;
  return temporaries;
}

// The sample board with `files` on its disk.
FakePlatform BoardWith(Files files) {
  FakePlatform fake = FakeBbs(kConfig);
  // Past the numbers of the fake temporaries there, as fresh random names would be.
  int highest = 0;
  for (const auto& [path, file] : files) {
    const std::size_t dash = path.rfind('-');
    if (IsTemporary(path) && dash != std::string::npos) highest = std::max(highest, std::atoi(path.c_str() + dash + 1));
  }
  fake.NumberTemporariesAfter(highest);
  fake.files = std::move(files);
  fake.AddDirectory("/bbs/");
  fake.AddDirectory(kDir);
  return fake;
}

// Yesterday's six bulletins, and a temporary that a killed run abandoned.
Files Yesterday() {
  FakePlatform fake = FakeBbs(kConfig);
  fake.AddFile("/bbs/lastcall.bbs", LogOf(SampleLog()));
  for (const RunBulletin& bulletin : kAllBulletins) fake.AddFile(kDir + bulletin.name, OldBytes(bulletin.name));
  fake.AddFile(kDir + ".lasthum.asc-killed01.tmp", "half a bulletin");
  return fake.files;
}

struct Cuts {
  int points = 0;  // operations of the run a cut came after, and the start
  int made = 0;    // cuts, each under one variant
  Files most_temporaries;
};

// Runs the program on `start`, then cuts the power after each of its failable
// operations under each variant and checks what the disk holds, and what the next run
// makes of it.
Cuts CutAfterEveryOperation(const Files& start) {
  Cuts cuts;
  FakePlatform run = BoardWith(start);
  run.RecordDisk();
  EXPECT_EQ(Main(run), 0) << run.output << run.error;
  const int operations = run.failable_calls;
  int node_pass_synced = operations + 1;
  for (const FakePlatform::DiskEvent& event : run.disk_events) {
    if (event.kind == FakePlatform::DiskEvent::SyncDirectory) {
      node_pass_synced = event.call;
      break;
    }
  }
  EXPECT_LE(node_pass_synced, operations);
  for (int after = 0; after <= operations; ++after) {
    ++cuts.points;
    for (const Variant& variant : kVariants) {
      ++cuts.made;
      SCOPED_TRACE(testing::Message() << "cut after operation " << after << " of " << operations << ", "
                                      << NameOf(variant.model) << ", seed " << variant.seed);
      const Files left = AfterPowerCut(run, after, variant.model, variant.seed * 7919u + static_cast<std::uint32_t>(after));
      for (const RunBulletin& bulletin : kAllBulletins) {
        const std::string path = kDir + bulletin.name;
        const auto found = left.find(path);
        if (found == left.end()) {
          ADD_FAILURE() << bulletin.name << " is gone";
          continue;
        }
        const std::string& bytes = found->second.bytes;
        const bool is_new = bytes == NewBytes(bulletin);
        EXPECT_TRUE(is_new || bytes == start.at(path).bytes)
            << bulletin.name << " is neither as it was nor whole and new: " << bytes.size() << " bytes";
        // The directory sync at the end of each pass is what makes its bulletins last.
        if (after >= node_pass_synced && bulletin.nodes) {
          EXPECT_TRUE(is_new) << bulletin.name;
        }
        if (after == operations) {
          EXPECT_TRUE(is_new) << bulletin.name << " after the run had succeeded";
        }
      }
      if (TemporariesIn(left) > TemporariesIn(cuts.most_temporaries)) cuts.most_temporaries = left;

      FakePlatform next = BoardWith(left);
      EXPECT_EQ(Main(next), 0) << next.output << next.error;
      for (const RunBulletin& bulletin : kAllBulletins) {
        EXPECT_TRUE(next.HasFile(kDir + bulletin.name) && next.Bytes(kDir + bulletin.name) == NewBytes(bulletin))
            << bulletin.name << " after the next run";
      }
      EXPECT_EQ(TemporariesIn(next.files), 0) << "a temporary after the next run";
    }
    if (testing::Test::HasFailure()) break;
  }
  return cuts;
}

void Report(const char* what, const Cuts& cuts, std::chrono::steady_clock::duration took) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  std::cout << what << ": " << cuts.points << " cut points x " << std::size(kVariants) << " variants of 4 models = "
            << cuts.made << " cuts, each with the next run, in " << ms << " ms\n";
  testing::Test::RecordProperty("cuts", cuts.made);
  testing::Test::RecordProperty("milliseconds", static_cast<int>(ms));
}

TEST(PowerCut, CutAfterAnyOperationOfARunLeavesWholeBulletinsAndTheNextRunMendsAll) {
  const auto started = std::chrono::steady_clock::now();
  const Cuts cuts = CutAfterEveryOperation(Yesterday());
  Report("a run over yesterday's bulletins", cuts, std::chrono::steady_clock::now() - started);
  EXPECT_GT(cuts.points, 30);
}

// The next run starts where a cut left the most temporaries behind: its sweep, and the
// rest of it, cut at every step too.
TEST(PowerCut, CutAfterAnyOperationOfTheNextRunItsSweepIncluded) {
  const Files start = CutAfterEveryOperation(Yesterday()).most_temporaries;
  ASSERT_GE(TemporariesIn(start), 3);
  const auto started = std::chrono::steady_clock::now();
  const Cuts cuts = CutAfterEveryOperation(start);
  Report("the next run, from the cut that left the most temporaries", cuts, std::chrono::steady_clock::now() - started);
}

}  // namespace
}  // namespace tarnwick
