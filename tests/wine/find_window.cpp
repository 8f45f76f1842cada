// find_window: whether a top-level window of a given class exists, for the
// Wine tests that must not end the session before the program's session
// watch has made its window.
//
//   find_window CLASS    exit status 0 when such a window exists, 3 when
//                        none does, 2 for a wrong command line

#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  return FindWindowA(argv[1], nullptr) != nullptr ? 0 : 3;
}
