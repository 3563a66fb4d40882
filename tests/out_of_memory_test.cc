// Memory running out at any allocation, not only inside a platform call: each allocation
// from the start of a temporary's creation until the run has recorded it for removal
// fails in turn, and the run must still end with its report and leave no temporary.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bulletin/bulletin_table.h"
#include "fake_bbs.h"
#include "fake_calls.h"
#include "fake_platform.h"
#include "platform/live_temporaries.h"
#include "platform/platform.h"
#include "run/run.h"
#include "scoped_temp_dir.h"

namespace {

// The allocation that fails, counted from when it was set; none when 0.
long g_allocations_left = 0;
bool g_allocation_failed = false;

void* Allocate(std::size_t size) {
  if (g_allocations_left > 0 && --g_allocations_left == 0) {
    g_allocation_failed = true;
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace tarnwick {
namespace {

// Fails the `nth` allocation while it is alive; none when the n-th never comes.
class FailingAllocation {
 public:
  explicit FailingAllocation(long nth) {
    g_allocation_failed = false;
    g_allocations_left = nth;
  }
  ~FailingAllocation() { Stop(); }
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;

  static void Stop() { g_allocations_left = 0; }
  static bool Failed() { return g_allocation_failed; }
};

std::vector<std::string> Temporaries(const std::vector<std::string>& names) {
  std::vector<std::string> temporaries;
  for (const std::string& name : names) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) temporaries.push_back(name);
  }
  return temporaries;
}

// Every temporary of a run, one for each bulletin, in turn: from the start of its
// creation until the next call the run makes of the platform, which comes after it has
// recorded the temporary, the n-th allocation fails, for every n until one is never
// reached.
TEST(OutOfMemory, AtEachAllocationAroundATemporarysCreationTheRunLeavesNoTemporary) {
  for (std::size_t create = 1; create <= std::size(kBulletins); ++create) {
    long allocations = 0;
    for (long nth = 1;; ++nth) {
      SCOPED_TRACE(testing::Message() << "temporary " << create << ", allocation " << nth);
      FakePlatform fake = CompleteFakeBbs();
      std::size_t creates = 0;
      std::unique_ptr<FailingAllocation> failing;
      fake.watch = [&](const FakeCall& call) {
        if (failing) {
          failing.reset();
        } else if (call.op == FakeOp::Create && ++creates == create) {
          failing = std::make_unique<FailingAllocation>(nth);
        }
      };
      const int status = Main(fake);
      failing.reset();
      if (!FailingAllocation::Failed()) {
        EXPECT_EQ(status, 0) << fake.output << fake.error;
        // A run that made more temporaries would leave some outside the sweep.
        EXPECT_EQ(creates, std::size(kBulletins));
        allocations = nth - 1;
        break;
      }
      EXPECT_EQ(status, 203) << fake.output << fake.error;
      EXPECT_EQ(Temporaries(fake.FilesIn("/bbs/txt/")), std::vector<std::string>{});
      EXPECT_FALSE(fake.lock_held);
    }
    EXPECT_GT(allocations, 0) << "temporary " << create << " was made without allocating";
  }
}

// The system's own creation of a temporary: memory running out at any allocation in it
// leaves no file behind, only the report of it.
TEST(OutOfMemory, AtEachAllocationOfTheSystemsCreateTemporaryNoFileStays) {
  ScopedTempDir dir("tarnwick-memory");
  ASSERT_FALSE(dir.Path().empty());
  const std::unique_ptr<Platform> platform = MakeSystemPlatform(0, nullptr);
  std::unique_ptr<DirectoryHandle> directory;
  ASSERT_EQ(platform->OpenDirectory(dir.Path(), &directory), 0);
  long allocations = 0;
  for (long nth = 1;; ++nth) {
    SCOPED_TRACE(testing::Message() << "allocation " << nth);
    std::unique_ptr<WritableFile> file;
    bool threw = false;
    int error = 0;
    {
      const FailingAllocation failing(nth);
      try {
        error = directory->CreateTemporary("lastnod.ans", &file);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    }
    if (!FailingAllocation::Failed()) {
      ASSERT_EQ(error, 0);
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(Temporaries(directory->ListNames()), std::vector<std::string>{file->Name()});
      EXPECT_EQ(file->Close(), 0);
      EXPECT_EQ(directory->RemoveFile(file->Name()), 0);
      allocations = nth - 1;
      break;
    }
    EXPECT_TRUE(threw || error != 0);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(Temporaries(directory->ListNames()), std::vector<std::string>{});
    // Nor a slot of the registry, which a later temporary would then miss.
    for (const LiveTemporary& slot : TemporarySlots()) EXPECT_FALSE(slot.claimed);
  }
  EXPECT_GT(allocations, 0);
}

}  // namespace
}  // namespace tarnwick
