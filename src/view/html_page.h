#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "view/screen_codes.h"
#include "view/screen_grid.h"

namespace tarnwick {

/// The page is written in order as its parts become known, so that it is never held
/// whole: AppendPageHead, then for each screen kScreenStart, each of its rows as
/// AppendHtmlRow and kScreenEnd, then kPageEnd. The page is self-contained (no script,
/// nothing loaded from elsewhere) and shows each screen in turn on black, in the 16 PC
/// colours.

/// Text as the content of an element: "&", "<" and ">" escaped, nothing else changed.
void AppendHtmlText(std::string& out, std::string_view text);

/// The page up to its body, under `title`: a name that is not valid UTF-8 is shown with
/// U+FFFD for each byte that is not, and a control character as "?".
void AppendPageHead(std::string& out, std::string_view title);

inline constexpr std::string_view kScreenStart = "<pre>\n";
/// One line of a screen: runs of one colour in a <span> whose classes name the PC colours.
void AppendHtmlRow(std::string& out, std::span<const ScreenCell> cells);
inline constexpr std::string_view kScreenEnd = "</pre>\n";
inline constexpr std::string_view kPageEnd = "</body>\n</html>\n";

/// The most bytes the page of a screen may take for each byte of its file, beyond
/// kMostScreenBytes. The largest is an AVATAR repeat: 3 bytes draw 255 cells of "&amp;".
inline constexpr std::size_t kMostPageBytesPerInputByte = 512;
/// The most bytes of a screen's own markup.
inline constexpr std::size_t kMostScreenBytes = 64;
/// The most bytes of the page's head beyond its title and of its end.
inline constexpr std::size_t kMostPageFrameBytes = 4 * 1024;
/// The most bytes the title may take for each byte of the names in it.
inline constexpr std::size_t kMostTitleBytesPerByte = 5;

/// The <pre> element of a whole screen written in `dialect`.
std::string HtmlScreenOf(std::string_view bytes, Dialect dialect);

}  // namespace tarnwick
