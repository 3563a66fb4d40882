// Compiled by dropped_result.cmake with the project's own options: a result of a call
// to the operating system that is dropped unread must stop the build.
#include "base/status.h"

tarnwick::Status CallTheSystem();

bool Handled() {
#ifdef DROP_THE_RESULT
  CallTheSystem();
  return true;
#else
  return !CallTheSystem().Failed();
#endif
}
