#include <string>
#include <vector>

#include "platform/platform.h"
#include "view/shown_name.h"
#include "view/view_run.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  const int unspelt = tarnwick::ProgramArguments(argc, argv, &arguments);
  const std::unique_ptr<tarnwick::Platform> platform = tarnwick::MakeSystemPlatform(argc, argv);
  // Never a look-alike of the name given: another file than the one named.
  if (unspelt != 0) {
    platform->WriteConsole(tarnwick::ConsoleStream::Error, "tarnwick-view: " + tarnwick::ShownName(arguments.back()) +
                                                               ": " + platform->ErrorText(unspelt) + "\n");
    return 2;
  }
  return tarnwick::ViewMain(*platform, arguments);
}
