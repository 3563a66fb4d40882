#include "power_cut.h"

#include <random>
#include <utility>
#include <vector>

namespace tarnwick {
namespace {

using Event = FakePlatform::DiskEvent;

// One file's data: what the disk holds for certain, what was written since.
struct Data {
  std::string durable;
  std::string written;
  std::vector<std::pair<std::size_t, std::string>> unsynced;  // writes at their offsets
};

bool InDirectory(const std::string& path, const std::string& directory) {
  return path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
         path.find('/', directory.size()) == std::string::npos;
}

void Apply(std::map<std::string, std::uint64_t>& entries, const Event& event) {
  switch (event.kind) {
    case Event::Create:
      entries[event.path] = event.inode;
      break;
    case Event::Rename:
      // A rename whose source a lost creation never made has nothing to move.
      if (const auto found = entries.find(event.path); found != entries.end()) {
        const std::uint64_t inode = found->second;
        entries.erase(found);
        entries[event.to] = inode;
      }
      break;
    case Event::Remove:
      entries.erase(event.path);
      break;
    case Event::Link:
      if (const auto found = entries.find(event.path); found != entries.end()) entries[event.to] = found->second;
      break;
    // What a file holds, not which names there are.
    case Event::Write:
    case Event::SyncFile:
    case Event::SyncDirectory:
      break;
  }
}

void WriteAt(std::string& bytes, std::size_t offset, const std::string& written) {
  if (bytes.size() < offset + written.size()) bytes.resize(offset + written.size(), '\0');
  bytes.replace(offset, written.size(), written);
}

}  // namespace

std::string_view NameOf(CutModel model) {
  switch (model) {
    case CutModel::UnsyncedLost: return "everything unsynced lost";
    case CutModel::EntriesKeptDataEmpty: return "entries kept, unsynced data empty";
    case CutModel::EntriesKeptDataZeroed: return "entries kept, unsynced data zero-filled";
    case CutModel::RandomSubsetKept: return "a random subset of the unsynced kept";
  }
  return "?";
}

std::map<std::string, FakePlatform::File> AfterPowerCut(const FakePlatform& fake, int calls, CutModel model,
                                                        std::uint32_t seed) {
  std::map<std::uint64_t, Data> data;
  std::map<std::uint64_t, FakePlatform::File> kind;  // each file's other attributes
  std::map<std::string, std::uint64_t> durable_entries;
  std::map<std::string, std::uint64_t> entries;
  std::vector<Event> unsynced_entries;
  for (const auto& [path, file] : fake.disk_start) {
    data[file.inode] = {file.bytes, file.bytes, {}};
    kind[file.inode] = file;
    durable_entries[path] = file.inode;
  }
  entries = durable_entries;
  for (const Event& event : fake.disk_events) {
    if (event.call > calls) break;
    switch (event.kind) {
      case Event::Create:
        data[event.inode] = {};
        kind[event.inode] = FakePlatform::File{};
        [[fallthrough]];
      case Event::Rename:
      case Event::Remove:
      case Event::Link:
        Apply(entries, event);
        unsynced_entries.push_back(event);
        break;
      case Event::Write: {
        Data& file = data.at(event.inode);
        WriteAt(file.written, event.offset, event.bytes);
        file.unsynced.emplace_back(event.offset, event.bytes);
        break;
      }
      case Event::SyncFile: {
        Data& file = data.at(event.inode);
        file.durable = file.written;
        file.unsynced.clear();
        break;
      }
      case Event::SyncDirectory: {
        std::erase_if(durable_entries, [&](const auto& entry) { return InDirectory(entry.first, event.path); });
        for (const auto& entry : entries) {
          if (InDirectory(entry.first, event.path)) durable_entries.insert(entry);
        }
        std::erase_if(unsynced_entries, [&](const Event& e) {
          return InDirectory(e.path, event.path) || (e.kind == Event::Rename && InDirectory(e.to, event.path));
        });
        break;
      }
    }
  }

  std::mt19937 random(seed);
  const auto kept = [&] { return model == CutModel::RandomSubsetKept ? (random() & 1) != 0 : model != CutModel::UnsyncedLost; };
  std::map<std::string, std::uint64_t> left = durable_entries;
  for (const Event& event : unsynced_entries) {
    if (kept()) Apply(left, event);
  }
  std::map<std::string, FakePlatform::File> files;
  for (const auto& [path, inode] : left) {
    const Data& file = data.at(inode);
    std::string bytes = file.durable;
    switch (model) {
      case CutModel::UnsyncedLost:
      case CutModel::EntriesKeptDataEmpty:
        break;
      case CutModel::EntriesKeptDataZeroed:
        if (bytes.size() < file.written.size()) bytes.resize(file.written.size(), '\0');
        break;
      case CutModel::RandomSubsetKept:
        for (const auto& [offset, written] : file.unsynced) {
          if (kept()) WriteAt(bytes, offset, written);
        }
        break;
    }
    FakePlatform::File& out = files[path];
    out = kind.at(inode);
    out.bytes = std::move(bytes);
    out.write_sizes.clear();
  }
  return files;
}

}  // namespace tarnwick
