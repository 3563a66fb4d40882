// Another Windows program that renames a file, as a sysop's `ren` or Explorer does:
// `rename_file FROM TO` prints "renamed" or "refused" and the system's error number, and
// a line end. Run under Wine by wine_end_to_end_test.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: rename_file FROM TO\n", stderr);
    return 2;
  }
  if (MoveFileExA(argv[1], argv[2], 0)) {
    std::fputs("renamed\n", stdout);
    return 0;
  }
  std::printf("refused %lu\n", GetLastError());
  return 1;
}
