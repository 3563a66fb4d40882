// Compiled by dropped_result.cmake with the project's own options: a result of a call
// to the operating system that is dropped unread must stop the build, whether it is a
// Status or a value that may be one.
#include "base/status.h"

tarnwick::Status CallTheSystem();
tarnwick::Expected<int> AskTheSystem();

bool Handled() {
#if defined(DROP_THE_RESULT)
  CallTheSystem();
  return true;
#elif defined(DROP_THE_VALUE)
  AskTheSystem();
  return true;
#else
  return !CallTheSystem().Failed() && !AskTheSystem().Failed();
#endif
}
