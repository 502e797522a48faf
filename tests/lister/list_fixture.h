#pragma once
// A small BBS in a scratch directory for the list builder: node files whose
// directories point into it, user files written record by record, and the
// list file read back whole. The test runs with the scratch directory as
// its current directory (where tmplst.<node> goes) and SYSTEM pointing there.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "door/node_files.h"
#include "door/record_bytes.h"
#include "lister/list_builder.h"
#include "lister/user_files.h"
#include "tests/support/manual_machine.h"
#include "tests/support/scratch_dir.h"

struct UserRow {
  std::string name;
  double up = 0;
  double down = 0;
};

constexpr double kMb = 1048576.0;

class ListFixture : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(dir.Ok());
    oldDir = std::filesystem::current_path();
    std::filesystem::current_path(dir.Root());
    const char* old = getenv("SYSTEM");
    oldSystem = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("SYSTEM", dir.Root().c_str(), 1);
  }
  void TearDown() override {
    std::filesystem::current_path(oldDir);
    if (oldSystem) {
      setenv("SYSTEM", oldSystem->c_str(), 1);
    } else {
      unsetenv("SYSTEM");
    }
  }

  // Config.<node> in SYSTEM with dataDir "<root>\data", Kvdoor.<node> there
  // with usersCnfDir "<root>\cnf\" (a trailing backslash, as sysops type it).
  void WriteNodeFiles(const std::string& callerName, const std::string& node = "1") {
    NodeConfig config;
    config.SetDataDir(ShortString(dir.Root().string() + "\\data"));
    ASSERT_TRUE(dir.Write("CONFIG." + node, std::string(config.bytes.begin(), config.bytes.end())));
    DropFile drop;
    drop.SetUserName(ShortString(callerName));
    drop.SetUsersCnfDir(ShortString(dir.Root().string() + "\\cnf\\"));
    ASSERT_TRUE(dir.Write("data/KVDOOR." + node, std::string(drop.bytes.begin(), drop.bytes.end())));
  }

  static std::string CnfRecord(const UserRow& row) {
    std::string record(kUserConfRecordSize, '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(record.data());
    std::span<std::uint8_t> image(bytes, record.size());
    record_bytes::WriteString(image, 0, 74, ShortString(row.name));
    record_bytes::WriteDouble(image, 75, row.up);
    record_bytes::WriteDouble(image, 83, row.down);
    return record;
  }
  static std::string DatRecord(const UserRow& row) {
    std::string record(kUserRecordSize, '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(record.data());
    std::span<std::uint8_t> image(bytes, record.size());
    record_bytes::WriteString(image, 0, 30, ShortString(row.name));
    record_bytes::WriteDouble(image, 235, row.up);
    record_bytes::WriteDouble(image, 243, row.down);
    return record;
  }
  void WriteUsersCnf(const std::vector<UserRow>& rows) {
    std::string file;
    for (const auto& row : rows) file += CnfRecord(row);
    ASSERT_TRUE(dir.Write("cnf/USERS.CNF", file));
  }
  void WriteUsersDat(const std::vector<UserRow>& rows) {
    std::string file;
    for (const auto& row : rows) file += DatRecord(row);
    ASSERT_TRUE(dir.Write("data/USERS.DAT", file));
  }

  std::string ListFile(const std::string& node = "1") const { return dir.Read("tmplst." + node); }

  // The whole list file around the given body lines.
  static std::string Expected(const std::vector<std::string>& body) {
    std::string out;
    for (auto logo : kLogoLines) out += std::string(logo) + "\r\n";
    out += std::string(kRuleLine) + "\r\n\r\n";
    for (const auto& line : body) out += line + "\r\n";
    out += "\r\n" + std::string(kRuleLine) + "\r\n" + std::string(kTitleLine) + "\r\n";
    return out;
  }

  ScratchDir dir;
  ManualMachine machine;  // the run-time error report needs a screen

 private:
  std::filesystem::path oldDir;
  std::optional<std::string> oldSystem;
};
