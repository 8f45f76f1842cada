// A small driver of the serial layer for the end-to-end tests: reads one
// command a line from standard input and answers one line on standard output.
//
//   open N PORTSTRING   -> open <error>
//   atend N       -> atend <answer> <current error number>
//   get N         -> get <error> <count read> <byte value or -1>
//   put N TEXT    -> put <error>
//   close N       -> close <error>
//   quit

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "console/error.h"
#include "files/file_table.h"
#include "files/serial.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream in(line);
    std::string command;
    int number = 0;
    in >> command >> number;
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    if (command == "open") {
      std::printf("open %d\n", static_cast<int>(OpenSerialFile(number, rest)));
    } else if (command == "atend") {
      const int answer = FileAtEnd(number);
      std::printf("atend %d %d\n", answer, static_cast<int>(ErrorNumber()));
    } else if (command == "get") {
      char c = 0;
      size_t got = 0;
      const int32_t error = FileGet(number, &c, 1, &got);
      std::printf("get %d %u %d\n", static_cast<int>(error), static_cast<unsigned>(got),
                  got == 1 ? static_cast<unsigned char>(c) : -1);
    } else if (command == "put") {
      std::printf("put %d\n", static_cast<int>(FilePut(number, rest.data(), rest.size())));
    } else if (command == "close") {
      std::printf("close %d\n", static_cast<int>(FileClose(number)));
    } else if (command == "quit") {
      break;
    } else {
      std::printf("unknown\n");
    }
    std::fflush(stdout);
  }
  CloseAllFiles();
  return 0;
}
