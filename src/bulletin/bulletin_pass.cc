#include "bulletin/bulletin_pass.h"

#include "base/run_end.h"
#include "calllog/call_log.h"

namespace tarnwick {

static_assert(BulletinFile::kMaxRowRoom >= kMaxRowSize);

void RunPass(Platform& platform, ListKind list, const RunSettings& settings) {
  BulletinSet set;
  for (std::size_t i = 0; i < set.files.size(); ++i) {
    const BulletinFormat format = kBulletinFormats[i];
    const std::string_view name = BulletinFileName(format, list);
    if (const int error = set.files[i].Create(platform, settings.OutputDir, name)) {
      // The first bulletin of the run is the test that the directory can be written.
      if (list == ListKind::Nodes && i == 0) ShowMessageAndExit(Message::MsgNoPath, settings.OutputDir);
      ExitWithRuntimeError(error, "create", settings.OutputDir + std::string(name));
    }
    set.files[i].Write(HeadLines(format, list, settings.BbsName));
  }

  CallLog log = OpenCallLog(platform, settings.LoraDir);
  while (!log.AtEnd()) {
    const CallRecord record = log.ReadRecord();
    if (Classify(record) != list) continue;
    const RowFields row(record);
    for (std::size_t i = 0; i < set.files.size(); ++i) {
      BulletinFile& file = set.files[i];
      file.RowWritten(row.Place(kBulletinFormats[i], file.RowSpace()));
    }
  }
  log.Close();

  for (std::size_t i = 0; i < set.files.size(); ++i) {
    set.files[i].Write(FootLines(kBulletinFormats[i]));
    set.files[i].Flush();
  }
  for (BulletinFile& file : set.files) file.Finish();
  for (BulletinFile& file : set.files) file.Commit();
  // Until the directory is synced, a crash could bring the old bulletins back.
  if (platform.SyncDirectory(settings.OutputDir) != 0) {
    ExitWithRuntimeError(kWriteFailed, "sync", settings.OutputDir);
  }
}

}  // namespace tarnwick
