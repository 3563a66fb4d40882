#include "bulletin/bulletin_pass.h"

#include <array>

#include "base/run_end.h"
#include "bulletin/bulletin_file.h"
#include "calllog/call_log.h"

namespace tarnwick {
namespace {

/// The three bulletins of one list, in the order Ansi, Ascii, Avatar.
struct BulletinSet {
  std::array<BulletinFile, 3> files;
};

}  // namespace

static_assert(BulletinFile::kMaxRowRoom >= kMaxRowSize);

void RunPass(Platform& platform, DirectoryHandle& directory, std::optional<CallLog>& log, ListKind list,
             const RunSettings& settings) {
  BulletinSet set;
  for (std::size_t i = 0; i < set.files.size(); ++i) {
    const BulletinFormat format = kBulletinFormats[i];
    const std::string_view name = BulletinFileName(format, list);
    if (const int error = set.files[i].Create(platform, directory, name)) {
      // The first bulletin of the run is the test that the directory can be written.
      if (list == ListKind::Nodes && i == 0) {
        ShowMessageAndExit(Message::MsgNoPath, settings.OutputDir, error, settings.OutputDir);
      }
      ExitWithRuntimeError(error, "create", settings.OutputDir + std::string(name));
    }
    set.files[i].Write(HeadLines(format, list, settings.BbsName));
  }

  // Both lists come from one file, even when the BBS replaces the log meanwhile.
  if (log) {
    log->Rewind();
  } else {
    log.emplace(OpenCallLog(platform, settings.LoraDir));
  }
  while (!log->AtEnd()) {
    const CallRecord record = log->ReadRecord();
    if (Classify(record) != list) continue;
    const RowFields row(record);
    for (std::size_t i = 0; i < set.files.size(); ++i) {
      BulletinFile& file = set.files[i];
      file.RowWritten(row.Place(kBulletinFormats[i], file.RowSpace()));
    }
  }
  if (list == ListKind::Humans) log->Close();

  for (std::size_t i = 0; i < set.files.size(); ++i) {
    set.files[i].Write(FootLines(kBulletinFormats[i]));
    set.files[i].Flush();
  }
  for (BulletinFile& file : set.files) file.Finish();
  for (BulletinFile& file : set.files) file.Commit();
  // Until the directory is synced, a crash could bring the old bulletins back.
  if (const int error = directory.Sync()) ExitWithRuntimeError(kWriteFailed, "sync", settings.OutputDir, error);
}

}  // namespace tarnwick
