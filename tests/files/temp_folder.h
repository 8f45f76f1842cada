#pragma once
// A fresh folder per test, removed afterwards, and the file table emptied
// before and after so tests never see each other's entries.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "files/file_table.h"

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CloseAllFiles();
    // Named after the test alone: a death test's child process (re-run from
    // the start on Windows) must find the same folder as its parent.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("files_tests_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    folder_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    CloseAllFiles();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // A name inside the folder, with '/' separators as an INI file would give.
  std::string Path(const std::string& name) const {
    return folder_.generic_string() + "/" + name;
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(Path(name), std::ios::binary);
    out << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  uintmax_t SizeOnDisk(const std::string& name) const {
    return std::filesystem::file_size(Path(name));
  }

  std::filesystem::path folder_;
};
