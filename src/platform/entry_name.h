#pragma once

#include <bitset>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tarnwick {

/// The name under which `name` is found in an open directory: the exact name when such
/// an entry exists, otherwise the first entry in byte order that matches it with ASCII
/// letters compared case-insensitively (files copied from a DOS system carry upper-case
/// names), otherwise the exact name.
std::string LocateName(DirectoryHandle& directory, std::string_view name);

/// Whether two names are equal with ASCII letters compared case-insensitively.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

/// The bytes that begin a character of two bytes in a character set; none in a
/// single-byte one.
using LeadBytes = std::bitset<256>;

/// Whether `text` ends with `separator` as a character of its own. In a double-byte
/// character set (code pages 932, 936, 950) the second byte of a character may have the
/// separator's value, and is then no separator. Characters are found from the start of
/// the text, as the system finds them.
bool EndsWithSeparatorCharacter(std::string_view text, char separator, const LeadBytes& lead_bytes);

/// Whether `text` holds one of `separators` as a character of its own, found as
/// EndsWithSeparatorCharacter finds characters.
bool HoldsSeparatorCharacter(std::string_view text, std::string_view separators, const LeadBytes& lead_bytes);

/// The longest start of `text` of at most `most` bytes that ends between two characters:
/// never inside a character of two bytes, nor, in a set without them, of UTF-8 (in a
/// single-byte set, which has no such characters, the start is at worst a little
/// shorter).
std::string_view CharactersWithin(std::string_view text, std::size_t most, const LeadBytes& lead_bytes);

}  // namespace tarnwick
