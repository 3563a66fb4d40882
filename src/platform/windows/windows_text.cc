#include "platform/windows/windows_text.h"

#include <climits>

namespace tarnwick {
namespace {

bool StartsWith(std::wstring_view text, std::wstring_view start) { return text.substr(0, start.size()) == start; }

// How many bytes the UTF-8 character that starts with `lead` has; 0 for a byte that
// starts none.
std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

int LastError() {
  const DWORD error = ::GetLastError();
  return error != ERROR_SUCCESS ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

bool Widen(std::string_view bytes, std::wstring* wide, UINT code_page) {
  wide->clear();
  if (bytes.empty()) return true;
  if (bytes.size() > INT_MAX) return false;
  const int size = static_cast<int>(bytes.size());
  const int n = ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (n <= 0) return false;
  wide->resize(static_cast<std::size_t>(n));
  return ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, wide->data(), n) == n;
}

bool Narrow(std::wstring_view wide, std::string* bytes) {
  bytes->clear();
  if (wide.empty()) return true;
  if (wide.size() > INT_MAX / 4) return false;
  const int size = static_cast<int>(wide.size());
  // UTF-8 as the ANSI code page takes neither the flag nor the question.
  const bool utf8 = ::GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL defaulted = FALSE;
  BOOL* asked = utf8 ? nullptr : &defaulted;
  const char* unheld = utf8 ? nullptr : "?";
  const int n = ::WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, unheld, asked);
  if (n <= 0) return false;
  bytes->resize(static_cast<std::size_t>(n));
  if (::WideCharToMultiByte(CP_ACP, flags, wide.data(), size, bytes->data(), n, unheld, asked) != n) {
    bytes->assign(wide.size(), '?');
    return false;
  }
  return !defaulted;
}

Utf8Character AnsiCharacter(std::string_view bytes) {
  if (bytes.empty()) return {};
  static const UINT code_page = ::GetACP();
  if (code_page == CP_UTF8) return DecodeUtf8(bytes);
  const auto byte = static_cast<unsigned char>(bytes.front());
  const std::size_t length = ::IsDBCSLeadByteEx(code_page, byte) ? 2 : 1;
  if (bytes.size() < length) return {};
  wchar_t wide[2] = {};
  const int n = ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(length), wide, 2);
  if (n == 1 && (wide[0] < 0xD800 || wide[0] > 0xDFFF)) return {length, static_cast<char32_t>(wide[0])};
  if (n == 2 && wide[0] >= 0xD800 && wide[0] <= 0xDBFF && wide[1] >= 0xDC00 && wide[1] <= 0xDFFF) {
    return {length, 0x10000 + ((static_cast<char32_t>(wide[0]) - 0xD800) << 10) + (static_cast<char32_t>(wide[1]) - 0xDC00)};
  }
  return {};
}

bool IsUtf8BeyondAscii(std::string_view bytes) {
  bool beyond = false;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const std::size_t length = Utf8Length(lead);
    if (length == 0 || at + length > bytes.size()) return false;
    if (length > 1) {
      beyond = true;
      const auto second = static_cast<unsigned char>(bytes[at + 1]);
      // No overlong form, no surrogate, nothing past U+10FFFF.
      if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
          (lead == 0xF4 && second > 0x8F)) {
        return false;
      }
      for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(bytes[at + i]) & 0xC0) != 0x80) return false;
      }
    }
    at += length;
  }
  return beyond;
}

// Completed as the system completes a name it is given (from the current directory, dots
// and spaces at the ends of parts dropped). A name that already has the prefix, or names
// a device (\\.\), goes as it is.
int SystemName(const std::string& path, std::wstring* name) {
  std::wstring wide;
  if (!Widen(path, &wide)) return ERROR_NO_UNICODE_TRANSLATION;
  if (StartsWith(wide, L"\\\\?\\") || StartsWith(wide, L"\\\\.\\")) {
    *name = std::move(wide);
    return 0;
  }
  std::wstring full(wide.size() + MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return LastError();
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n);  // n counts the terminating NUL when the buffer was too small
  }
  if (StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\")) {
    *name = std::move(full);
  } else if (StartsWith(full, L"\\\\")) {
    *name = L"\\\\?\\UNC\\" + full.substr(2);
  } else {
    *name = L"\\\\?\\" + full;
  }
  return 0;
}

ConsoleTextDecoder::ConsoleTextDecoder(UINT code_page)
    : code_page_(code_page == CP_ACP ? ::GetACP() : code_page) {}

std::size_t ConsoleTextDecoder::IncompleteTail(std::string_view bytes) const {
  if (code_page_ == CP_UTF8) {
    // The last lead byte among the last three, when its character needs more.
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
      const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
      if ((byte & 0xC0) == 0x80) continue;
      const std::size_t length = Utf8Length(byte);
      return length > back ? back : 0;
    }
    return 0;
  }
  // A double-byte code page: characters are found from the start, as the system finds them.
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (::IsDBCSLeadByteEx(code_page_, static_cast<BYTE>(bytes[at]))) {
      if (at + 1 == bytes.size()) return 1;
      at += 2;
    } else {
      ++at;
    }
  }
  return 0;
}

std::wstring ConsoleTextDecoder::Decode(std::string_view bytes) {
  pending_.append(bytes);
  const std::size_t whole = pending_.size() - IncompleteTail(pending_);
  std::wstring text;
  if (whole > 0 && whole <= INT_MAX) {
    const int size = static_cast<int>(whole);
    const int n = ::MultiByteToWideChar(code_page_, 0, pending_.data(), size, nullptr, 0);
    if (n > 0) {
      text.resize(static_cast<std::size_t>(n));
      ::MultiByteToWideChar(code_page_, 0, pending_.data(), size, text.data(), n);
    }
  }
  pending_.erase(0, whole);
  return text;
}

}  // namespace tarnwick
