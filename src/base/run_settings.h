#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/short_text.h"

namespace tarnwick {

/// Which calls of its list a bulletin shows: those whose name is none of `hidden`
/// (compared with ASCII letters in any case), and of them the newest `newest`, or every
/// one when `newest` is 0.
struct ListedCalls {
  std::size_t newest = 0;
  std::vector<std::string> hidden;  // whole names, in code page 437
};

/// Where tarnwick.cfg set what it sets, for --check: its line numbers, and the lines
/// that look like a setting but name none.
struct SettingLines {
  int calls = 0;  // 0: no calls line
  std::vector<int> hide;
  struct Unknown {
    int line;
    std::string name;  // as written
  };
  std::vector<Unknown> unknown;
};

/// What a run needs to know, gathered once at start-up. The directories end with the
/// platform's separator and are kept whole: a cut name would name another file.
struct RunSettings {
  std::string LoraDir;    // BBS home directory, from LORA
  ShortText BbsName;      // line 1 of tarnwick.cfg
  std::size_t BbsNameReplaced = 0;  // its characters that stand for one code page 437 lacks
  std::string OutputDir;  // line 2 of tarnwick.cfg: where the bulletins go
  std::string ConfigFile; // the tarnwick.cfg read, for messages
  ListedCalls Listed;     // lines after line 2 of tarnwick.cfg
  SettingLines Lines;
};

}  // namespace tarnwick
