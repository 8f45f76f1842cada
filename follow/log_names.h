#pragma once
// Which log files a receiver's settings point at, named as the receiver
// names them: the one FILESTR, or with SWITCHHRS and a 0000 field a
// sequence of numbered files. Existence is asked through
// files/file_lookup.h, so tests answer it from a fake.

#include <string>
#include <vector>

// The numbers a template's field can take: four digits.
constexpr int kLogNumbers = 10000;

// The names one template gives. Numbered when switching is on and the
// template has a 0000 field; otherwise the template is the one name, digits
// and all.
class LogSequence {
 public:
  LogSequence(const std::string& file_template, int switch_hours);

  bool Numbered() const { return numbered_; }
  // The name of number n (0 to kLogNumbers - 1); the one name when not
  // numbered.
  std::string Name(int n) const;
  // The number of a name of this sequence, or -1 for any other name.
  int NumberOf(const std::string& name) const;

 private:
  bool numbered_ = false;
  std::string single_;
  std::string prefix_;
  std::string suffix_;
};

// The files the receiver writes under this template and switching setting,
// that exist now (names as written in the template, not yet native paths).
// folder, when not empty, is tried for a relative template whose files are
// not found as named: the INI file's folder, for a program run from
// elsewhere than where the receiver ran.
std::vector<std::string> ExistingLogNames(const std::string& file_template, int switch_hours,
                                          const std::string& folder);

// The template as it is to be used: the template itself, or beside the INI
// file (folder) when the template is relative and no file of it is found
// as named but one is found there.
std::string LogTemplateFor(const std::string& file_template, int switch_hours,
                           const std::string& folder);

// The folder part of a path, with its separator ("" for a bare name).
std::string FolderOf(const std::string& path);
