#pragma once
// The hosts' drop files as each host writes them, kept under
// tests/drop_files/fixtures/<host>/.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

// The path of a fixture, `name` below the fixtures directory.
inline std::string Fixture(const std::string& name) {
  return std::string(USERLIST_SOURCE_DIR) + "/tests/drop_files/fixtures/" + name;
}

// The fixture's bytes; a fixture that cannot be read fails the test.
inline std::string ReadFixture(const std::string& name) {
  std::ifstream in(Fixture(name), std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
