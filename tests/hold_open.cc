// Another Windows program on the machine: `hold_open [--share-delete | --lock |
// --attributes] FILE` opens FILE for reading, prints "held" and a line end, and keeps it
// open until its standard input ends. By default it shares reading only (no writing, no
// delete, so no rename over it), as a BBS node that shows a bulletin to its caller; with
// --share-delete it shares everything, as a virus scanner, the search indexer or a sync
// client does; with --lock it also takes the lock of a run on it, as a run waiting in its
// pass; with --attributes it asks for no data at all, only to read the attributes, as a
// file manager showing the file's details does. Run under Wine by wine_end_to_end_test.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool share_delete = argc == 3 && std::strcmp(argv[1], "--share-delete") == 0;
  const bool lock = argc == 3 && std::strcmp(argv[1], "--lock") == 0;
  const bool attributes = argc == 3 && std::strcmp(argv[1], "--attributes") == 0;
  if (argc != 2 && !share_delete && !lock && !attributes) {
    std::fputs("usage: hold_open [--share-delete | --lock | --attributes] FILE\n", stderr);
    return 2;
  }
  const char* name = argv[argc - 1];
  const DWORD share = share_delete || lock ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ;
  const DWORD access = attributes ? FILE_READ_ATTRIBUTES | SYNCHRONIZE : GENERIC_READ;
  const HANDLE file = CreateFileA(name, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open %s: error %lu\n", name, GetLastError());
    return 1;
  }
  OVERLAPPED whole{};
  if (lock && !LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
    std::fprintf(stderr, "cannot lock %s: error %lu\n", name, GetLastError());
    return 1;
  }
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  while (std::fgetc(stdin) != EOF) {
  }
  CloseHandle(file);
  return 0;
}
