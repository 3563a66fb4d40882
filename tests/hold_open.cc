// Another Windows program on the machine, as a BBS node that shows a bulletin to its
// caller: `hold_open FILE` opens FILE for reading, sharing it for reading only (no
// writing, no delete, so no rename over it), prints "held" and a line end, and keeps it
// open until its standard input ends. Run under Wine by wine_end_to_end_test.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: hold_open FILE\n", stderr);
    return 2;
  }
  const HANDLE file =
      CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open %s: error %lu\n", argv[1], GetLastError());
    return 1;
  }
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  while (std::fgetc(stdin) != EOF) {
  }
  CloseHandle(file);
  return 0;
}
