// The page's default name.

#include "chart/log_names.h"

std::string PageNameFor(const std::string& path) {
  size_t dot = path.rfind('.');
  size_t folder = path.find_last_of("/\\");
  // A leading dot is no extension: ".ini" becomes ".ini.html". A folder's dot is ignored:
  // "logs.d/lab" becomes "logs.d/lab.html".
  bool has_extension = dot != std::string::npos && dot > 0 &&
                       (folder == std::string::npos || dot > folder + 1);
  return (has_extension ? path.substr(0, dot) : path) + ".html";
}
