#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace tarnwick {

/// Gives `file`, which is to take the place of `old`, what it keeps of it: the group (and
/// the owner, where the program may give files away), the permission bits without the
/// setuid, setgid and sticky bits, and the access control list. Only a regular file hands
/// on anything: with no old file, or a link or other entry, `file` gets
/// `new_permissions` less the creation mask. Returns the error, with `*failed` set to
/// the operation that failed ("getfacl" when the old file's ACL could not be read,
/// "chown", "chmod" or "setfacl"), or 0.
int HandOnAttributes(Process& platform, WritableFile& file, const std::optional<EntryAttributes>& old,
                     std::uint32_t new_permissions, std::string_view* failed);

}  // namespace tarnwick
