/*
 * Writes out gathered bytes until a write fails, emptying the buffer either way.
 */
#include "view/view_output.h"

namespace tarnwick {

int ViewOutput::Flush() {
  if (error_ == 0 && !buffer_.empty()) error_ = write_(buffer_);
  buffer_.clear();
  return error_;
}

}  // namespace tarnwick
