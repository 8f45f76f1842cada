#pragma once
// Which log files an INI file's settings point at: the one FILESTR, or with
// SWITCHHRS and a 0000 field every numbered file that exists, in number
// order, as the receiver names them. Existence is asked through
// files/file_lookup.h, so tests answer it from a fake.

#include <string>
#include <vector>

// The files the receiver writes under this template and switching setting,
// that exist now (names as written in the template, not yet native paths).
// folder, when not empty, is tried for a relative template whose files are
// not found as named: the INI file's folder, for a chart made from
// elsewhere than where the receiver ran.
std::vector<std::string> ExistingLogNames(const std::string& file_template, int switch_hours,
                                          const std::string& folder);

// The folder part of a path, with its separator ("" for a bare name).
std::string FolderOf(const std::string& path);

// The page's default name: the extension of path (when it has one)
// replaced by .html, else .html added.
std::string PageNameFor(const std::string& path);
