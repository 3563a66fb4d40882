#include "fake_platform.h"

#include <algorithm>
#include <cerrno>

namespace tarnwick {
namespace {

std::string DirectoryOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

class FakeReadableFile final : public ReadableFile {
 public:
  FakeReadableFile(FakePlatform& platform, std::string path) : platform_(platform), path_(std::move(path)) {}

  int Read(char* buffer, std::size_t size, std::size_t* got) override {
    if (const int error = platform_.Check("read", path_)) return error;
    // Reads the file as it is now, so that a test can append while a walk goes on.
    const std::string& bytes = platform_.files.at(path_).bytes;
    const std::size_t left = offset_ < bytes.size() ? bytes.size() - offset_ : 0;
    *got = std::min({size, left, platform_.max_read});
    bytes.copy(buffer, *got, offset_);
    offset_ += *got;
    return 0;
  }
  int Close() override {
    closed_ = true;
    return platform_.Check("close-read", path_);
  }
  ~FakeReadableFile() override {
    if (!closed_) platform_.calls.push_back("drop-read " + path_);
  }

 private:
  FakePlatform& platform_;
  std::string path_;
  std::size_t offset_ = 0;
  bool closed_ = false;
};

class FakeWritableFile final : public WritableFile {
 public:
  FakeWritableFile(FakePlatform& platform, std::string path) : platform_(platform), path_(std::move(path)) {}

  int Write(const char* bytes, std::size_t size) override {
    if (const int error = platform_.Check("write", path_)) return error;
    platform_.files.at(path_).bytes.append(bytes, size);
    return 0;
  }
  int MatchPermissions(const std::string& path) override {
    if (const int error = platform_.Check("chmod", path_)) return error;
    const auto found = platform_.files.find(path);
    if (found != platform_.files.end()) platform_.files.at(path_).mode = found->second.mode;
    return 0;
  }
  int Sync() override { return platform_.Check("sync", path_); }
  int Close() override {
    closed_ = true;
    return platform_.Check("close-write", path_);
  }
  ~FakeWritableFile() override {
    if (!closed_) platform_.calls.push_back("drop-write " + path_);
  }

 private:
  FakePlatform& platform_;
  std::string path_;
  bool closed_ = false;
};

}  // namespace

void FakePlatform::FailOn(std::string operation, int error, std::string path_part, int nth) {
  rules_.push_back({std::move(operation), error, std::move(path_part), nth});
}

void FakePlatform::AddFile(const std::string& path, std::string bytes, unsigned mode) {
  directories.insert(DirectoryOf(path));
  files[path] = File{std::move(bytes), mode};
}

std::vector<std::string> FakePlatform::FilesIn(const std::string& directory) const {
  std::vector<std::string> names;
  for (const auto& [path, file] : files) {
    if (DirectoryOf(path) == directory) names.push_back(path.substr(directory.size()));
  }
  return names;
}

int FakePlatform::Check(const std::string& operation, const std::string& path) {
  calls.push_back(operation + " " + path);
  ++failable_calls;
  if (fail_at != 0 && failable_calls == fail_at) return fail_at_error;
  for (Rule& rule : rules_) {
    if (rule.operation == operation && path.find(rule.path_part) != std::string::npos &&
        rule.countdown > 0 && --rule.countdown == 0) {
      return rule.error;
    }
  }
  return 0;
}

bool FakePlatform::SharingAvailable() {
  calls.push_back("sharing");
  return sharing;
}

std::string FakePlatform::FirstArgument() {
  calls.push_back("argument");
  return first_argument;
}

std::optional<std::string> FakePlatform::Environment(const std::string& name) {
  calls.push_back("environment " + name);
  const auto found = environment.find(name);
  if (found == environment.end()) return std::nullopt;
  return found->second;
}

bool FakePlatform::IsTerminal(ConsoleStream stream) {
  return stream == ConsoleStream::Output ? output_is_terminal : error_is_terminal;
}

void FakePlatform::WriteConsole(ConsoleStream stream, std::string_view bytes) {
  (stream == ConsoleStream::Output ? output : error).append(bytes);
}

bool FakePlatform::EntryExists(const std::string& path) {
  calls.push_back("exists " + path);
  return files.count(path) != 0 || directories.count(path + "/") != 0;
}

std::vector<std::string> FakePlatform::ListDirectory(const std::string& directory) {
  calls.push_back("list " + directory);
  if (directories.count(directory) == 0) return {};
  return FilesIn(directory);
}

int FakePlatform::OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>* file) {
  if (const int error = Check("open", path)) return error;
  if (files.count(path) == 0) return directories.count(path + "/") != 0 ? EISDIR : ENOENT;
  *file = std::make_unique<FakeReadableFile>(*this, path);
  return 0;
}

int FakePlatform::CreateTemporary(const std::string& directory, std::string_view stem,
                                  std::unique_ptr<WritableFile>* file, std::string* path) {
  std::string candidate =
      directory + "." + std::string(stem) + "-" + std::to_string(++temporaries_made_) + ".tmp";
  if (const int error = Check("create", candidate)) return error;
  if (directories.count(directory) == 0) return ENOENT;
  files[candidate] = File{};
  *file = std::make_unique<FakeWritableFile>(*this, candidate);
  *path = std::move(candidate);
  return 0;
}

int FakePlatform::ReplaceFile(const std::string& from, const std::string& to) {
  if (const int error = Check("replace", from + " " + to)) return error;
  const auto found = files.find(from);
  if (found == files.end()) return ENOENT;
  File moved = std::move(found->second);
  files.erase(found);
  files[to] = std::move(moved);
  return 0;
}

int FakePlatform::RemoveFile(const std::string& path) {
  if (const int error = Check("remove", path)) return error;
  return files.erase(path) != 0 ? 0 : ENOENT;
}

}  // namespace tarnwick
