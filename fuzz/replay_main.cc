// Runs the fuzz target once over each file named on the command line, so that the seed
// inputs run as an ordinary test where no fuzzing engine is at hand.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\r\n", argv[i]);
      return 1;
    }
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), {});
    // Named first, so that a seed that traps is known.
    std::fprintf(stderr, "%s\n", argv[i]);
    LLVMFuzzerTestOneInput(data.data(), data.size());
  }
  std::printf("%d passed, 0 failed\n", argc - 1);
  return 0;
}
