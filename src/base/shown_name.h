#pragma once

#include <string>
#include <string_view>

#include "base/utf8.h"

namespace tarnwick {

/// The character at the start of some bytes of a code page: its length in bytes and the
/// code point it stands for (length 0: the bytes there are no character). Allocates
/// nothing.
using CodePageDecoder = Utf8Character (*)(std::string_view bytes);

/// How a system writes the names of files: in UTF-8 (POSIX), or in a code page of
/// single or double bytes (the ANSI code page of Windows), where every byte but a
/// control byte is part of a character.
struct NameEncoding {
  enum class Form { Utf8, CodePage };
  Form form = Form::Utf8;
  /// In a code page, what finds the characters of its names (the system's own tables,
  /// from its platform); nullptr: only its control bytes are known.
  CodePageDecoder decoder = nullptr;

  static constexpr NameEncoding Utf8() { return {}; }
  static constexpr NameEncoding CodePage(CodePageDecoder characters = nullptr) { return {Form::CodePage, characters}; }
};

/// A name as given (a file's path, an option), fit for a line on a terminal: every byte
/// that is not part of a printable character is shown as \xHH, so that no name can move
/// the cursor, retitle or query the terminal, or pass for another. In UTF-8 that is
/// every byte outside a valid, printable character, and the backslash, which spells
/// these escapes; in a code page, the control bytes (00h-1Fh, 7Fh), the backslash being
/// the separator of its names there. Printable text is left as it is. In a code page
/// whose characters are known (its decoder), whether a character is printable is
/// decided on the one it stands for, as in UTF-8: a byte that is a C1 control or no
/// character there is escaped too.
std::string ShownName(std::string_view name, NameEncoding encoding);

}  // namespace tarnwick
