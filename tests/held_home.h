// The BBS home held open as a run holds it, for tests and benchmarks that read what is
// in it without a whole run.

#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace tarnwick {

/// The directory `lora_dir` opened to read in, as the run opens the BBS home; a test
/// whose home cannot be opened is wrong, and stops at once.
inline std::unique_ptr<DirectoryHandle> HeldHome(Platform& platform, const std::string& lora_dir) {
  std::unique_ptr<DirectoryHandle> home;
  if (const int error = platform.OpenDirectoryToRead(lora_dir, &home)) {
    std::fprintf(stderr, "the home %s cannot be opened: error %d\n", lora_dir.c_str(), error);
    std::abort();
  }
  return home;
}

}  // namespace tarnwick
