#pragma once

// A directory held open by the Windows program for a run: every entry is named relative
// to the handle, never by a full name built again, so a junction retargeted or a parent
// renamed while the run works changes nothing it writes.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/system_platform.h"
#include "platform/windows/windows_text.h"
// After the system's main header, which it needs.
#include <winternl.h>

namespace tarnwick {

/// Which file a handle has open: the volume and the file's number on it.
struct FileIdentity {
  std::uint64_t volume = 0;
  unsigned char number[16] = {};
  bool operator==(const FileIdentity&) const = default;
};

/// The identity of the file `file` has open, asked of the handle alone (Wine's
/// whole-information call also asks for the path, which a renamed parent no longer
/// has); false when the system does not say.
bool IdentityOf(HANDLE file, FileIdentity* identity);

/// The system's call that sets a file's information by handle (NtSetInformationFile),
/// or a test's in its place.
using SetInformationCall = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);

/// The information classes of a rename by handle: the plain one, and the extended one
/// whose flags ask for POSIX semantics.
inline constexpr ULONG kFileRenameInformation = 10;
inline constexpr ULONG kFileRenameInformationEx = 65;
/// The information class that gives a file a further name.
inline constexpr ULONG kFileLinkInformation = 11;

/// Gives the file open as `source` the further name `name` in `directory`, replacing
/// nothing. Returns the error.
int LinkOpenFile(HANDLE source, HANDLE directory, std::wstring_view name, SetInformationCall call);

/// Renames the file open as `source` to the entry `name` of `directory`, replacing what
/// is there: where the volume offers POSIX semantics (`posix`), by the extended class
/// with those flags, so that a reader holding the old file keeps it; a volume that
/// refuses that class (invalid parameter, not supported, invalid function, not
/// implemented) gets the plain rename, as does every other. Returns the error.
int RenameOpenFile(HANDLE source, HANDLE directory, std::wstring_view name, bool posix, SetInformationCall call);

/// Opens the directory of system name `system_name` for a run in it.
int OpenWindowsDirectory(const std::wstring& system_name, std::unique_ptr<DirectoryPrimitives>* directory);

/// Opens the directory of system name `system_name` to read files in it, asking for no
/// right on the directory itself.
int OpenWindowsDirectoryToRead(const std::wstring& system_name, std::unique_ptr<DirectoryPrimitives>* directory);

/// The access control list a new lock file is created with, as text in the system's
/// own notation: full access for `user` (the run's account), Administrators and SYSTEM,
/// none for anyone else and nothing taken from the directory.
std::wstring LockFileSecurityText(std::wstring_view user);

/// The account the process runs as, in the notation of LockFileSecurityText; empty when
/// the system does not say.
std::wstring ProcessUser();

/// Removes the live temporaries, for the console control handler: no allocation, no lock
/// but the one the caller holds.
void RemoveLiveTemporaries();

}  // namespace tarnwick
