// Runs the whole program over an in-memory BBS made from the input: a flags byte, the
// number of the operation to fail (0: none), a two-byte length, that many bytes of
// tarnwick.cfg, then the call log. After every run
// no temporary file may be left, and a successful run must leave all six bulletins.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fake_platform.h"
#include "run/run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tarnwick::FakePlatform;
  constexpr std::size_t kHeader = 4;
  if (size < kHeader) return 0;
  const std::uint8_t flags = data[0];
  const std::size_t config_size = std::min<std::size_t>(static_cast<std::size_t>(data[2] | (data[3] << 8)), size - kHeader);
  const char* bytes = reinterpret_cast<const char*>(data) + kHeader;

  FakePlatform platform;
  platform.sharing = (flags & 0x01) == 0;
  platform.error_is_terminal = (flags & 0x02) != 0;
  if ((flags & 0x04) != 0) platform.first_argument = "/?";
  if ((flags & 0x08) == 0) platform.environment["LORA"] = "/bbs";
  if ((flags & 0x10) != 0) platform.max_read = 7;
  platform.fail_at = data[1];
  platform.AddFile("/bbs/tarnwick.cfg", std::string(bytes, config_size));
  platform.AddFile("/bbs/lastcall.bbs", std::string(bytes + config_size, size - kHeader - config_size));
  // Line 2 usually names this directory; any other text names one that does not exist.
  platform.AddDirectory("/out/");

  const int status = tarnwick::Main(platform);

  for (const auto& [path, file] : platform.files) {
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".tmp") == 0) __builtin_trap();
  }
  if (status == 0 && platform.sharing && platform.first_argument.empty()) {
    int bulletins = 0;
    for (const auto& [path, file] : platform.files) {
      const std::string name = path.substr(path.rfind('/') + 1);
      bulletins += name.size() == 11 && (name.rfind("lastnod.", 0) == 0 || name.rfind("lasthum.", 0) == 0);
    }
    if (bulletins != 6) __builtin_trap();
  }
  return 0;
}
