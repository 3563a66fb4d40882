#include <string>
#include <vector>

#include "platform/platform.h"
#include "view/view_run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = tarnwick::ProgramArguments(argc, argv);
  const std::unique_ptr<tarnwick::Platform> platform = tarnwick::MakeSystemPlatform(argc, argv);
  return tarnwick::ViewMain(*platform, arguments);
}
