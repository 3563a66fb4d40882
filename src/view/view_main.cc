/*
 * Gathers the arguments and the system platform for ViewMain, whose result is the exit status; an
 * argument error ends the run first.
 */
#include <string>
#include <vector>

#include "platform/platform.h"
#include "base/shown_name.h"
#include "view/view_run.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  const int unspelt = tarnwick::ProgramArguments(argc, argv, &arguments);
  // Made before `unspelt` is tested, since reporting that error needs the platform too.
  const std::unique_ptr<tarnwick::Platform> platform = tarnwick::MakeSystemPlatform(argc, argv);
  // Never a look-alike of the name given: another file than the one named.
  if (unspelt != 0) {
    const std::string shown = tarnwick::ShownName(arguments.back(), platform->SystemNameEncoding());
    platform->WriteConsole(tarnwick::ConsoleStream::Error,
                           "tarnwick-view: " + shown + ": " + platform->ErrorText(unspelt) + "\n")
        .Ignore();
    // The status ViewMain also gives for a wrong command line; failed files give 1.
    return 2;
  }
  return tarnwick::ViewMain(*platform, arguments);
}
