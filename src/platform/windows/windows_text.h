#pragma once

// Text as the Windows program meets it: names and messages are bytes in the system's
// ANSI code page; the system's W functions take UTF-16. Included only by the Windows
// platform's own files and tests.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// These name members of Platform, not the system's A and W variants.
#undef ReplaceFile
#undef WriteConsole

#include <string>
#include <string_view>

#include "base/utf8.h"

namespace tarnwick {

/// The error of the call that just failed; never 0, even when the call left none.
int LastError();

/// The bytes of `code_page` as UTF-16; false for bytes that are no character there.
bool Widen(std::string_view bytes, std::wstring* wide, UINT code_page = CP_ACP);

/// UTF-16 in the ANSI code page's bytes; false when a character has no bytes there. Such
/// a character stands as "?", which no file name may hold, never as a look-alike.
bool Narrow(std::wstring_view wide, std::string* bytes);

/// The character that `bytes` start with in the ANSI code page, by the system's own
/// tables: its length and the code point it stands for; length 0 for bytes that are no
/// character there. Allocates nothing (the CodePageDecoder of the system's NameEncoding).
Utf8Character AnsiCharacter(std::string_view bytes);

/// Whether `bytes` are UTF-8 throughout and hold at least one character beyond ASCII:
/// what a line saved by today's editors looks like, and bytes of an ANSI code page
/// seldom do.
bool IsUtf8BeyondAscii(std::string_view bytes);

/// The name the W functions take for `path`, at any length: its full name behind the
/// \\?\ prefix that lifts the limit of 260 characters.
int SystemName(const std::string& path, std::wstring* name);

/// Turns bytes of a code page, handed over in pieces, into UTF-16: a character whose
/// bytes are split between two pieces is kept back until its last byte comes. A byte
/// that is no character comes out as the replacement character.
class ConsoleTextDecoder {
 public:
  explicit ConsoleTextDecoder(UINT code_page = CP_ACP);

  /// The text of `bytes` that is complete so far.
  std::wstring Decode(std::string_view bytes);

 private:
  // How many bytes at the end of `bytes` begin a character that is not complete yet.
  std::size_t IncompleteTail(std::string_view bytes) const;

  UINT code_page_;
  std::string pending_;
};

}  // namespace tarnwick
