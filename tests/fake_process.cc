#include "fake_process.h"

#include <utility>

namespace tarnwick {

bool FakeProcess::SharingAvailable() {
  Record(Asked::Sharing, "");
  return sharing;
}

std::string FakeProcess::FirstArgument() {
  Record(Asked::Argument, "");
  return first_argument;
}

std::optional<std::string> FakeProcess::Environment(const std::string& name) {
  Record(Asked::Environment, name);
  const auto found = environment.find(name);
  if (found == environment.end()) return std::nullopt;
  return found->second;
}

Status FakeProcess::CheckOwnershipKept(const EntryAttributes& attributes) {
  return !as_root && groups_not_kept.count(attributes.group) != 0 ? EPERM : 0;
}

Status FakeProcess::BecomeOwnerOf(DirectoryHandle& home) {
  became_owner_of = home.Path();
  calls_before_becoming_owner = CallsSoFar();
  if (become_owner_error != 0) return Status(become_owner_error).At(become_owner_failed);
  // Whose the home is, as a system asks it of the directory held.
  const Expected<DirectoryOwnership> looked = home.Ownership();
  if (looked.Failed()) return looked.Failure().At("stat");
  if (!as_root) return 0;
  const auto owner = directory_owners.find(home.Path());
  if (owner == directory_owners.end() || owner->second == "root") {
    // Writable by a group other than root's, or by everyone: no user's run to become.
    return looked->OthersMayWrite() ? Status(kCauseRootsOpenToOthers) : Status();
  }
  // Its groups, its group, then the user, as a system is asked them.
  static constexpr std::pair<IdentityStep, std::string_view> kSteps[] = {
      {IdentityStep::SetGroups, "setgroups"}, {IdentityStep::SetGid, "setgid"}, {IdentityStep::SetUid, "setuid"}};
  for (const auto& [step, name] : kSteps) {
    if (const int failure = IdentityFailure(step, home.Path())) return Status(failure).At(name);
  }
  user_name = owner->second;
  as_root = false;
  return 0;
}

std::string FakeProcess::ErrorText(int number) {
  static const std::map<int, std::string_view> kTexts = {
      {1, "Operation not permitted"}, {2, "No such file or directory"}, {5, "Input/output error"},
      {12, "Cannot allocate memory"}, {13, "Permission denied"},       {20, "Not a directory"},
      {21, "Is a directory"},         {22, "Invalid argument"},        {24, "Too many open files"},
      {27, "File too large"},         {28, "No space left on device"}, {30, "Read-only file system"},
      {36, "File name too long"},     {40, "Too many levels of symbolic links"},
      {100, "Network is down"},       {122, "Disk quota exceeded"},
  };
  const auto found = kTexts.find(number);
  return found != kTexts.end() ? std::string(found->second) : "Unknown error " + std::to_string(number);
}

}  // namespace tarnwick
