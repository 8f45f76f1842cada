#pragma once
// The page's name beside the logs it is made from; which logs an INI file
// names is the follower library's (follow/log_names.h).

#include <string>

#include "follow/log_names.h"

// The page's default name: the extension of path (when it has one)
// replaced by .html, else .html added.
std::string PageNameFor(const std::string& path);
