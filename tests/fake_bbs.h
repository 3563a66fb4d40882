// A BBS home at /bbs on the fake platform, for the tests of a run's settings and of a
// whole run.

#pragma once

#include <optional>
#include <string>

#include "fake_platform.h"

namespace tarnwick {

inline const std::string kFakeBbsConfig = "My Board\r\n/bbs/txt\r\n";

// LORA names /bbs; `config`, when given, is its tarnwick.cfg.
inline FakePlatform FakeBbs(const std::optional<std::string>& config = kFakeBbsConfig) {
  FakePlatform platform;
  platform.environment["LORA"] = "/bbs";
  if (config) platform.AddFile("/bbs/tarnwick.cfg", *config);
  return platform;
}

// The BBS with its configuration naming /bbs/txt, which exists, and an empty call log.
inline FakePlatform CompleteFakeBbs() {
  FakePlatform platform = FakeBbs();
  platform.AddFile("/bbs/lastcall.bbs", "");
  platform.AddDirectory("/bbs/txt/");
  return platform;
}

}  // namespace tarnwick
