#include "platform/platform.h"
#include "run/run.h"

int main(int argc, char** argv) {
  const std::unique_ptr<tarnwick::Platform> platform = tarnwick::MakeSystemPlatform(argc, argv);
  return tarnwick::Main(*platform);
}
