#include "platform/kept_name.h"

#include <gtest/gtest.h>

#include <string>

#include "base/own_cause.h"

namespace tarnwick {
namespace {

struct KeptNameCase {
  std::wstring name;
  int cause;
};

const KeptNameCase kKeptNameCases[] = {
    {L"lasthum.ans", 0},
    {L"page.html", 0},
    {L"NUL", kCauseNulName},
    {L"nul", kCauseNulName},
    {L"NUL.html", kCauseNulName},
    {L"nul .txt", kCauseNulName},
    {L"NUL.tar.gz", kCauseNulName},
    {L"CON", kCauseDeviceName},
    {L"Prn.html", kCauseDeviceName},
    {L"aux", kCauseDeviceName},
    {L"COM1", kCauseDeviceName},
    {L"com9.log", kCauseDeviceName},
    {L"COM0", kCauseDeviceName},
    {L"LPT1.html", kCauseDeviceName},
    {L"lpt\u00B9", kCauseDeviceName},
    {L"COM\u00B3.txt", kCauseDeviceName},
    {L"CONIN$", kCauseDeviceName},
    {L"conout$.txt", kCauseDeviceName},
    {L"p.html.", kCauseNameEndsInDotOrSpace},
    {L"p.html ", kCauseNameEndsInDotOrSpace},
    {L"NUL.", kCauseNameEndsInDotOrSpace},
    // Names that only look like a device's.
    {L"NULL", 0},
    {L"nul_page.html", 0},
    {L"COM10", 0},
    {L"COM", 0},
    {L"LPT", 0},
    {L"CONSOLE.html", 0},
    {L"xCON", 0},
    {L".NUL-abcd1234.tmp", 0},
    {L"COM\u00B4", 0},
};

TEST(KeptName, NamesWindowsCannotKeepAreFound) {
  for (const KeptNameCase& c : kKeptNameCases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    EXPECT_EQ(UnkeptNameCause(c.name), c.cause);
  }
}

}  // namespace
}  // namespace tarnwick
