#include "platform/kept_name.h"

#include "base/own_cause.h"

namespace tarnwick {
namespace {

wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool SameLetters(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// A digit of a port's number: 0 to 9, or the superscripts one, two and three.
bool PortDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || c == L'\u00B9' || c == L'\u00B2' || c == L'\u00B3'; }

}  // namespace

int UnkeptNameCause(std::wstring_view name) {
  if (!name.empty() && (name.back() == L'.' || name.back() == L' ')) return kCauseNameEndsInDotOrSpace;
  // The system reads a device's name up to the first dot, spaces before it dropped.
  std::wstring_view base = name.substr(0, name.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.remove_suffix(1);
  if (SameLetters(base, L"NUL")) return kCauseNulName;
  for (const std::wstring_view device : {L"CON", L"PRN", L"AUX", L"CONIN$", L"CONOUT$"}) {
    if (SameLetters(base, device)) return kCauseDeviceName;
  }
  if (base.size() == 4 && PortDigit(base[3]) &&
      (SameLetters(base.substr(0, 3), L"COM") || SameLetters(base.substr(0, 3), L"LPT"))) {
    return kCauseDeviceName;
  }
  return 0;
}

}  // namespace tarnwick
