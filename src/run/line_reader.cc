#include "run/line_reader.h"

namespace tarnwick {

LineReader::Piece LineReader::Next(std::string_view& block) {
  if (text_ended_) {
    block = {};
    return {{}, Then::kTextEnd};
  }
  // A CR LF split between two blocks is one line end all the same.
  if (after_cr_ && !block.empty()) {
    after_cr_ = false;
    if (block.front() == '\n') block.remove_prefix(1);
  }
  const std::size_t stop = block.find_first_of("\r\n\x1a");
  if (stop == std::string_view::npos) {
    const Piece piece{block, Then::kMore};
    block = {};
    return piece;
  }
  const char ending = block[stop];
  const Piece piece{block.substr(0, stop), ending == '\x1a' ? Then::kTextEnd : Then::kLineEnd};
  block.remove_prefix(stop + 1);
  after_cr_ = ending == '\r';
  text_ended_ = ending == '\x1a';
  return piece;
}

}  // namespace tarnwick
