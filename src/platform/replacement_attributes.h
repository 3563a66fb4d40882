#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace tarnwick {

/// The step of handing on an old file's attributes that failed.
enum class HandOnStep { Ownership, Permissions, AccessControl };

/// Gives `file`, which is to take the place of `old`, what it keeps of it: the group (and
/// the owner, where the program may give files away), the permission bits without the
/// setuid, setgid and sticky bits, and the access control list. Only a regular file hands
/// on anything: with no old file, or a link or other entry, `file` gets
/// `new_permissions` less the creation mask. Returns the error, with `*failed` set, or 0.
int HandOnAttributes(Platform& platform, WritableFile& file, const std::optional<EntryAttributes>& old,
                     std::uint32_t new_permissions, HandOnStep* failed);

}  // namespace tarnwick
