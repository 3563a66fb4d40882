#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tarnwick {

/// The full name under which `name` is found in `directory` (which ends with its
/// separator): the exact name when such an entry exists, otherwise the first entry in
/// byte order that matches it with ASCII letters compared case-insensitively (files
/// copied from a DOS system carry upper-case names), otherwise the exact name.
std::string LocateEntry(Platform& platform, const std::string& directory, std::string_view name);

/// The same in an open directory: the name under which `name` is found there.
std::string LocateName(DirectoryHandle& directory, std::string_view name);

/// Whether two names are equal with ASCII letters compared case-insensitively.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace tarnwick
