#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/entry_name.h"
#include "platform/platform.h"

namespace tarnwick {

/// An in-memory process for tests: its argument, environment and identity, and the
/// rules and words of a system (Linux's, whatever the host) that a test may change.
class FakeProcess : public virtual Process {
 public:
  // The process a test sets up.
  bool sharing = true;
  std::string first_argument;
  std::map<std::string, std::string> environment;
  /// Whether the run may give files away to another owner.
  bool as_root = false;
  /// The user the run runs as, by name, and the users that directories belong to: run as
  /// root, BecomeOwnerOf of one of those makes the run that user's. One not listed is
  /// root's, and BecomeOwnerOf refuses it (kCauseRootsOpenToOthers) when its Ownership
  /// lets a group other than root's, or everyone, write it.
  std::string user_name = "root";
  std::map<std::string, std::string> directory_owners;
  /// The groups the run's user is not in, which it cannot give a file unless as root.
  std::set<std::uint32_t> groups_not_kept;
  /// The error BecomeOwnerOf fails with before it looks at the directory (0: none), and
  /// the step it names then.
  int become_owner_error = 0;
  std::string_view become_owner_failed = "setuid";
  /// The directory BecomeOwnerOf was asked about, and how many calls came before it
  /// (recorded apart from the calls, so that it is no call of the run's file work).
  std::optional<std::string> became_owner_of;
  std::size_t calls_before_becoming_owner = 0;
  /// The umask of the run.
  std::uint32_t creation_mask = 022;
  /// The separator of directory names, and the bytes that begin a character of two
  /// bytes in the character set of names (none: single bytes, as on POSIX).
  char separator = '/';
  LeadBytes lead_bytes;
  /// How names are written, for showing them.
  NameEncoding name_encoding = NameEncoding::Utf8();

  bool SharingAvailable() override;
  std::string FirstArgument() override;
  std::optional<std::string> Environment(const std::string& name) override;
  Status BecomeOwnerOf(DirectoryHandle& home) override;
  Status CheckOwnershipKept(const EntryAttributes& attributes) override;
  std::string UserName() override { return user_name; }
  /// The words of the GNU C library for the numbers of Linux, whatever the host, so that
  /// a test expects the same bytes on every system it is built for.
  std::string ErrorText(int number) override;
  bool MeansMissing(int number) override { return number == ENOENT; }
  bool MeansNotARegularFile(int number) override { return number == EINVAL; }
  bool MeansNoPermission(int number) override { return number == EACCES || number == EPERM; }
  std::uint32_t CreationMask() override { return creation_mask; }
  char DirectorySeparator() override { return separator; }
  bool EndsWithSeparator(std::string_view text) override {
    return EndsWithSeparatorCharacter(text, separator, lead_bytes);
  }
  NameEncoding SystemNameEncoding() override { return name_encoding; }
  std::string NameFromConfiguration(std::string_view line) override { return std::string(line); }

 protected:
  /// What a run asked of the process, for a fake that records the calls of a run.
  enum class Asked { Sharing, Argument, Environment };
  virtual void Record(Asked, const std::string&) {}
  /// The steps of becoming another user, each of which a system may refuse.
  enum class IdentityStep { SetGroups, SetGid, SetUid };
  /// The error a step taken for the directory `path` fails with, 0 when it succeeds: none
  /// fails here, a fake that fails calls of a run decides.
  virtual int IdentityFailure(IdentityStep, const std::string&) { return 0; }
  /// How many calls were recorded so far.
  virtual std::size_t CallsSoFar() const { return 0; }
};

}  // namespace tarnwick
