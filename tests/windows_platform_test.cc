// The Windows platform against the real system: files, sharing, the lock, the
// environment and the console.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#undef ReplaceFile
#undef WriteConsole

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/live_temporaries.h"
#include "platform/platform.h"
#include "platform/windows/windows_console.h"
#include "platform/windows/windows_directory.h"
#include "platform/windows/windows_text.h"
#include "scoped_temp_dir.h"

namespace tarnwick {
namespace {

// The directory in the system's own spelling, ending with a backslash.
std::string WindowsPath(const ScopedTempDir& dir) {
  std::string path = dir.Path();
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

void PutFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

class WindowsPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    path_ = WindowsPath(dir_);
    platform_ = MakeSystemPlatform(0, nullptr);
    ASSERT_EQ(platform_->OpenDirectory(path_, &directory_), 0);
  }

  // The directory and last name of `path`, opened to read as the run opens the BBS home.
  std::unique_ptr<DirectoryHandle> HeldDirectoryOf(const std::string& path, std::string* name, int* error) {
    const std::size_t name_start = path.find_last_of("\\/") + 1;
    *name = path.substr(name_start);
    std::unique_ptr<DirectoryHandle> held;
    *error = platform_->OpenDirectoryToRead(name_start == 0 ? ".\\" : path.substr(0, name_start), &held);
    return held;
  }
  // The file `path` opened for reading through its directory; the error of the step that failed.
  int OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>* file) {
    std::string name;
    int error = 0;
    const std::unique_ptr<DirectoryHandle> held = HeldDirectoryOf(path, &name, &error);
    if (error != 0) return error;
    return held->OpenForReading(name, file);
  }
  bool EntryExists(const std::string& path) {
    std::string name;
    int error = 0;
    const std::unique_ptr<DirectoryHandle> held = HeldDirectoryOf(path, &name, &error);
    return error == 0 && held->EntryExists(name);
  }
  // The names in the directory `directory`, which ends with its separator; none when it
  // cannot be opened.
  std::vector<std::string> ListDirectory(const std::string& directory) {
    std::unique_ptr<DirectoryHandle> held;
    if (platform_->OpenDirectoryToRead(directory, &held) != 0) return {};
    return held->ListNames();
  }

  ScopedTempDir dir_{"windows_platform_test"};
  std::string path_;
  std::unique_ptr<Platform> platform_;
  // Closed before the test directory is removed: it keeps the directory from going.
  std::unique_ptr<DirectoryHandle> directory_;
};

TEST_F(WindowsPlatformTest, NamesAndSharing) {
  EXPECT_EQ(platform_->DirectorySeparator(), '\\');
  EXPECT_TRUE(platform_->SharingAvailable());
}

TEST_F(WindowsPlatformTest, ABulletinIsReplacedWholeThroughATemporaryFile) {
  PutFile(path_ + "lastnod.asc", "yesterday\r\n");
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(directory_->CreateTemporary("lastnod.asc", &file), 0);
  const std::string temporary = file->Name();
  ASSERT_EQ(temporary.rfind(".lastnod.asc-", 0), 0u) << temporary;
  const std::string suffix = temporary.substr(13);
  ASSERT_EQ(suffix.size(), 12u) << temporary;
  EXPECT_EQ(suffix.substr(8), ".tmp");
  EXPECT_TRUE(std::all_of(suffix.begin(), suffix.begin() + 8,
                          [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }));

  ASSERT_EQ(file->Write("today\r\n", 7), 0);
  ASSERT_EQ(file->Write("\xCD\x1a\x00!", 4), 0);
  file->StartWriteBack();
  EXPECT_EQ(file->SetPermissions(0644), 0);
  EXPECT_EQ(file->SetOwnership(EntryAttributes{true, 0644, 0, 0, {}}), 0);
  ASSERT_EQ(file->Sync(), 0);
  ASSERT_EQ(file->Close(), 0);
  EXPECT_EQ(FileBytes(path_ + "lastnod.asc"), "yesterday\r\n") << "untouched until replaced";

  ASSERT_EQ(directory_->ReplaceFile(temporary, "lastnod.asc"), 0);
  EXPECT_EQ(FileBytes(path_ + "lastnod.asc"), std::string("today\r\n\xCD\x1a\x00!", 11));
  EXPECT_EQ(ListDirectory(path_), std::vector<std::string>{"lastnod.asc"});
  EXPECT_EQ(directory_->ListNames(), std::vector<std::string>{"lastnod.asc"});
  EXPECT_FALSE(directory_->EntryExists(temporary));
}

TEST_F(WindowsPlatformTest, FailuresGiveTheSystemErrorCode) {
  std::unique_ptr<DirectoryHandle> missing;
  EXPECT_EQ(platform_->OpenDirectory(path_ + "missing\\", &missing), ERROR_FILE_NOT_FOUND);
  std::unique_ptr<ReadableFile> read;
  EXPECT_EQ(OpenForReading(path_ + "lastcall.bbs", &read), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(OpenForReading(path_ + "missing\\lastcall.bbs", &read), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(directory_->ReplaceFile("none.tmp", "lastnod.ans"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(directory_->RemoveFile("none.tmp"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(OpenForReading(path_ + std::string("a\0b", 3), &read), ERROR_INVALID_NAME);
  EXPECT_FALSE(read);
}

TEST_F(WindowsPlatformTest, ANonEmptyNameOfTheSameLettersIsTheSameFile) {
  PutFile(path_ + "lastcall.bbs", "x");
  EXPECT_TRUE(EntryExists(path_ + "LASTCALL.BBS"));
  EXPECT_TRUE(EntryExists(path_ + "LastCall.Bbs"));
  EXPECT_FALSE(EntryExists(path_ + "lastcall.bb"));
  std::unique_ptr<ReadableFile> file;
  EXPECT_EQ(OpenForReading(path_ + "LASTCALL.BBS", &file), 0);
}

TEST_F(WindowsPlatformTest, OnlyFilesOnADiskAreRead) {
  CreateDirectoryA((path_ + "tarnwick.cfg").c_str(), nullptr);
  for (const std::string& name : {path_ + "tarnwick.cfg", std::string("NUL"), path_ + "NUL", std::string("CON"),
                                  std::string("\\\\.\\NUL")}) {
    SCOPED_TRACE(name);
    std::unique_ptr<ReadableFile> file;
    EXPECT_NE(OpenForReading(name, &file), 0);
    EXPECT_FALSE(file);
  }
}

TEST_F(WindowsPlatformTest, TheLogStaysOpenToTheBbsWhileItIsRead) {
  const std::string log = path_ + "lastcall.bbs";
  PutFile(log, "first record");
  std::unique_ptr<ReadableFile> file;
  ASSERT_EQ(OpenForReading(log, &file), 0);

  // The BBS appends, rotates and deletes while the run reads.
  const HANDLE writer = CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE) << GetLastError();
  SetFilePointer(writer, 0, nullptr, FILE_END);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(writer, "+more", 5, &written, nullptr));
  CloseHandle(writer);

  char buffer[64];
  std::size_t got = 0;
  ASSERT_EQ(file->Read(buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(std::string(buffer, got), "first record+more");
  ASSERT_EQ(file->Read(buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(got, 0u) << "the end reads as no bytes";

  EXPECT_TRUE(MoveFileExA(log.c_str(), (path_ + "lastcall.old").c_str(), 0)) << GetLastError();
  EXPECT_TRUE(DeleteFileA((path_ + "lastcall.old").c_str())) << GetLastError();
  EXPECT_EQ(file->Close(), 0);
}

TEST_F(WindowsPlatformTest, AnOpenTemporaryFileCanBeRemoved) {
  // What the console control handler relies on: the file goes while the run still writes it.
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(directory_->CreateTemporary("lasthum.avt", &file), 0);
  ASSERT_EQ(file->Write("part", 4), 0);
  EXPECT_EQ(directory_->RemoveFile(file->Name()), 0);
  file.reset();
  EXPECT_EQ(ListDirectory(path_), std::vector<std::string>{});
}

TEST_F(WindowsPlatformTest, ACreatedNameIsNeverReused) {
  // A run has a few temporaries at a time: each goes before the next is made.
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) {
    std::unique_ptr<WritableFile> file;
    ASSERT_EQ(directory_->CreateTemporary("lasthum.asc", &file), 0);
    names.push_back(file->Name());
    ASSERT_EQ(file->Close(), 0);
    ASSERT_EQ(directory_->RemoveFile(file->Name()), 0);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}

TEST_F(WindowsPlatformTest, InspectEntrySaysWhatMayBeReplaced) {
  PutFile(path_ + "plain", "x");
  PutFile(path_ + "readonly", "x");
  SetFileAttributesA((path_ + "readonly").c_str(), FILE_ATTRIBUTE_READONLY);
  CreateDirectoryA((path_ + "folder").c_str(), nullptr);

  const auto plain = directory_->InspectEntry("plain");
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->regular_file);
  EXPECT_EQ(plain->permissions, 0666u);
  const auto readonly = directory_->InspectEntry("readonly");
  ASSERT_TRUE(readonly);
  EXPECT_EQ(readonly->permissions, 0444u);
  const auto folder = directory_->InspectEntry("folder");
  ASSERT_TRUE(folder);
  EXPECT_FALSE(folder->regular_file);
  EXPECT_FALSE(directory_->InspectEntry("none"));

  // A read-only bulletin or a folder is not replaced, and a pass knows it before it
  // replaces any bulletin.
  EXPECT_EQ(directory_->CheckReplaceable("readonly"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(directory_->CheckReplaceable("folder"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(directory_->CheckReplaceable("plain"), 0);
  EXPECT_EQ(directory_->CheckReplaceable("none"), 0);
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(directory_->CreateTemporary("readonly", &file), 0);
  const std::string temporary = file->Name();
  ASSERT_EQ(file->Close(), 0);
  EXPECT_EQ(directory_->ReplaceFile(temporary, "readonly"), ERROR_ACCESS_DENIED);
  SetFileAttributesA((path_ + "readonly").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Hidden by the attribute the program gives it, which stays with the file under any
// name (Wine shows every dot-name as hidden, whatever its attributes); the bulletin it
// becomes is shown.
TEST_F(WindowsPlatformTest, ATemporaryIsHiddenAndTheBulletinItBecomesIsNot) {
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(directory_->CreateTemporary("lastnod.ans", &file), 0);
  const std::string temporary = file->Name();
  ASSERT_EQ(file->Close(), 0);
  const std::string undotted = path_ + "undotted.tmp";
  ASSERT_TRUE(MoveFileA((path_ + temporary).c_str(), undotted.c_str())) << GetLastError();
  const DWORD moved = GetFileAttributesA(undotted.c_str());
  ASSERT_TRUE(MoveFileA(undotted.c_str(), (path_ + temporary).c_str())) << GetLastError();
  ASSERT_NE(moved, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(moved & FILE_ATTRIBUTE_HIDDEN, 0u);

  ASSERT_EQ(directory_->ReplaceFile(temporary, "lastnod.ans"), 0);
  const DWORD bulletin = GetFileAttributesA((path_ + "lastnod.ans").c_str());
  ASSERT_NE(bulletin, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(bulletin & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// A BBS node that shows a bulletin to a caller holds it open without delete sharing:
// Windows will not put a file in its place. The check before a list's renames finds
// that, and both it and the rename wait a moment for the node to let go.
TEST_F(WindowsPlatformTest, ABulletinHeldOpenIsWaitedForAMomentAndThenRefused) {
  PutFile(path_ + "lastnod.avt", "yesterday\r\n");
  auto hold = [&] {
    return CreateFileA((path_ + "lastnod.avt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  // Let go after `after`, on a thread of its own, as the node does when its caller
  // moves on.
  auto let_go = [](HANDLE handle, std::chrono::milliseconds after) {
    return std::thread([handle, after] {
      std::this_thread::sleep_for(after);
      CloseHandle(handle);
    });
  };
  HANDLE held = hold();
  ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_EQ(directory_->CheckReplaceable("lastnod.avt"), ERROR_ACCESS_DENIED) << "held for the whole wait";
  std::thread node = let_go(held, std::chrono::milliseconds(150));
  EXPECT_EQ(directory_->CheckReplaceable("lastnod.avt"), 0) << "let go during the wait";
  node.join();

  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(directory_->CreateTemporary("lastnod.avt", &file), 0);
  const std::string temporary = file->Name();
  ASSERT_EQ(file->Write("today\r\n", 7), 0);
  ASSERT_EQ(file->Close(), 0);
  held = hold();
  ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_EQ(directory_->ReplaceFile(temporary, "lastnod.avt"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(FileBytes(path_ + "lastnod.avt"), "yesterday\r\n");
  node = let_go(held, std::chrono::milliseconds(150));
  EXPECT_EQ(directory_->ReplaceFile(temporary, "lastnod.avt"), 0);
  node.join();
  EXPECT_EQ(FileBytes(path_ + "lastnod.avt"), "today\r\n");
}

// Names past the 260 characters of the old calls, spelt plainly or with \\?\.
TEST_F(WindowsPlatformTest, LongNamesWork) {
  std::wstring wide = L"\\\\?\\";
  for (const char c : path_) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  std::string long_path = path_;
  for (int part = 0; part < 3; ++part) {
    const std::string name(120, static_cast<char>('a' + part));
    long_path += name + "\\";
    wide += std::wstring(name.begin(), name.end()) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr)) << GetLastError();
  }
  ASSERT_GT(long_path.size(), 360u);
  const HANDLE log = CreateFileW((wide + L"lastcall.bbs").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(log, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(log);

  for (const std::string& spelling : {long_path, "\\\\?\\" + long_path}) {
    SCOPED_TRACE(spelling.substr(0, 4));
    EXPECT_TRUE(EntryExists(spelling + "lastcall.bbs"));
    const std::vector<std::string> names = ListDirectory(spelling);
    EXPECT_EQ(std::count(names.begin(), names.end(), "lastcall.bbs"), 1);
    std::unique_ptr<ReadableFile> read;
    EXPECT_EQ(OpenForReading(spelling + "lastcall.bbs", &read), 0);
    read.reset();

    std::unique_ptr<DirectoryHandle> directory;
    ASSERT_EQ(platform_->OpenDirectory(spelling, &directory), 0);
    std::unique_ptr<DirectoryLock> lock;
    EXPECT_EQ(directory->Lock(std::chrono::milliseconds(0), &lock), 0);
    std::unique_ptr<WritableFile> file;
    ASSERT_EQ(directory->CreateTemporary("lasthum.ans", &file), 0);
    const std::string temporary = file->Name();
    ASSERT_EQ(file->Write("today\r\n", 7), 0);
    ASSERT_EQ(file->Close(), 0);
    EXPECT_EQ(directory->CheckReplaceable("lasthum.ans"), 0);
    ASSERT_EQ(directory->ReplaceFile(temporary, "lasthum.ans"), 0);
    ASSERT_TRUE(directory->InspectEntry("lasthum.ans"));
    EXPECT_EQ(directory->InspectEntry("lasthum.ans")->permissions, 0666u);
    EXPECT_EQ(directory->RemoveFile("lasthum.ans"), 0);
  }
  // What the test directory's removal cannot reach by such long names.
  EXPECT_TRUE(DeleteFileW((wide + L"lastcall.bbs").c_str())) << GetLastError();
  EXPECT_TRUE(DeleteFileW((wide + L".tarnwick.lock").c_str())) << GetLastError();
  for (int part = 0; part < 3; ++part) {
    EXPECT_TRUE(RemoveDirectoryW(wide.c_str())) << GetLastError();
    wide.resize(wide.rfind(L'\\', wide.size() - 2) + 1);
  }
}

// A bulletin kept aside gets a second name of a temporary's pattern, so that it can be
// put back in its place after a later rename of its list failed.
TEST_F(WindowsPlatformTest, ABulletinKeptAsideCanBePutBack) {
  PutFile(path_ + "lastnod.ans", "yesterday\r\n");
  std::string aside;
  ASSERT_EQ(directory_->KeepAside("lastnod.ans", "lastnod.ans", &aside), 0);
  ASSERT_EQ(aside.rfind(".lastnod.ans-", 0), 0u) << aside;
  EXPECT_EQ(FileBytes(path_ + aside), "yesterday\r\n");
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(directory_->CreateTemporary("lastnod.ans", &file), 0);
  ASSERT_EQ(file->Write("today\r\n", 7), 0);
  ASSERT_EQ(file->Close(), 0);
  ASSERT_EQ(directory_->ReplaceFile(file->Name(), "lastnod.ans"), 0);
  EXPECT_EQ(FileBytes(path_ + "lastnod.ans"), "today\r\n");
  ASSERT_EQ(directory_->ReplaceFile(aside, "lastnod.ans"), 0);
  EXPECT_EQ(FileBytes(path_ + "lastnod.ans"), "yesterday\r\n");
  EXPECT_EQ(Sorted(ListDirectory(path_)), (std::vector<std::string>{"lastnod.ans"}));
  EXPECT_EQ(directory_->KeepAside("lasthum.ans", "lasthum.ans", &aside), 0);
  EXPECT_EQ(aside, "");
}

// A file of the longest name an entry holds is replaced too: its temporary's name, which
// adds 14 characters, is cut to fit.
TEST_F(WindowsPlatformTest, ATemporarysNameFitsWhereItsTargetsFits) {
  for (const std::size_t length : {241u, 242u, 250u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'p');
    std::unique_ptr<WritableFile> file;
    ASSERT_EQ(directory_->CreateTemporary(name, &file), 0);
    const std::string temporary = file->Name();
    EXPECT_LE(temporary.size(), 255u);
    EXPECT_EQ(file->Close(), 0);
    ASSERT_EQ(directory_->ReplaceFile(temporary, name), 0);
    EXPECT_TRUE(EntryExists(path_ + name));
    EXPECT_EQ(directory_->RemoveFile(name), 0);
  }
}

// What a rename by handle asked of the system: the class, the request's flags (of the
// plain class, its first byte), its root and name.
struct AskedRename {
  ULONG information_class;
  ULONG flags;
  HANDLE root;
  std::wstring name;
  bool operator==(const AskedRename&) const = default;
};

std::vector<AskedRename> g_asked_renames;
// What the stand-in for the system answers the extended class; the plain one succeeds.
NTSTATUS g_extended_answer = 0;

NTSTATUS NTAPI RecordRename(HANDLE, PIO_STATUS_BLOCK, PVOID information, ULONG, ULONG information_class) {
  const auto* bytes = static_cast<const unsigned char*>(information);
  ULONG flags = 0;
  std::memcpy(&flags, bytes, sizeof flags);
  if (information_class == kFileRenameInformation) flags &= 0xFF;
  HANDLE root = nullptr;
  std::memcpy(&root, bytes + sizeof(HANDLE), sizeof root);  // after the flags, aligned
  ULONG name_bytes = 0;
  std::memcpy(&name_bytes, bytes + 2 * sizeof(HANDLE), sizeof name_bytes);
  const auto* name = reinterpret_cast<const wchar_t*>(bytes + 2 * sizeof(HANDLE) + sizeof(ULONG));
  g_asked_renames.push_back({information_class, flags, root, std::wstring(name, name_bytes / sizeof(wchar_t))});
  return information_class == kFileRenameInformationEx ? g_extended_answer : 0;
}

// The rename of POSIX semantics, where the volume offers it, asks for replacing with
// those semantics; a volume that refuses the extended class as unknown gets the plain
// rename, any other refusal is the rename's error; without it, the plain rename alone.
TEST(WindowsRename, ThePosixSemanticsRenameAndItsFallback) {
  const auto status = [](ULONG value) { return static_cast<NTSTATUS>(value); };
  struct Case {
    const char* name;
    bool posix;
    NTSTATUS extended_answer;
    int error;
    bool plain_asked;
  };
  const Case cases[] = {
      {"replaced with POSIX semantics", true, 0, 0, false},
      {"extended class unknown: invalid parameter", true, status(0xC000000D), 0, true},
      {"extended class unknown: not supported", true, status(0xC00000BB), 0, true},
      {"extended class unknown: invalid device request", true, status(0xC0000010), 0, true},
      {"extended class unknown: not implemented", true, status(0xC0000002), 0, true},
      {"refused for another reason", true, status(0xC0000022), ERROR_ACCESS_DENIED, false},
      {"held open", true, status(0xC0000043), ERROR_SHARING_VIOLATION, false},
      {"a volume without POSIX semantics", false, 0, 0, true},
  };
  const HANDLE directory = reinterpret_cast<HANDLE>(std::intptr_t{0x1234});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_asked_renames.clear();
    g_extended_answer = c.extended_answer;
    EXPECT_EQ(RenameOpenFile(nullptr, directory, L"lastnod.ans", c.posix, RecordRename), c.error);
    std::vector<AskedRename> expected;
    if (c.posix) expected.push_back({kFileRenameInformationEx, 0x1 | 0x2, directory, L"lastnod.ans"});
    if (c.plain_asked) expected.push_back({kFileRenameInformation, 0x1, directory, L"lastnod.ans"});
    EXPECT_TRUE(g_asked_renames == expected) << g_asked_renames.size() << " asked";
  }
}

// Under Wine, which lets any pipe server impersonate its client at full level.
bool RunsUnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A pipe server named like a file in a directory (LORA=\\.\pipe) is connected to and
// refused, and learns nothing of the program's user: it may not act as that user.
// The pipe is refused as no file on a disk everywhere (Wine finds no pipe by a name
// relative to the pipes' directory, and so never connects); what its server may do with
// the client is checked only on Windows itself: Wine gives a pipe server its client's
// full token whatever the client asks.
TEST_F(WindowsPlatformTest, APipeServerInAFilesPlaceCannotActAsTheProgramsUser) {
  const std::string pipe = "\\\\.\\pipe\\tarnwick-" + std::to_string(GetCurrentProcessId()) + "-tarnwick.cfg";
  const HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 512, 512, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE) << GetLastError();
  std::atomic<bool> client_done{false};
  std::thread client([&] {
    std::unique_ptr<ReadableFile> file;
    EXPECT_NE(OpenForReading(pipe, &file), 0);
    EXPECT_FALSE(file);
    client_done = true;
  });
  // Waited for until the client has given up, should it never connect.
  OVERLAPPED connecting{};
  connecting.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  bool connected = ConnectNamedPipe(server, &connecting) || GetLastError() == ERROR_PIPE_CONNECTED;
  if (!connected && GetLastError() == ERROR_IO_PENDING) {
    while (!connected && !client_done) connected = WaitForSingleObject(connecting.hEvent, 20) == WAIT_OBJECT_0;
    if (!connected) connected = WaitForSingleObject(connecting.hEvent, 0) == WAIT_OBJECT_0;
    if (!connected) CancelIo(server);
  }
  if (!RunsUnderWine() && connected && ImpersonateNamedPipeClient(server)) {
    HANDLE token = nullptr;
    const bool opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) != 0;
    const DWORD error = GetLastError();
    SECURITY_IMPERSONATION_LEVEL level = SecurityDelegation;
    DWORD size = 0;
    if (opened) {
      GetTokenInformation(token, TokenImpersonationLevel, &level, sizeof level, &size);
      CloseHandle(token);
    }
    RevertToSelf();
    EXPECT_TRUE(!opened ? error == ERROR_CANT_OPEN_ANONYMOUS : level == SecurityAnonymous)
        << "token opened " << opened << ", error " << error << ", level " << level;
  }
  client.join();
  CloseHandle(connecting.hEvent);
  CloseHandle(server);
}

TEST_F(WindowsPlatformTest, ListDirectoryGivesTheNamesWithoutDots) {
  PutFile(path_ + "LASTNOD.ANS", "");
  PutFile(path_ + "lasthum.asc", "");
  CreateDirectoryA((path_ + "sub").c_str(), nullptr);
  EXPECT_EQ(Sorted(ListDirectory(path_)), (std::vector<std::string>{"LASTNOD.ANS", "lasthum.asc", "sub"}));
  EXPECT_TRUE(ListDirectory(path_ + "none\\").empty());
}

TEST_F(WindowsPlatformTest, TheLockIsHeldWhileItLives) {
  std::unique_ptr<DirectoryLock> lock;
  ASSERT_EQ(directory_->Lock(std::chrono::milliseconds(0), &lock), 0);
  ASSERT_TRUE(lock);
  const std::string lock_file = path_ + ".tarnwick.lock";
  const DWORD attributes = GetFileAttributesA(lock_file.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);

  // Another run sees the lock taken, and free once the first lets go.
  auto try_lock = [&] {
    const HANDLE other = CreateFileA(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(other, INVALID_HANDLE_VALUE);
    OVERLAPPED whole{};
    const bool taken =
        LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole) != 0;
    CloseHandle(other);
    return taken;
  };
  EXPECT_FALSE(try_lock());
  // Another run waits only as long as it was told to.
  std::unique_ptr<DirectoryLock> waiting;
  EXPECT_EQ(directory_->Lock(std::chrono::milliseconds(100), &waiting), kLockStillHeld);
  EXPECT_FALSE(waiting);
  lock.reset();
  EXPECT_TRUE(try_lock());
  EXPECT_TRUE(EntryExists(lock_file)) << "the lock file is never removed";

  // An existing hidden lock file is taken again, read-only too, and stays read-only.
  SetFileAttributesA(lock_file.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
  ASSERT_EQ(directory_->Lock(std::chrono::milliseconds(0), &lock), 0);
  EXPECT_TRUE(lock);
  EXPECT_NE(GetFileAttributesA(lock_file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << "the sysop's attribute was changed";
  EXPECT_FALSE(try_lock());
  lock.reset();
  SetFileAttributesA(lock_file.c_str(), FILE_ATTRIBUTE_HIDDEN);
}

// While a run holds the lock, its file keeps its name: a lock file renamed or removed
// would let the next run make another and take that lock at once, two runs at a time.
TEST_F(WindowsPlatformTest, TheLockFileCannotBeRenamedOrRemovedWhileHeld) {
  std::unique_ptr<DirectoryLock> lock;
  ASSERT_EQ(directory_->Lock(std::chrono::milliseconds(0), &lock), 0);
  ASSERT_TRUE(lock);
  const std::string lock_file = path_ + ".tarnwick.lock";
  EXPECT_FALSE(MoveFileExA(lock_file.c_str(), (path_ + "moved.lock").c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeleteFileA(lock_file.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(EntryExists(lock_file));
  EXPECT_FALSE(EntryExists(path_ + "moved.lock"));
  // A second run of the same directory still opens it to wait.
  std::unique_ptr<DirectoryLock> waiting;
  EXPECT_EQ(directory_->Lock(std::chrono::milliseconds(60), &waiting), kLockStillHeld);
  LockProbe probe = LockProbe::Free;
  EXPECT_EQ(directory_->ProbeLock(&probe), 0);
  EXPECT_EQ(probe, LockProbe::Held);
}

// Another program that holds the lock file open for deletion for a moment (a sync client)
// delays the run, which opens it without delete sharing, but does not fail it.
TEST_F(WindowsPlatformTest, ALockFileHeldForDeletionAMomentIsWaitedFor) {
  PutFile(path_ + ".tarnwick.lock", "");
  const HANDLE other = CreateFileA((path_ + ".tarnwick.lock").c_str(), GENERIC_READ | DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE) << GetLastError();
  std::thread closing([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    CloseHandle(other);
  });
  std::unique_ptr<DirectoryLock> lock;
  EXPECT_EQ(directory_->Lock(std::chrono::milliseconds(0), &lock), 0);
  EXPECT_TRUE(lock);
  closing.join();
}

// A file of other names too (a hard link planted as the lock file) is refused and left
// as it is, as on POSIX: taking it would rewrite the access list of the file it shares.
TEST_F(WindowsPlatformTest, ALockFileWithAnotherNameIsRefused) {
  PutFile(path_ + "victim.txt", "the sysop's");
  ASSERT_TRUE(CreateHardLinkA((path_ + ".tarnwick.lock").c_str(), (path_ + "victim.txt").c_str(), nullptr));
  std::unique_ptr<DirectoryLock> lock;
  EXPECT_EQ(directory_->Lock(std::chrono::milliseconds(0), &lock), kLockFileLinked);
  EXPECT_FALSE(lock);
  LockProbe probe = LockProbe::Free;
  EXPECT_EQ(directory_->ProbeLock(&probe), kLockFileLinked);
  EXPECT_EQ(FileBytes(path_ + "victim.txt"), "the sysop's");
  // One name, but bytes of its own: another of the user's files moved there.
  ASSERT_TRUE(DeleteFileA((path_ + ".tarnwick.lock").c_str()));
  PutFile(path_ + ".tarnwick.lock", "notes");
  EXPECT_EQ(directory_->Lock(std::chrono::milliseconds(0), &lock), kLockFileNotEmpty);
  EXPECT_EQ(directory_->ProbeLock(&probe), kLockFileNotEmpty);
  EXPECT_EQ(FileBytes(path_ + ".tarnwick.lock"), "notes");
}

TEST_F(WindowsPlatformTest, EnvironmentTellsUnsetFromEmpty) {
  SetEnvironmentVariableA("TARNWICK_TEST_VALUE", "C:\\BBS");
  EXPECT_EQ(platform_->Environment("TARNWICK_TEST_VALUE"), "C:\\BBS");
  EXPECT_EQ(platform_->Environment("tarnwick_test_value"), "C:\\BBS") << "names are matched as Windows does";
  const std::string long_value(5000, 'L');
  SetEnvironmentVariableA("TARNWICK_TEST_VALUE", long_value.c_str());
  EXPECT_EQ(platform_->Environment("TARNWICK_TEST_VALUE"), long_value);
  SetEnvironmentVariableA("TARNWICK_TEST_VALUE", "");
  EXPECT_EQ(platform_->Environment("TARNWICK_TEST_VALUE"), "");
  SetEnvironmentVariableA("TARNWICK_TEST_VALUE", nullptr);
  EXPECT_EQ(platform_->Environment("TARNWICK_TEST_VALUE"), std::nullopt);
}

// Whether the volume of `handle` replaces a file that another program holds open, as
// NTFS does from Windows 10 1709 on; Wine's volumes do not.
bool OffersPosixRename(const std::string& directory) {
  const HANDLE handle = CreateFileA(directory.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  DWORD flags = 0;
  const bool offered = GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
                       (flags & 0x400) != 0;  // FILE_SUPPORTS_POSIX_UNLINK_RENAME
  CloseHandle(handle);
  return offered;
}

// A virus scanner, the search indexer or a sync client holds a bulletin open sharing
// everything, deletion too. A plain rename over it fails all the same, so the check
// before a list's first rename must find it; where the volume renames with POSIX
// semantics, the scanner keeps the old file and the bulletin is replaced.
TEST_F(WindowsPlatformTest, ABulletinHeldSharingEverythingIsReplacedOrFoundBeforeTheList) {
  PutFile(path_ + "lastnod.avt", "yesterday\r\n");
  const HANDLE scanner =
      CreateFileA((path_ + "lastnod.avt").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(scanner, INVALID_HANDLE_VALUE) << GetLastError();
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(directory_->CreateTemporary("lastnod.avt", &file), 0);
  const std::string temporary = file->Name();
  ASSERT_EQ(file->Write("today\r\n", 7), 0);
  ASSERT_EQ(file->Close(), 0);
  if (OffersPosixRename(path_)) {
    EXPECT_EQ(directory_->CheckReplaceable("lastnod.avt"), 0);
    EXPECT_EQ(directory_->ReplaceFile(temporary, "lastnod.avt"), 0);
    EXPECT_EQ(FileBytes(path_ + "lastnod.avt"), "today\r\n");
    char old[16] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(scanner, old, sizeof old, &got, nullptr));
    EXPECT_EQ(std::string(old, got), "yesterday\r\n") << "the scanner keeps the file it opened";
  } else {
    EXPECT_EQ(directory_->CheckReplaceable("lastnod.avt"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(directory_->ReplaceFile(temporary, "lastnod.avt"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(FileBytes(path_ + "lastnod.avt"), "yesterday\r\n");
    EXPECT_EQ(directory_->RemoveFile(temporary), 0);
  }
  CloseHandle(scanner);
}

// Every entry is named relative to the directory as it was opened: a parent renamed and
// another directory made under the old name change nothing the run writes. (Windows
// itself refuses to rename a parent of an open directory; Wine lets it go, and shows what
// a retargeted junction does.)
TEST_F(WindowsPlatformTest, EntriesStayInTheDirectoryOpenedWhenItsPathNamesAnother) {
  ASSERT_TRUE(CreateDirectoryA((path_ + "bbs").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((path_ + "bbs\\txt").c_str(), nullptr));
  PutFile(path_ + "bbs\\txt\\lastnod.ans", "yesterday\r\n");
  std::unique_ptr<DirectoryHandle> txt;
  ASSERT_EQ(platform_->OpenDirectory(path_ + "bbs\\txt\\", &txt), 0);
  if (!MoveFileA((path_ + "bbs").c_str(), (path_ + "moved").c_str())) {
    GTEST_SKIP() << "the parent of an open directory cannot be renamed here (" << GetLastError() << ")";
  }
  ASSERT_TRUE(CreateDirectoryA((path_ + "bbs").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((path_ + "bbs\\txt").c_str(), nullptr));
  PutFile(path_ + "bbs\\txt\\lastnod.ans", "other\r\n");

  EXPECT_TRUE(txt->EntryExists("lastnod.ans"));
  EXPECT_EQ(txt->ListNames(), std::vector<std::string>{"lastnod.ans"});
  EXPECT_EQ(txt->CheckReplaceable("lastnod.ans"), 0);
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(txt->CreateTemporary("lastnod.ans", &file), 0);
  const std::string temporary = file->Name();
  ASSERT_EQ(file->Write("today\r\n", 7), 0);
  ASSERT_EQ(file->Close(), 0);
  EXPECT_TRUE(txt->InspectEntry(temporary));
  std::unique_ptr<DirectoryLock> lock;
  EXPECT_EQ(txt->Lock(std::chrono::milliseconds(0), &lock), 0);
  lock.reset();
  // Wine renames by the directory's name as it was opened, and refuses once that name
  // is gone (ERROR_INVALID_HANDLE): the bulletin is then left as it was, never put in
  // the other directory.
  const int replaced = txt->ReplaceFile(temporary, "lastnod.ans");
  if (replaced == 0) {
    EXPECT_EQ(FileBytes(path_ + "moved\\txt\\lastnod.ans"), "today\r\n");
    EXPECT_EQ(Sorted(ListDirectory(path_ + "moved\\txt\\")),
              (std::vector<std::string>{".tarnwick.lock", "lastnod.ans"}));
  } else {
    EXPECT_TRUE(RunsUnderWine()) << replaced;
    EXPECT_EQ(FileBytes(path_ + "moved\\txt\\lastnod.ans"), "yesterday\r\n");
    // Nor can it remove the temporary: it says so, and empties it through the handle.
    EXPECT_EQ(txt->RemoveFile(temporary), ERROR_INVALID_HANDLE);
    EXPECT_EQ(FileBytes(path_ + "moved\\txt\\" + temporary), "");
    // Kept for the ending code, as every temporary not removed; this process goes on.
    const TemporariesGuard guard;
    for (LiveTemporary& slot : TemporarySlots()) {
      if (slot.live && temporary == slot.name) ReleaseTemporarySlot(&slot);
    }
  }
  EXPECT_EQ(ListDirectory(path_ + "bbs\\txt\\"), std::vector<std::string>{"lastnod.ans"});
  EXPECT_EQ(FileBytes(path_ + "bbs\\txt\\lastnod.ans"), "other\r\n");
  txt.reset();
}

// Wine removes a file by the path its directory had when it was opened, and removes
// nothing once a parent was renamed. A file still there is said to be: a temporary, or
// the last name of a bulletin kept aside, is emptied through the handle so that its space
// comes back; a second name keeps the bulletin it names, and another file stays whole.
TEST_F(WindowsPlatformTest, AFileLeftInPlaceByItsRemovalIsNotSaidToBeGone) {
  ASSERT_TRUE(CreateDirectoryA((path_ + "bbs").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((path_ + "bbs\\txt").c_str(), nullptr));
  const std::string before = path_ + "bbs\\txt\\";
  const std::string temporary = ".lastnod.avt-abcd1234.tmp";
  const std::string second_name = ".lastnod.ans-second00.tmp";
  const std::string last_name = ".lasthum.ans-lastname.tmp";
  PutFile(before + temporary, "today\r\n");
  PutFile(before + "lastnod.ans", "yesterday\r\n");
  PutFile(before + "lasthum.ans", "last week\r\n");
  PutFile(before + "lastnod.asc", "kept\r\n");
  std::unique_ptr<DirectoryPrimitives> txt;
  ASSERT_EQ(OpenWindowsDirectory(L"\\\\?\\" + std::wstring(before.begin(), before.end()), &txt), 0);
  bool kept = false;
  ASSERT_EQ(txt->Link("lastnod.ans", second_name, &kept), 0);
  ASSERT_TRUE(kept);
  ASSERT_EQ(txt->Link("lasthum.ans", last_name, &kept), 0);
  ASSERT_TRUE(kept);
  ASSERT_TRUE(DeleteFileA((before + "lasthum.ans").c_str())) << GetLastError();
  if (!MoveFileA((path_ + "bbs").c_str(), (path_ + "moved").c_str())) {
    GTEST_SKIP() << "the parent of an open directory cannot be renamed here (" << GetLastError() << ")";
  }
  struct Case {
    std::string name;
    const char* left;  // what the file holds after the removal
  };
  const Case cases[] = {
      {temporary, ""},
      {last_name, ""},
      {second_name, "yesterday\r\n"},
      {"lastnod.asc", "kept\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(txt->Remove(c.name), ERROR_INVALID_HANDLE);
    EXPECT_EQ(FileBytes(path_ + "moved\\txt\\" + c.name), c.left);
  }
  EXPECT_EQ(FileBytes(path_ + "moved\\txt\\lastnod.ans"), "yesterday\r\n");
  txt.reset();
}

// Held without delete sharing, the directory keeps its name for the whole run.
TEST_F(WindowsPlatformTest, TheDirectoryCannotBeRenamedWhileItIsHeld) {
  ASSERT_TRUE(CreateDirectoryA((path_ + "txt").c_str(), nullptr));
  std::unique_ptr<DirectoryHandle> txt;
  ASSERT_EQ(platform_->OpenDirectory(path_ + "txt\\", &txt), 0);
  EXPECT_FALSE(MoveFileA((path_ + "txt").c_str(), (path_ + "gone").c_str()));
  EXPECT_FALSE(RemoveDirectoryA((path_ + "txt").c_str()));
  txt.reset();
  EXPECT_TRUE(MoveFileA((path_ + "txt").c_str(), (path_ + "gone").c_str())) << GetLastError();
}

// A name with a separator reaches another directory, and one with a colon another
// file's stream ("C:page.html", a name relative to a drive): neither is one entry.
TEST_F(WindowsPlatformTest, TheDirectoryRefusesNamesThatAreNoEntryOfIt) {
  ASSERT_TRUE(CreateDirectoryA((path_ + "sub").c_str(), nullptr));
  PutFile(path_ + "sub\\name", "kept\r\n");
  PutFile(path_ + "C", "kept\r\n");
  for (const std::string& name : {std::string("sub\\name"), std::string("sub/name"), std::string("C:page.html")}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(directory_->EntryExists(name));
    EXPECT_FALSE(directory_->InspectEntry(name));
    EXPECT_EQ(directory_->CheckReplaceable(name), ERROR_INVALID_NAME);
    EXPECT_EQ(directory_->RemoveFile(name), ERROR_INVALID_NAME);
    std::unique_ptr<WritableFile> file;
    ASSERT_EQ(directory_->CreateTemporary("lastnod.ans", &file), 0);
    ASSERT_EQ(file->Close(), 0);
    EXPECT_EQ(directory_->ReplaceFile(file->Name(), name), ERROR_INVALID_NAME);
    EXPECT_EQ(directory_->RemoveFile(file->Name()), 0);
  }
  EXPECT_EQ(FileBytes(path_ + "sub\\name"), "kept\r\n");
  EXPECT_EQ(FileBytes(path_ + "C"), "kept\r\n");
  EXPECT_EQ(Sorted(ListDirectory(path_)), (std::vector<std::string>{"C", "sub"}));
}

// A temporary's name is created, never opened: a file already there (planted, or left
// by a run of the same name) is left as it is and the name counts as taken.
TEST_F(WindowsPlatformTest, AFileAtATemporarysNameIsLeftAlone) {
  PutFile(path_ + ".lastnod.ans-planted0.tmp", "planted\r\n");
  std::wstring system_name(path_.begin(), path_.end());
  std::unique_ptr<DirectoryPrimitives> primitives;
  ASSERT_EQ(OpenWindowsDirectory(L"\\\\?\\" + system_name, &primitives), 0);
  std::unique_ptr<WritableFile> file;
  int error = 0;
  {
    const TemporariesGuard guard;
    LiveTemporary* slot = ClaimTemporarySlot(".lastnod.ans-planted0.tmp");
    ASSERT_NE(slot, nullptr);
    error = primitives->CreateExclusive(".lastnod.ans-planted0.tmp", slot, &file);
    ReleaseTemporarySlot(slot);
  }
  EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(file);
  EXPECT_EQ(FileBytes(path_ + ".lastnod.ans-planted0.tmp"), "planted\r\n");
}

// A name with a character the ANSI code page lacks (Ω in code page 1252) is never taken
// for the look-alike the system would make of it ("O.txt"): it is left out of the names
// and matches no name asked for.
TEST_F(WindowsPlatformTest, ANameTheCodePageCannotHoldIsNoLookAlike) {
  BOOL defaulted = FALSE;
  char narrowed[8] = {};
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, L"\u03A9", 1, narrowed, sizeof narrowed, nullptr, &defaulted);
  if (GetACP() == CP_UTF8 || !defaulted) GTEST_SKIP() << "code page " << GetACP() << " holds \u03A9";
  const std::wstring wide_dir(path_.begin(), path_.end());
  const HANDLE made = CreateFileW((wide_dir + L"\u03A9.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(made);
  EXPECT_EQ(directory_->ListNames(), std::vector<std::string>{});
  EXPECT_EQ(ListDirectory(path_), std::vector<std::string>{});
  for (const char* name : {"O.txt", "?.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(directory_->EntryExists(name));
    EXPECT_FALSE(EntryExists(path_ + name));
    EXPECT_FALSE(directory_->InspectEntry(name));
  }
  std::string spelt;
  EXPECT_FALSE(Narrow(L"\u03A9.html", &spelt));
  EXPECT_EQ(spelt, "?.html");
  EXPECT_TRUE(DeleteFileW((wide_dir + L"\u03A9.txt").c_str()));
}

// A device or a link planted as the lock file is refused, not opened through.
TEST_F(WindowsPlatformTest, ALockFileThatIsNoFileIsRefused) {
  ASSERT_TRUE(CreateDirectoryA((path_ + ".tarnwick.lock").c_str(), nullptr));
  std::unique_ptr<DirectoryLock> lock;
  EXPECT_EQ(directory_->Lock(std::chrono::milliseconds(0), &lock), kLockFileNotRegular);
  EXPECT_FALSE(lock);
  LockProbe probe = LockProbe::Free;
  EXPECT_EQ(directory_->ProbeLock(&probe), kLockFileNotRegular);
  ASSERT_TRUE(RemoveDirectoryA((path_ + ".tarnwick.lock").c_str()));
  // Wine makes no reparse point of a link (the end-to-end case plants one of the host).
  if (RunsUnderWine()) return;
  if (!CreateSymbolicLinkA((path_ + ".tarnwick.lock").c_str(), (path_ + "planted.dll").c_str(), 0)) {
    GTEST_SKIP() << "no link can be made here (" << GetLastError() << ")";
  }
  EXPECT_NE(directory_->Lock(std::chrono::milliseconds(0), &lock), 0);
  EXPECT_FALSE(lock);
  EXPECT_FALSE(EntryExists(path_ + "planted.dll"));
  DeleteFileA((path_ + ".tarnwick.lock").c_str());
}

// The access list of the entry at `path` in the system's own notation; empty when it
// cannot be read.
std::wstring AccessListText(const std::string& path) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR held = nullptr;
  if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                            &held) != ERROR_SUCCESS) {
    return {};
  }
  wchar_t* text = nullptr;
  std::wstring result;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(held, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                           nullptr)) {
    result = text;
    LocalFree(text);
  }
  LocalFree(held);
  return result;
}

// The access list a new lock file is created with: its creator, Administrators and
// SYSTEM, protected from what the directory would hand down. Wine keeps no such lists,
// so the list read back from a real lock file is compared on Windows itself only.
TEST_F(WindowsPlatformTest, TheLockFileIsForItsCreatorAdministratorsAndSystemAlone) {
  EXPECT_EQ(LockFileSecurityText(L"S-1-5-21-1-2-3-1001"),
            L"D:P(A;;FA;;;S-1-5-21-1-2-3-1001)(A;;FA;;;BA)(A;;FA;;;SY)");
  const std::wstring user = ProcessUser();
  ASSERT_EQ(user.rfind(L"S-1-", 0), 0u);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(LockFileSecurityText(user).c_str(),
                                                                   SDDL_REVISION_1, &descriptor, nullptr));
  wchar_t* text = nullptr;
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                                   DACL_SECURITY_INFORMATION, &text, nullptr));
  EXPECT_EQ(std::wstring(text), L"D:P(A;;FA;;;" + user + L")(A;;FA;;;BA)(A;;FA;;;SY)");
  LocalFree(text);
  LocalFree(descriptor);

  std::unique_ptr<DirectoryLock> lock;
  ASSERT_EQ(directory_->Lock(std::chrono::milliseconds(0), &lock), 0);
  ASSERT_TRUE(lock);
  if (RunsUnderWine()) return;
  EXPECT_EQ(AccessListText(path_ + ".tarnwick.lock"), L"D:P(A;;FA;;;" + user + L")(A;;FA;;;BA)(A;;FA;;;SY)");
}

// A new lock file has its three-entry list from its creation, not only from the
// tightening after it, which an account may be refused (an inherited list that withholds
// WRITE_DAC from the file's owner): the list read back before any tightening. Wine keeps
// no such lists; only Windows itself shows them.
TEST_F(WindowsPlatformTest, ANewLockFileHasItsListFromItsCreation) {
  std::wstring system_name(path_.begin(), path_.end());
  std::unique_ptr<DirectoryPrimitives> primitives;
  ASSERT_EQ(OpenWindowsDirectory(L"\\\\?\\" + system_name, &primitives), 0);
  std::unique_ptr<LockFile> lock_file;
  ASSERT_EQ(primitives->CreateLockFile(".tarnwick.lock", &lock_file), 0);
  ASSERT_TRUE(lock_file);
  if (RunsUnderWine()) GTEST_SKIP() << "Wine keeps no access lists of its own";
  EXPECT_EQ(AccessListText(path_ + ".tarnwick.lock"), L"D:P(A;;FA;;;" + ProcessUser() + L")(A;;FA;;;BA)(A;;FA;;;SY)");
}

// Gives the entry at `path` the access list `text` (the system's own notation); false when
// it cannot.
bool SetAccessList(const std::string& path, const wchar_t* text) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &descriptor, nullptr)) return false;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL list = nullptr;
  const bool set = GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted) && present &&
                   SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT,
                                         DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                         nullptr, list, nullptr) == ERROR_SUCCESS;
  LocalFree(descriptor);
  return set;
}

// What an access list withholds from this account is asked of the system truly: an entry
// the account may not even look at is there all the same (for --check and the run
// alike), and a directory it may list but not add files to cannot be written. Wine keeps
// no access lists of its own; only Windows itself shows these.
TEST_F(WindowsPlatformTest, WhatAnAccessListWithholdsIsSeen) {
  if (RunsUnderWine()) GTEST_SKIP() << "Wine keeps no access lists of its own";
  const std::wstring user = ProcessUser();
  PutFile(path_ + "lastnod.ans", "yesterday\r\n");
  // Its owner keeps the right to change the list back, and nothing else.
  ASSERT_TRUE(SetAccessList(path_ + "lastnod.ans", (L"D:P(A;;RCWD;;;" + user + L")").c_str()));
  EXPECT_TRUE(directory_->EntryExists("lastnod.ans")) << "an entry the account may not look at is absent";
  EXPECT_TRUE(SetAccessList(path_ + "lastnod.ans", (L"D:P(A;;FA;;;" + user + L")").c_str()));

  ASSERT_TRUE(CreateDirectoryA((path_ + "listed").c_str(), nullptr));
  // List, traverse, read attributes, wait on it and read its list: no adding of files.
  ASSERT_TRUE(SetAccessList(path_ + "listed", (L"D:P(A;;0x001200a1;;;" + user + L")(A;;RCWD;;;" + user + L")").c_str()));
  std::unique_ptr<DirectoryHandle> listed;
  ASSERT_EQ(platform_->OpenDirectory(path_ + "listed\\", &listed), 0);
  EXPECT_NE(listed->CheckWritable(), 0) << "a directory the account may not add files to is writable";
  listed.reset();
  EXPECT_TRUE(SetAccessList(path_ + "listed", (L"D:P(A;;FA;;;" + user + L")").c_str()));
}

// Line 2 saved by Notepad is UTF-8; bytes of the ANSI code page are taken as they are.
TEST_F(WindowsPlatformTest, ALine2InUtf8IsReadAsUtf8) {
  if (GetACP() != 1252) GTEST_SKIP() << "the cases are of code page 1252, not " << GetACP();
  struct Case {
    const char* line;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\BBS\\Ausg\xC3\xA4nge", "C:\\BBS\\Ausg\xE4nge"},      // UTF-8 ä
      {"C:\\BBS\\Ausg\xE4nge", "C:\\BBS\\Ausg\xE4nge"},          // code page 1252 ä
      {"C:\\BBS\\TXT", "C:\\BBS\\TXT"},                           // ASCII
      {"C:\\BBS\\\xC3\xA4\xE4", "C:\\BBS\\\xC3\xA4\xE4"},          // no UTF-8 throughout
      {"C:\\BBS\\\xC0\xAF", "C:\\BBS\\\xC0\xAF"},                  // an overlong form is no UTF-8
      {"C:\\BBS\\\xCE\xA9", "C:\\BBS\\?"},                         // UTF-8 Ω, which 1252 lacks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(platform_->NameFromConfiguration(c.line), c.name);
  }
}

TEST(WindowsConsoleText, BytesSplitInsideACharacterComeOutWhole) {
  ConsoleTextDecoder utf8(CP_UTF8);
  EXPECT_EQ(utf8.Decode("\x1b[0;1mGr\xC3"), L"\x1b[0;1mGr");
  EXPECT_EQ(utf8.Decode("\xBC\xC3\x9F \xE2\x95"), L"\u00FC\u00DF ");
  EXPECT_EQ(utf8.Decode("\x90"), L"\u2550");
  ConsoleTextDecoder latin(1252);
  EXPECT_EQ(latin.Decode("C:\\BBS\\Ausg\xE4nge"), L"C:\\BBS\\Ausg\u00E4nge");
  EXPECT_EQ(latin.Decode("Acc\xE8s refus\xE9"), L"Acc\u00E8s refus\u00E9");
  if (IsValidCodePage(932)) {
    ConsoleTextDecoder japanese(932);
    EXPECT_EQ(japanese.Decode("C:\\\x95"), L"C:\\");
    EXPECT_EQ(japanese.Decode("\x5C\\"), L"\u8868\\");
  }
}

TEST(WindowsConsoleText, TheTerminalModeActsOnColourSequences) {
  EXPECT_EQ(TerminalTextMode(0), 0x5u);  // processed output, virtual terminal processing
  EXPECT_EQ(TerminalTextMode(0x3), 0x7u);
  EXPECT_EQ(TerminalTextMode(0x1F), 0x1Fu);
}

// Standard error replaced by the write end of a pipe while the platform is made.
class RedirectedError {
 public:
  RedirectedError() {
    saved_ = GetStdHandle(STD_ERROR_HANDLE);
    CreatePipe(&read_, &write_, nullptr, 1 << 16);
    SetStdHandle(STD_ERROR_HANDLE, write_);
  }
  ~RedirectedError() {
    SetStdHandle(STD_ERROR_HANDLE, saved_);
    CloseHandle(read_);
  }
  std::string Drain() {
    CloseHandle(write_);
    std::string bytes;
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(read_, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
  }

 private:
  HANDLE saved_ = INVALID_HANDLE_VALUE;
  HANDLE read_ = INVALID_HANDLE_VALUE;
  HANDLE write_ = INVALID_HANDLE_VALUE;
};

TEST(WindowsConsole, ARedirectedStreamGetsPlainBytes) {
  RedirectedError redirected;
  const std::unique_ptr<Platform> platform = MakeSystemPlatform(0, nullptr);
  EXPECT_FALSE(platform->IsTerminal(ConsoleStream::Error));
  platform->SetConsoleColor(ConsoleStream::Error, PcColor::LightCyan);
  EXPECT_EQ(platform->WriteConsole(ConsoleStream::Error, "The file\r\n\xCD"), 0);
  platform->RestoreConsoleColor(ConsoleStream::Error);
  EXPECT_EQ(redirected.Drain(), "The file\r\n\xCD");
}

// Text such as a board's name, redirected, is in the ANSI code page's bytes of the other
// lines (1252 here): é as E9h, ═, which 1252 lacks, as "?".
TEST(WindowsConsole, TextToARedirectedStreamIsInTheAnsiCodePage) {
  if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 1252";
  RedirectedError redirected;
  const std::unique_ptr<Platform> platform = MakeSystemPlatform(0, nullptr);
  ASSERT_FALSE(platform->IsTerminal(ConsoleStream::Error));
  EXPECT_EQ(platform->WriteConsoleText(ConsoleStream::Error, "Board name:          Caf\xC3\xA9 \xE2\x95\x90\r\n"), 0);
  EXPECT_EQ(platform->WriteConsole(ConsoleStream::Error, "Caf\xE9\r\n"), 0);
  EXPECT_EQ(redirected.Drain(), "Board name:          Caf\xE9 ?\r\nCaf\xE9\r\n");
}

// A console screen of the test's own, where the system can give one. Wine gives a
// program a console only when it starts on a terminal: CTest runs these cases once more
// on a pseudo-terminal, where a missing console is a failure. The standard handles a
// test points at the screen are given back after it.
class WindowsConsoleScreen : public testing::Test {
 protected:
  void SetUp() override {
    AllocConsole();
    screen_ = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    if (screen_ == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen_, &info_)) {
      const DWORD error = GetLastError();
      if (GetEnvironmentVariableA("TARNWICK_CONSOLE_EXPECTED", nullptr, 0) != 0) {
        FAIL() << "no console screen buffer: " << error;
      }
      GTEST_SKIP() << "no console screen buffer here (error " << error << ")";
    }
  }
  void TearDown() override {
    SetStdHandle(STD_OUTPUT_HANDLE, saved_output_);
    SetStdHandle(STD_ERROR_HANDLE, saved_error_);
    if (screen_ != INVALID_HANDLE_VALUE) CloseHandle(screen_);
  }

  HANDLE screen_ = INVALID_HANDLE_VALUE;
  CONSOLE_SCREEN_BUFFER_INFO info_{};  // as the screen was when the test began

 private:
  const HANDLE saved_output_ = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE saved_error_ = GetStdHandle(STD_ERROR_HANDLE);
};

TEST_F(WindowsConsoleScreen, ColoursKeepTheBackgroundAndTheStartUpAttributeComesBack) {
  const HANDLE screen = screen_;
  SetStdHandle(STD_ERROR_HANDLE, screen);
  // Blink (bright background) and a blue background before the run starts.
  ASSERT_TRUE(SetConsoleTextAttribute(screen, 0x9E));
  const std::unique_ptr<Platform> platform = MakeSystemPlatform(0, nullptr);
  auto attribute = [&] {
    CONSOLE_SCREEN_BUFFER_INFO now{};
    GetConsoleScreenBufferInfo(screen, &now);
    return now.wAttributes & 0xFF;
  };
  EXPECT_TRUE(platform->IsTerminal(ConsoleStream::Error));
  platform->SetConsoleColor(ConsoleStream::Error, PcColor::LightGrey);
  EXPECT_EQ(attribute(), 0x17);
  platform->SetConsoleColor(ConsoleStream::Error, PcColor::LightCyan);
  EXPECT_EQ(attribute(), 0x1B);
  platform->SetConsoleColor(ConsoleStream::Error, PcColor::Yellow);
  EXPECT_EQ(attribute(), 0x1E);
  platform->RestoreConsoleColor(ConsoleStream::Error);
  EXPECT_EQ(attribute(), 0x1E) << "the start-up attribute, blink cleared";
  ASSERT_TRUE(SetConsoleTextAttribute(screen, 0x4F));
  platform->RestoreConsoleColor(ConsoleStream::Error);
  EXPECT_EQ(attribute(), 0x1E);
}

// The characters at the start of the screen buffer's row `row`.
std::wstring ScreenRow(HANDLE screen, SHORT row, DWORD length) {
  std::wstring text(length, L'\0');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(screen, text.data(), length, COORD{0, row}, &read);
  text.resize(read);
  return text;
}

// Messages reach a console as characters of the ANSI code page whatever page the console
// shows (its OEM page: "Ausgänge", not "Ausgõnge"); the viewer's UTF-8 and colour
// sequences reach it with virtual terminal processing and UTF-8 output turned on, both
// given back when the platform goes. What a real Windows console then draws is seen on
// Windows itself only: Wine hands the sequences to the host's terminal.
TEST_F(WindowsConsoleScreen, TextReachesTheConsoleAsCharactersAndItsModeComesBack) {
  const HANDLE screen = screen_;
  CONSOLE_SCREEN_BUFFER_INFO info = info_;
  // Standard output of its own, which the platform closes at the end of the run.
  HANDLE output = INVALID_HANDLE_VALUE;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), screen, GetCurrentProcess(), &output, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  SetStdHandle(STD_OUTPUT_HANDLE, output);
  SetStdHandle(STD_ERROR_HANDLE, screen);
  DWORD start_mode = 0;
  ASSERT_TRUE(GetConsoleMode(screen, &start_mode));
  ASSERT_TRUE(SetConsoleMode(screen, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT));
  const UINT start_page = GetConsoleOutputCP();
  SetConsoleOutputCP(850);
  const UINT page = GetConsoleOutputCP();

  auto platform = MakeSystemPlatform(0, nullptr);
  ASSERT_TRUE(platform->IsTerminal(ConsoleStream::Error));
  const SHORT row = info.dwCursorPosition.Y;
  if (GetACP() == 1252) {
    // A message of the ANSI code page split inside nothing, and a path cut by a write.
    EXPECT_EQ(platform->WriteConsole(ConsoleStream::Error, "Ausg\xE4nge"), 0);
    GetConsoleScreenBufferInfo(screen, &info);
    EXPECT_EQ(ScreenRow(screen, row, 8), L"Ausg\u00E4nge");
  }
  platform->UseUtf8Terminal(ConsoleStream::Output);
  DWORD mode = 0;
  ASSERT_TRUE(GetConsoleMode(screen, &mode));
  EXPECT_EQ(mode & (ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING),
            static_cast<DWORD>(ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING));
  EXPECT_EQ(GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
  SetConsoleCursorPosition(screen, COORD{0, static_cast<SHORT>(row + 1)});
  EXPECT_EQ(platform->WriteConsole(ConsoleStream::Output, "Gr\xC3"), 0);
  EXPECT_EQ(platform->WriteConsole(ConsoleStream::Output, "\xBC\xC3\x9F\xE2\x95\x90"), 0);
  EXPECT_EQ(ScreenRow(screen, static_cast<SHORT>(row + 1), 5), L"Gr\u00FC\u00DF\u2550");

  // Given back before standard output is closed, which would leave the console so.
  EXPECT_EQ(platform->CloseOutput(), 0);
  ASSERT_TRUE(GetConsoleMode(screen, &mode));
  EXPECT_EQ(mode, static_cast<DWORD>(ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT));
  EXPECT_EQ(GetConsoleOutputCP(), page);
  platform.reset();
  ASSERT_TRUE(GetConsoleMode(screen, &mode));
  EXPECT_EQ(mode, static_cast<DWORD>(ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT));
  EXPECT_EQ(GetConsoleOutputCP(), page);

  // A run that never closes standard output gives the console back as it ends.
  SetStdHandle(STD_OUTPUT_HANDLE, screen);
  platform = MakeSystemPlatform(0, nullptr);
  platform->UseUtf8Terminal(ConsoleStream::Output);
  EXPECT_EQ(GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
  platform.reset();
  ASSERT_TRUE(GetConsoleMode(screen, &mode));
  EXPECT_EQ(mode, static_cast<DWORD>(ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT));
  EXPECT_EQ(GetConsoleOutputCP(), page);
  SetConsoleMode(screen, start_mode);
  SetConsoleOutputCP(start_page);
}

// Text such as a board's name reaches a console as its characters, ═ too, which neither
// the ANSI code page (1252) nor the console's (850) has, among text of the ANSI code page.
TEST_F(WindowsConsoleScreen, TextReachesTheConsoleAsItsCharactersWhateverTheCodePagesLack) {
  const HANDLE screen = screen_;
  SetStdHandle(STD_ERROR_HANDLE, screen);
  const UINT start_page = GetConsoleOutputCP();
  SetConsoleOutputCP(850);
  auto platform = MakeSystemPlatform(0, nullptr);
  ASSERT_TRUE(platform->IsTerminal(ConsoleStream::Error));
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(screen, &info);
  const SHORT row = static_cast<SHORT>(info.dwCursorPosition.Y + 1);
  SetConsoleCursorPosition(screen, COORD{0, row});
  EXPECT_EQ(platform->WriteConsoleText(ConsoleStream::Error, "Caf\xC3\xA9 \xE2\x95\x90 \xE2\x94\x80 \xCE\xA9"), 0);
  EXPECT_EQ(ScreenRow(screen, row, 10), L"Caf\u00E9 \u2550 \u2500 \u03A9");
  if (GetACP() == 1252) {
    EXPECT_EQ(platform->WriteConsole(ConsoleStream::Error, " Ausg\xE4nge"), 0);
    EXPECT_EQ(ScreenRow(screen, row, 19), L"Caf\u00E9 \u2550 \u2500 \u03A9 Ausg\u00E4nge");
  }
  platform.reset();
  SetConsoleOutputCP(start_page);
}

}  // namespace
}  // namespace tarnwick
