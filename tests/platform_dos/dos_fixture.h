#pragma once
// A scratch drive C: for the DOS file tests: a fresh host directory that
// DOOR_DRIVE_C points at, removed again afterwards.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos.h"
#include "tests/support/file_text.h"

class DosDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dosdrive.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_EQ(setenv("DOOR_DRIVE_C", root_.c_str(), 1), 0);
    SetFileMode(2);
  }
  void TearDown() override {
    SetFileMode(2);
    unsetenv("DOOR_DRIVE_C");
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::string Host(const std::string& relative) const { return root_ + "/" + relative; }

  void MakeDir(const std::string& relative) const { std::filesystem::create_directories(Host(relative)); }

  void Put(const std::string& relative, const std::string& bytes) const {
    std::ofstream out(Host(relative), std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out) << relative;
    out << bytes;
  }

  std::string Get(const std::string& relative) const { return FileText(Host(relative)); }

  bool HostExists(const std::string& relative) const { return std::filesystem::exists(Host(relative)); }

  // No write permission bit at all: the DOS read-only attribute.
  void MakeReadOnly(const std::string& relative) const { ASSERT_EQ(chmod(Host(relative).c_str(), 0444), 0); }

  std::string root_;
};
