#include "platform/windows/windows_directory.h"

#include <aclapi.h>
#include <sddl.h>
#include <winternl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/kept_name.h"
#include "platform/live_temporaries.h"
#include "platform/temporary_name.h"

namespace tarnwick {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The system's information class of a removal by handle, and the flags of a rename.
constexpr ULONG kFileDispositionInformation = 13;

// The header's enumeration of classes ends before the newer ones: the system's call is
// taken with the class as the number it is.
const SetInformationCall g_set_information = reinterpret_cast<SetInformationCall>(
    reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtSetInformationFile")));

NTSTATUS SetInformation(HANDLE file, void* information, std::size_t size, ULONG information_class) {
  IO_STATUS_BLOCK io{};
  return g_set_information(file, &io, information, static_cast<ULONG>(size), information_class);
}
constexpr ULONG kRenameReplaceIfExists = 0x1;
constexpr ULONG kRenamePosixSemantics = 0x2;
// Reported by a file system that can replace a file another program holds open
// (NTFS from Windows 10 1709 on).
constexpr DWORD kSupportsPosixUnlinkRename = 0x400;

// FILE_RENAME_INFORMATION, whose first member is a flag byte for the plain rename and
// flags for the extended one.
struct RenameRequest {
  ULONG flags;
  HANDLE root;
  ULONG name_bytes;
  WCHAR name[1];
};

// A request that names an entry of `directory`, aligned as the system reads it; its flags
// are the caller's to set.
class NamingRequest {
 public:
  NamingRequest(HANDLE directory, std::wstring_view name)
      : buffer_((offsetof(RenameRequest, name) + name.size() * sizeof(wchar_t)) / sizeof(std::uint64_t) + 1) {
    RenameRequest* request = Get();
    request->root = directory;
    request->name_bytes = static_cast<ULONG>(name.size() * sizeof(wchar_t));
    std::wmemcpy(request->name, name.data(), name.size());
  }
  RenameRequest* Get() { return reinterpret_cast<RenameRequest*>(buffer_.data()); }
  ULONG Size() const { return static_cast<ULONG>(buffer_.size() * sizeof(std::uint64_t)); }

 private:
  std::vector<std::uint64_t> buffer_;
};

int ErrorOf(NTSTATUS status) {
  const ULONG error = ::RtlNtStatusToDosError(status);
  return error != ERROR_SUCCESS ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

int Closed(HANDLE* handle) {
  if (*handle == INVALID_HANDLE_VALUE) return 0;
  const BOOL closed = ::CloseHandle(*handle);
  *handle = INVALID_HANDLE_VALUE;
  return closed ? 0 : LastError();
}

// One handle, closed when this goes.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  ~OwnedHandle() { Closed(&handle_); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE* Out() { return &handle_; }
  HANDLE Get() const { return handle_; }
  HANDLE Release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

struct Opening {
  ACCESS_MASK access;
  ULONG share;
  ULONG disposition;  // FILE_OPEN or FILE_CREATE
  // The entry itself is opened, a link in its place never followed.
  ULONG options = FILE_OPEN_REPARSE_POINT;
  ULONG attributes = FILE_ATTRIBUTE_NORMAL;
  PSECURITY_DESCRIPTOR security = nullptr;
  // A named pipe reached through a link (\\.\pipe\...) connects, but its server cannot
  // act as this program's user.
  bool anonymous = false;
};

// Opens the entry `name` (`size` UTF-16 units) of the directory `directory`.
NTSTATUS OpenEntryStatus(HANDLE directory, const wchar_t* name, std::size_t size, const Opening& how, HANDLE* file) {
  UNICODE_STRING object_name;
  object_name.Buffer = const_cast<wchar_t*>(name);
  object_name.Length = object_name.MaximumLength = static_cast<USHORT>(size * sizeof(wchar_t));
  OBJECT_ATTRIBUTES object;
  // Letters of either case name the same entry, as the system's other calls take them.
  InitializeObjectAttributes(&object, &object_name, OBJ_CASE_INSENSITIVE, directory, how.security);
  SECURITY_QUALITY_OF_SERVICE quality{sizeof quality, SecurityAnonymous, SECURITY_STATIC_TRACKING, FALSE};
  if (how.anonymous) object.SecurityQualityOfService = &quality;
  IO_STATUS_BLOCK io{};
  return ::NtCreateFile(file, how.access | SYNCHRONIZE, &object, &io, nullptr, how.attributes, how.share,
                        how.disposition, how.options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
}

int OpenEntry(HANDLE directory, const std::wstring& name, const Opening& how, OwnedHandle* file) {
  // A longer name could not be said to the system in one count of bytes.
  if (name.size() > 32767) return ERROR_FILENAME_EXCED_RANGE;
  const NTSTATUS status = OpenEntryStatus(directory, name.data(), name.size(), how, file->Out());
  return status >= 0 ? 0 : ErrorOf(status);
}

// The entry's attributes through an open handle; false when they cannot be read.
bool AttributesOf(HANDLE file, DWORD* attributes) {
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) return false;
  *attributes = basic.FileAttributes;
  return true;
}

// Gives the file of `file` the attributes `attributes`, changing nothing else.
int SetAttributes(HANDLE file, DWORD attributes) {
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
  return ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) ? 0 : LastError();
}

// A device (CON, NUL, a pipe) would block or never end: only files on a disk are used.
bool IsFileOnDisk(HANDLE handle) {
  DWORD attributes = 0;
  return ::GetFileType(handle) == FILE_TYPE_DISK && AttributesOf(handle, &attributes) &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// A security descriptor made from text, freed when this goes; empty when the text is
// not understood.
class SecurityDescriptor {
 public:
  explicit SecurityDescriptor(const std::wstring& text) {
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor_,
                                                                nullptr)) {
      descriptor_ = nullptr;
    }
  }
  ~SecurityDescriptor() {
    if (descriptor_ != nullptr) ::LocalFree(descriptor_);
  }
  SecurityDescriptor(const SecurityDescriptor&) = delete;
  SecurityDescriptor& operator=(const SecurityDescriptor&) = delete;
  PSECURITY_DESCRIPTOR Get() const { return descriptor_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

std::wstring SidText(PSID sid) {
  wchar_t* text = nullptr;
  if (sid == nullptr || !::ConvertSidToStringSidW(sid, &text)) return {};
  std::wstring result(text);
  ::LocalFree(text);
  return result;
}

class WindowsReadableFile final : public ReadableFile {
 public:
  ~WindowsReadableFile() override { Closed(&handle_); }

  void Adopt(HANDLE handle) { handle_ = handle; }

  Status Read(char* buffer, std::size_t size, std::size_t* got) override {
    const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD read = 0;
    if (!::ReadFile(handle_, buffer, wanted, &read, nullptr)) {
      if (::GetLastError() != ERROR_HANDLE_EOF) return LastError();
      read = 0;
    }
    *got = read;
    return 0;
  }
  Status Rewind() override {
    LARGE_INTEGER start{};
    return ::SetFilePointerEx(handle_, start, nullptr, FILE_BEGIN) ? 0 : LastError();
  }
  Status Size(std::uint64_t* size) override {
    LARGE_INTEGER bytes{};
    if (!::GetFileSizeEx(handle_, &bytes)) return LastError();
    *size = static_cast<std::uint64_t>(bytes.QuadPart);
    return 0;
  }
  Status Seek(std::uint64_t offset) override {
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return ERROR_NEGATIVE_SEEK;
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) ? 0 : LastError();
  }
  Status Close() override { return Closed(&handle_); }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

class WindowsWritableFile final : public WritableFile {
 public:
  explicit WindowsWritableFile(std::string name) : name_(std::move(name)) {}
  ~WindowsWritableFile() override { Closed(&handle_); }

  void Adopt(HANDLE handle) { handle_ = handle; }

  const std::string& Name() const override { return name_; }

  Status Write(const char* bytes, std::size_t size) override {
    while (size > 0) {
      const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
      DWORD written = 0;
      if (!::WriteFile(handle_, bytes, chunk, &written, nullptr)) return LastError();
      if (written == 0) return ERROR_DISK_FULL;
      bytes += written;
      size -= written;
    }
    return 0;
  }
  // The system writes back lazily on its own; there is no call that only starts it.
  void StartWriteBack() override {}
  // A new file takes the security the directory gives its new files, as the old
  // bulletin did; a read-only old bulletin makes its replacement fail with access
  // denied.
  Status SetPermissions(std::uint32_t) override { return 0; }
  Status SetOwnership(const EntryAttributes&) override { return 0; }
  Status SetAccessControl(const EntryAttributes&) override { return 0; }
  Status Sync() override { return ::FlushFileBuffers(handle_) ? 0 : LastError(); }
  Status Close() override { return Closed(&handle_); }

 private:
  std::string name_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Why an open entry is no lock file of this program, which is an empty regular file on
// a disk of one name: 0 when it is one.
int NotALockFile(HANDLE file) {
  FILE_STANDARD_INFO standard{};
  if (!IsFileOnDisk(file) ||
      !::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) || standard.Directory) {
    return kLockFileNotRegular;
  }
  if (standard.NumberOfLinks != 1) return kLockFileLinked;
  return standard.EndOfFile.QuadPart == 0 ? 0 : kLockFileNotEmpty;
}

class WindowsLockFile final : public LockFile {
 public:
  WindowsLockFile(HANDLE handle, HANDLE directory, std::wstring name, bool writable)
      : handle_(handle), directory_(directory), name_(std::move(name)), writable_(writable) {}
  // Closing the handle releases the lock; so does the end of the process.
  ~WindowsLockFile() override { Closed(&handle_); }

  LockAttempt TryLock(int* error) override {
    OVERLAPPED whole{};
    if (::LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
      return LockAttempt::Held;
    }
    const DWORD failure = ::GetLastError();
    if (failure == ERROR_LOCK_VIOLATION || failure == ERROR_IO_PENDING) return LockAttempt::Busy;
    if (failure == ERROR_NOT_SUPPORTED || failure == ERROR_INVALID_FUNCTION) return LockAttempt::NotOffered;
    *error = failure != ERROR_SUCCESS ? static_cast<int>(failure) : ERROR_GEN_FAILURE;
    return LockAttempt::Failed;
  }
  // The handle shares no deletion, so nobody renames or removes the file while it is
  // open; but a program that had it open for deletion before may have done so before
  // this run opened it.
  bool StillNamed() override {
    OwnedHandle named;
    FileIdentity held;
    FileIdentity found;
    return OpenEntry(directory_, name_, {FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN}, &named) == 0 &&
           IdentityOf(handle_, &held) && IdentityOf(named.Get(), &found) && held == found;
  }
  // The list a new lock file gets, naming the file's owner: who made it keeps it, and
  // a run of another account that may change it takes nothing from the first. A lock
  // file the sysop made read-only is left as it is, its list too (Wine would make a new
  // list writable modes).
  void Tighten() override {
    if (!writable_) return;
    const HANDLE changing = ::ReOpenFile(handle_, READ_CONTROL | WRITE_DAC, kShareAll, FILE_FLAG_OPEN_REPARSE_POINT);
    if (changing == INVALID_HANDLE_VALUE) return;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR held = nullptr;
    if (::GetSecurityInfo(changing, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &held) == ERROR_SUCCESS) {
      const std::wstring owner_text = SidText(owner);
      const SecurityDescriptor wanted(LockFileSecurityText(owner_text));
      BOOL present = FALSE;
      BOOL defaulted = FALSE;
      PACL list = nullptr;
      if (!owner_text.empty() && wanted.Get() != nullptr &&
          ::GetSecurityDescriptorDacl(wanted.Get(), &present, &list, &defaulted) && present) {
        ::SetSecurityInfo(changing, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                          nullptr, nullptr, list, nullptr);
      }
    }
    if (held != nullptr) ::LocalFree(held);
    ::CloseHandle(changing);
  }

 private:
  HANDLE handle_;
  HANDLE directory_;  // the directory's, which outlives the lock
  std::wstring name_;
  bool writable_;
};

class WindowsDirectory final : public DirectoryPrimitives {
 public:
  WindowsDirectory() = default;
  void Adopt(HANDLE handle) {
    handle_ = handle;
    DWORD flags = 0;
    posix_rename_ = ::GetVolumeInformationByHandleW(handle_, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
                    (flags & kSupportsPosixUnlinkRename) != 0;
  }
  ~WindowsDirectory() override { Closed(&handle_); }

  // The console control handler removes a live temporary relative to this handle.
  std::intptr_t Native() const override { return reinterpret_cast<std::intptr_t>(handle_); }

  // A directory here has no owner or mode of the POSIX kind; nothing asks for them.
  Expected<DirectoryOwnership> Ownership() override { return Status(ERROR_NOT_SUPPORTED); }
  // A link to a file is followed, as on every system: tarnwick.cfg and the call log may
  // be links, and are only read. Every sharing mode, so that the BBS can go on writing,
  // renaming and deleting the log.
  Status OpenReadable(const std::string& name, std::unique_ptr<ReadableFile>* file) override {
    std::wstring entry;
    if (const int error = EntryName(name, &entry)) return error;
    // The entry of no name is the directory itself.
    if (name == ".") entry.clear();
    auto made = std::make_unique<WindowsReadableFile>();
    Opening how{GENERIC_READ, kShareAll, FILE_OPEN, FILE_NON_DIRECTORY_FILE};
    how.anonymous = true;
    OwnedHandle handle;
    if (const int error = OpenEntry(handle_, entry, how, &handle)) return error;
    DWORD attributes = 0;
    if (::GetFileType(handle.Get()) != FILE_TYPE_DISK || !AttributesOf(handle.Get(), &attributes) ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return ERROR_INVALID_FUNCTION;
    }
    made->Adopt(handle.Release());
    *file = std::move(made);
    return 0;
  }
  std::optional<EntryIdentity> Identify(const std::string& name, bool follow_link) override {
    std::wstring entry;
    if (EntryName(name, &entry) != 0) return std::nullopt;
    // The entry of no name is the directory itself.
    if (name == ".") entry.clear();
    Opening how{FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN};
    if (follow_link) how.options = 0;
    how.anonymous = true;
    OwnedHandle file;
    FileIdentity identity;
    if (OpenEntry(handle_, entry, how, &file) != 0 || !IdentityOf(file.Get(), &identity)) return std::nullopt;
    EntryIdentity found{identity.volume, {}};
    std::memcpy(found.number, identity.number, sizeof found.number);
    return found;
  }
  bool Exists(const std::string& name) override {
    std::wstring entry;
    OwnedHandle file;
    if (EntryName(name, &entry) != 0) return false;
    const int error = OpenEntry(handle_, entry, {FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN}, &file);
    // A file whose access list lets this user not even look at it is there all the same.
    return error == 0 || error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
  }
  std::vector<std::string> Names() override {
    std::vector<std::string> names;
    // FILE_FULL_DIR_INFO entries, aligned as the system writes them.
    std::vector<std::uint64_t> buffer(8192);
    const DWORD size = static_cast<DWORD>(buffer.size() * sizeof buffer[0]);
    std::string name;
    // Read through a handle of its own to the same directory (the entry of no name):
    // Wine reads a handle's names once and never again.
    OwnedHandle listed;
    Opening how{FILE_LIST_DIRECTORY, kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE};
    if (OpenEntry(handle_, std::wstring(), how, &listed) != 0) return names;
    for (FILE_INFO_BY_HANDLE_CLASS part = FileFullDirectoryRestartInfo;
         ::GetFileInformationByHandleEx(listed.Get(), part, buffer.data(), size); part = FileFullDirectoryInfo) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
      for (std::size_t at = 0;;) {
        const auto* found = reinterpret_cast<const FILE_FULL_DIR_INFO*>(bytes + at);
        const std::wstring_view wide(found->FileName, found->FileNameLength / sizeof(wchar_t));
        // A name with a character the code page lacks could not be asked for again.
        if (Narrow(wide, &name) && name != "." && name != "..") names.push_back(name);
        if (found->NextEntryOffset == 0) break;
        at += found->NextEntryOffset;
      }
    }
    return names;
  }
  std::optional<EntryAttributes> Inspect(const std::string& name) override {
    std::wstring entry;
    OwnedHandle file;
    DWORD attributes = 0;
    if (EntryName(name, &entry) != 0 || OpenEntry(handle_, entry, {FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN}, &file) != 0 ||
        !AttributesOf(file.Get(), &attributes)) {
      return std::nullopt;
    }
    const bool regular = IsFileOnDisk(file.Get());
    const std::uint32_t permissions = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    return EntryAttributes{regular, permissions, 0, 0, {}};
  }
  // Windows refuses to put a file in place of a directory, a read-only file and what is
  // no file on a disk. The rename needs the file for deletion: a plain rename only while
  // nobody else has it open, a rename of POSIX semantics while every other program
  // opened it sharing deletion. The check asks for the same, so that the list's first
  // bulletin is not replaced when its last cannot be.
  Status ReplaceError(const std::string& name) override {
    std::wstring entry;
    if (const int error = EntryName(name, &entry)) return error;
    {
      OwnedHandle file;
      const int error = OpenEntry(handle_, entry, {FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN}, &file);
      if (error == ERROR_FILE_NOT_FOUND) return 0;
      if (error != 0) return error;
      DWORD attributes = 0;
      if (!AttributesOf(file.Get(), &attributes)) return LastError();
      if (::GetFileType(file.Get()) != FILE_TYPE_DISK ||
          (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return ERROR_ACCESS_DENIED;
      }
    }
    OwnedHandle file;
    const int error = OpenEntry(handle_, entry, {DELETE, posix_rename_ ? kShareAll : 0, FILE_OPEN}, &file);
    if (error == ERROR_FILE_NOT_FOUND) return 0;
    // What the rename itself gives for a file held open.
    return error == ERROR_SHARING_VIOLATION ? ERROR_ACCESS_DENIED : error;
  }
  // FILE_CREATE also refuses a link in the name's place. Delete sharing lets the control
  // handler remove the file while it is open. Hidden by its attribute, not only by its
  // dot, so that Explorer does not show it either.
  Status CreateExclusive(const std::string& name, LiveTemporary* slot, std::unique_ptr<WritableFile>* file) override {
    std::wstring entry;
    if (const int error = EntryName(name, &entry)) return error;
    OwnedHandle handle;
    Opening how{GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_CREATE};
    how.options |= FILE_NON_DIRECTORY_FILE;
    how.attributes = FILE_ATTRIBUTE_HIDDEN;
    // Everything that may run out of memory happens before the file exists.
    auto made = std::make_unique<WindowsWritableFile>(name);
    if (const int error = OpenEntry(handle_, entry, how, &handle)) return error;
    PublishTemporary(slot, Native());
    made->Adopt(handle.Release());
    *file = std::move(made);
    return 0;
  }
  Status Rename(const std::string& from, const std::string& to) override {
    std::wstring source_name;
    std::wstring target_name;
    if (const int error = EntryName(from, &source_name)) return error;
    if (const int error = EntryName(to, &target_name)) return error;
    OwnedHandle source;
    Opening how{DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll, FILE_OPEN};
    how.options |= FILE_NON_DIRECTORY_FILE;
    if (const int error = OpenEntry(handle_, source_name, how, &source)) return error;
    // Windows refuses to replace a read-only file; say so the same way wherever it runs.
    {
      OwnedHandle target;
      DWORD attributes = 0;
      if (OpenEntry(handle_, target_name, {FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN}, &target) == 0 &&
          AttributesOf(target.Get(), &attributes) && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return ERROR_ACCESS_DENIED;
      }
    }
    // The temporary was hidden; the bulletin it becomes is not.
    DWORD attributes = 0;
    if (AttributesOf(source.Get(), &attributes) && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0) {
      if (const int error = SetAttributes(source.Get(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN))) {
        return error;
      }
    }
    return RenameOpenFile(source.Get(), handle_, target_name, posix_rename_, g_set_information);
  }
  // FAT and a share that keeps no second names say invalid function or not supported.
  Status Link(const std::string& existing, const std::string& name, bool* kept) override {
    *kept = false;
    std::wstring existing_name;
    std::wstring link_name;
    if (const int error = EntryName(existing, &existing_name)) return error;
    if (const int error = EntryName(name, &link_name)) return error;
    OwnedHandle file;
    int error = OpenEntry(handle_, existing_name, {FILE_WRITE_ATTRIBUTES, kShareAll, FILE_OPEN}, &file);
    if (error == ERROR_FILE_NOT_FOUND) return 0;
    if (error == 0) error = LinkOpenFile(file.Get(), handle_, link_name, g_set_information);
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED) return 0;
    *kept = error == 0;
    return error;
  }
  // Wine removes a file by the path its directory had when it was opened, and says yes
  // and removes nothing once a parent was renamed (Windows refuses that rename while the
  // directory is held). A file still there under its name after the handle that removed
  // it closed is then said to stay; otherwise it goes with the last handle another
  // program holds, as on Windows.
  Status Remove(const std::string& name) override {
    std::wstring entry;
    if (const int error = EntryName(name, &entry)) return error;
    FileIdentity removed;
    bool identified = false;
    {
      OwnedHandle file;
      Opening how{DELETE, kShareAll, FILE_OPEN};
      how.options |= FILE_NON_DIRECTORY_FILE;
      if (const int error = OpenEntry(handle_, entry, how, &file)) return error;
      identified = IdentityOf(file.Get(), &removed);
      BOOLEAN remove = TRUE;
      const NTSTATUS status = SetInformation(file.Get(), &remove, sizeof remove, kFileDispositionInformation);
      if (status < 0) return ErrorOf(status);
    }
    OwnedHandle left;
    FileIdentity found;
    if (!identified || OpenEntry(handle_, entry, {FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN}, &left) != 0 ||
        !IdentityOf(left.Get(), &found) || !(found == removed) || !PathLost()) {
      return 0;
    }
    // The data of a temporary, or of an old bulletin's last name, goes all the same
    // through the handle, so that its space comes back; the next run sweeps the empty file.
    if (HasTemporaryForm(name)) EmptyLastName(entry, removed);
    // What the calls by handle that need the path say then.
    return ERROR_INVALID_HANDLE;
  }
  // A rename is recorded in the file system's journal as it is made; a directory cannot
  // be flushed on its own.
  Status Sync() override { return 0; }
  Status OpenLockFile(const std::string& name, std::unique_ptr<LockFile>* file) override {
    return OpenLock(name, false, file);
  }
  Status CreateLockFile(const std::string& name, std::unique_ptr<LockFile>* file) override {
    return OpenLock(name, true, file);
  }
  // The right to add a file, asked of the directory's security descriptor by opening
  // the directory itself for it; nothing is made.
  Status WriteAccess() override {
    OwnedHandle directory;
    return OpenEntry(handle_, std::wstring(), {FILE_ADD_FILE, kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE}, &directory);
  }

 private:
  // A name with a colon would reach a stream of another file ("C:page.html" is the
  // stream page.html of the file C).
  static int EntryName(const std::string& name, std::wstring* entry) {
    if (name.find(':') != std::string::npos) return ERROR_INVALID_NAME;
    if (!Widen(name, entry)) return ERROR_NO_UNICODE_TRANSLATION;
    // Named relative to the handle, the system would make a file of such a name, which
    // no other program could open or remove by it.
    return UnkeptNameCause(*entry);
  }

  // Whether the path the directory was opened by leads to it no more (Wine lets a parent
  // of a held directory be renamed); false when that cannot be told.
  bool PathLost() const {
    FileIdentity held;
    constexpr DWORD kDosPath = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    const DWORD size = ::GetFinalPathNameByHandleW(handle_, nullptr, 0, kDosPath);
    if (!IdentityOf(handle_, &held) || size == 0) return false;
    std::wstring path(size, L'\0');
    const DWORD written = ::GetFinalPathNameByHandleW(handle_, path.data(), size, kDosPath);
    if (written == 0 || written >= size) return false;
    path.resize(written);
    OwnedHandle named;
    *named.Out() = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (named.Get() == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    FileIdentity found;
    return IdentityOf(named.Get(), &found) && !(found == held);
  }

  // Truncates the file `entry` names when it is still the file `identity` and this is
  // its only name: a second name of a bulletin keeps the bulletin's data.
  void EmptyLastName(const std::wstring& entry, const FileIdentity& identity) {
    OwnedHandle file;
    Opening how{FILE_WRITE_DATA | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN};
    how.options |= FILE_NON_DIRECTORY_FILE;
    FileIdentity found;
    FILE_STANDARD_INFO standard{};
    if (OpenEntry(handle_, entry, how, &file) != 0 || !IdentityOf(file.Get(), &found) || !(found == identity) ||
        !::GetFileInformationByHandleEx(file.Get(), FileStandardInfo, &standard, sizeof standard) ||
        standard.NumberOfLinks != 1) {
      return;
    }
    FILE_END_OF_FILE_INFO empty{};
    ::SetFileInformationByHandle(file.Get(), FileEndOfFileInfo, &empty, sizeof empty);
  }

  // Opened for writing: the access list of a new lock file lets no one but those who
  // may write the directory open it at all. A lock file the sysop made read-only is
  // opened for reading and left as it is: locking needs no more. Shared for reading and
  // writing but not deletion, so that while a run holds the lock its file keeps its
  // name and no later run makes another one beside it.
  int OpenLock(const std::string& name, bool create, std::unique_ptr<LockFile>* file) {
    std::wstring entry;
    if (const int error = EntryName(name, &entry)) return error;
    ACCESS_MASK access = GENERIC_READ | GENERIC_WRITE;
    if (!create) {
      // Looked at first, so that what is not this program's is not even opened for its
      // data (a device may act on an open).
      OwnedHandle looked;
      DWORD attributes = 0;
      if (const int error = OpenEntry(handle_, entry, {FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN}, &looked)) {
        return error;
      }
      if (const int refusal = NotALockFile(looked.Get())) return refusal;
      if (AttributesOf(looked.Get(), &attributes) && (attributes & FILE_ATTRIBUTE_READONLY) != 0) access = GENERIC_READ;
    }
    const SecurityDescriptor security(LockFileSecurityText(ProcessUser()));
    Opening how{access, FILE_SHARE_READ | FILE_SHARE_WRITE, create ? ULONG{FILE_CREATE} : ULONG{FILE_OPEN}};
    how.options |= FILE_NON_DIRECTORY_FILE;
    how.attributes = FILE_ATTRIBUTE_HIDDEN;
    if (create) how.security = security.Get();
    OwnedHandle handle;
    if (const int error = OpenEntry(handle_, entry, how, &handle)) return error;
    // The same checks on what was opened, which may have been put there meanwhile.
    if (const int refusal = NotALockFile(handle.Get())) return refusal;
    *file = std::make_unique<WindowsLockFile>(handle.Release(), handle_, entry, access != GENERIC_READ);
    return 0;
  }

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool posix_rename_ = false;
};

// Room for the longest name a temporary has, in UTF-16.
wchar_t g_ending_name[sizeof LiveTemporary::name];

}  // namespace

int LinkOpenFile(HANDLE source, HANDLE directory, std::wstring_view name, SetInformationCall call) {
  // FILE_LINK_INFORMATION has the plain rename's shape: nothing is replaced.
  NamingRequest request(directory, name);
  request.Get()->flags = FALSE;
  IO_STATUS_BLOCK io{};
  const NTSTATUS status = call(source, &io, request.Get(), request.Size(), kFileLinkInformation);
  return status >= 0 ? 0 : ErrorOf(status);
}

int RenameOpenFile(HANDLE source, HANDLE directory, std::wstring_view name, bool posix, SetInformationCall call) {
  NamingRequest naming(directory, name);
  RenameRequest* request = naming.Get();
  const ULONG size = naming.Size();
  IO_STATUS_BLOCK io{};
  if (posix) {
    // An open reader keeps the old file; the name is the new one's at once.
    request->flags = kRenameReplaceIfExists | kRenamePosixSemantics;
    const NTSTATUS status = call(source, &io, request, size, kFileRenameInformationEx);
    if (status >= 0) return 0;
    const int error = ErrorOf(status);
    // A volume that does not know the extended class (a network share, FAT) refuses
    // it as such: it gets the plain rename.
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION &&
        error != ERROR_CALL_NOT_IMPLEMENTED) {
      return error;
    }
  }
  request->flags = TRUE;  // ReplaceIfExists, the first byte of the plain request
  const NTSTATUS status = call(source, &io, request, size, kFileRenameInformation);
  return status >= 0 ? 0 : ErrorOf(status);
}

bool IdentityOf(HANDLE file, FileIdentity* identity) {
  FILE_ID_INFO id{};
  if (!::GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id)) return false;
  identity->volume = id.VolumeSerialNumber;
  std::memcpy(identity->number, &id.FileId, sizeof identity->number);
  return true;
}

std::wstring LockFileSecurityText(std::wstring_view user) {
  std::wstring text = L"D:P";
  if (!user.empty()) text += L"(A;;FA;;;" + std::wstring(user) + L")";
  return text + L"(A;;FA;;;BA)(A;;FA;;;SY)";
}

std::wstring ProcessUser() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  std::vector<std::uint64_t> buffer(64);
  DWORD size = 0;
  std::wstring user;
  if (::GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size() * 8), &size)) {
    user = SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
  }
  ::CloseHandle(token);
  return user;
}

int OpenWindowsDirectory(const std::wstring& system_name, std::unique_ptr<DirectoryPrimitives>* directory) {
  // Held without delete sharing for the whole run, so that the directory cannot be
  // renamed or removed while it is used.
  auto made = std::make_unique<WindowsDirectory>();
  const HANDLE handle = ::CreateFileW(system_name.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  made->Adopt(handle);
  *directory = std::move(made);
  return 0;
}

int OpenWindowsDirectoryToRead(const std::wstring& system_name, std::unique_ptr<DirectoryPrimitives>* directory) {
  // No right on the directory itself, every sharing mode: as reading its files by their
  // full names would, this neither needs more nor holds the directory against a rename.
  auto made = std::make_unique<WindowsDirectory>();
  const HANDLE handle = ::CreateFileW(system_name.c_str(), SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // A file opened by its full name in a directory that is not there is a path not found.
    const int error = LastError();
    return error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error;
  }
  made->Adopt(handle);
  *directory = std::move(made);
  return 0;
}

void RemoveLiveTemporaries() {
  // Each file is still open for writing; it goes when the process closes its handle.
  for (const LiveTemporary& slot : TemporarySlots()) {
    if (!slot.live) continue;
    const int n = ::MultiByteToWideChar(CP_ACP, 0, slot.name, -1, g_ending_name,
                                        static_cast<int>(sizeof g_ending_name / sizeof g_ending_name[0]));
    if (n <= 1) continue;
    HANDLE file = INVALID_HANDLE_VALUE;
    const Opening how{DELETE, kShareAll, FILE_OPEN,
                      FILE_OPEN_REPARSE_POINT | FILE_NON_DIRECTORY_FILE | FILE_DELETE_ON_CLOSE};
    if (OpenEntryStatus(reinterpret_cast<HANDLE>(slot.directory), g_ending_name, static_cast<std::size_t>(n - 1), how,
                        &file) >= 0) {
      ::CloseHandle(file);
    }
  }
}

}  // namespace tarnwick
