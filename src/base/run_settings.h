#pragma once

#include <string>

#include "base/short_text.h"

namespace tarnwick {

/// What a run needs to know, gathered once at start-up. The directories end with the
/// platform's separator and are kept whole: a cut name would name another file.
struct RunSettings {
  std::string LoraDir;    // BBS home directory, from LORA
  ShortText BbsName;      // line 1 of tarnwick.cfg
  std::string OutputDir;  // line 2 of tarnwick.cfg: where the bulletins go
  std::string ConfigFile; // the tarnwick.cfg read, for messages
};

}  // namespace tarnwick
