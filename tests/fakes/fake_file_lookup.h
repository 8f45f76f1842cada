/*
 * Installs itself on construction and logs each question in order, whether or not the name is
 * known.
 */
#pragma once
// An existence test answered from a set of names.

#include <set>
#include <vector>
#include <string>

#include "files/file_lookup.h"

class FakeFileLookup : public FileLookup {
 public:
  FakeFileLookup() { SetFileLookup(this); }
  ~FakeFileLookup() override {
    // A lookup installed later stays in place.
    if (CurrentFileLookup() == this) SetFileLookup(nullptr);
  }
  bool IsOrdinaryFile(const std::string& name) override {
    asked.push_back(name);
    return names.count(name) != 0;
  }
  std::set<std::string> names;
  std::vector<std::string> asked;
};
