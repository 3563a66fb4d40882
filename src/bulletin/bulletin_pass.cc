#include "bulletin/bulletin_pass.h"

#include <array>
#include <iterator>

#include "base/run_end.h"
#include "bulletin/bulletin_file.h"
#include "bulletin/bulletin_table.h"
#include "calllog/call_log.h"
#include "calllog/listed_calls.h"
#include "platform/live_temporaries.h"

namespace tarnwick {
namespace {

/// The bulletins of one list, in the order of the table.
struct BulletinSet {
  explicit BulletinSet(ListKind list) {
    for (const Bulletin& bulletin : kBulletins) {
      if (bulletin.list == list) bulletins[size++] = &bulletin;
    }
  }
  std::array<const Bulletin*, kMostBulletinsOfAList> bulletins{};
  std::array<BulletinFile, kMostBulletinsOfAList> files;
  std::size_t size = 0;
};

// The pass whose first bulletin tests that the directory can be written, and the one
// that closes the log.
constexpr ListKind kFirstList = kBulletinLists[0].list;
constexpr ListKind kLastList = kBulletinLists[std::size(kBulletinLists) - 1].list;

}  // namespace

static_assert(BulletinFile::kMaxRowRoom >= kMaxRowSize);
// The temporaries' registry holds exactly one pass's set, so that it changes with the table.
static_assert(kMostBulletinsOfAList == kTemporarySlots,
              "kTemporarySlots (platform/live_temporaries.h) must be the most bulletins of a list in bulletins.list");

UnlikeCalls RunPass(Process& platform, DirectoryHandle& home, DirectoryHandle& directory, std::optional<CallLog>& log,
                    ListKind list, const RunSettings& settings) {
  BulletinSet set(list);
  for (std::size_t i = 0; i < set.size; ++i) {
    const Bulletin& bulletin = *set.bulletins[i];
    if (const int error = set.files[i].Create(platform, directory, bulletin.file_name)) {
      // The first bulletin of the run is the test that the directory can be written.
      if (list == kFirstList && i == 0) {
        ShowMessageAndExit(Message::MsgNoPath, settings.OutputDir, error, settings.OutputDir);
      }
      ExitWithRuntimeError(error, "create", settings.OutputDir + std::string(bulletin.file_name));
    }
    set.files[i].Write(HeadLines(bulletin.format, list, settings.BbsName));
  }

  // Both lists come from one file, even when the BBS replaces the log meanwhile. The
  // newest calls are found from the log's end wherever the last pass left it.
  if (!log) {
    log.emplace(OpenCallLog(home));
  } else if (settings.Listed.newest == 0) {
    log->Rewind();
  }
  if (settings.Listed.newest != 0) log->StartAtNewest(list, settings.Listed);
  UnlikeCalls unlike;
  while (!log->AtEnd()) {
    const CallRecord record = log->ReadRecord();
    unlike.Count(record);
    if (!ListedIn(record, list, settings.Listed)) continue;
    const RowFields row(record);
    for (std::size_t i = 0; i < set.size; ++i) {
      BulletinFile& file = set.files[i];
      file.RowWritten(row.Place(set.bulletins[i]->format, file.RowSpace()));
    }
  }
  if (list == kLastList) log->Close();

  for (std::size_t i = 0; i < set.size; ++i) {
    set.files[i].Write(FootLines(set.bulletins[i]->format));
    set.files[i].Flush();
  }
  for (std::size_t i = 0; i < set.size; ++i) set.files[i].Finish();
  // Only now, every file of the set closed, right before the renames: a reader that
  // opened a bulletin while the set was written or finished is found too.
  for (std::size_t i = 0; i < set.size; ++i) set.files[i].CheckReplaceable();
  // Each old bulletin is kept aside as its new one takes its place, until the list is
  // whole: a rename that fails even after its check (a handle the check cannot see)
  // puts back those of the list already replaced, and the list stays as it was.
  for (std::size_t i = 0; i < set.size; ++i) {
    if (const int error = set.files[i].CommitKeepingOld()) {
      for (std::size_t j = i; j-- > 0;) set.files[j].Undo();
      ExitWithRuntimeError(error, "rename", set.files[i].Target());
    }
  }
  // Until the directory is synced, a crash could bring the old bulletins back.
  if (const int error = directory.Sync()) ExitWithRuntimeError(kWriteFailed, "sync", settings.OutputDir, error);
  for (std::size_t i = 0; i < set.size; ++i) set.files[i].Settle();
  return unlike;
}

}  // namespace tarnwick
