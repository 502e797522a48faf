// The door kit's small text and file operations.

#include "door/text_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Serves both directions: StrToInt reads text and must give value, IntToStr takes value and must
// write text.
struct NumberCase {
  const char* text;
  std::int32_t value;
};

// The sign comes before the dollar, so "-$10" is -16. Leading spaces are skipped, but a trailing
// space or a leading tab spoils the number, and a value outside 32 bits gives 0 instead of
// wrapping.
TEST(StrToIntTest, ReadsSignedDecimalAndDollarHexOrGivesZero) {
  const NumberCase cases[] = {
      {"760", 760},
      {"$2F8", 0x2F8},
      {"$2f8", 0x2F8},
      {"$0F", 15},
      {" 12", 12},
      {"   +7", 7},
      {"-15", -15},
      {"-$10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"$7FFFFFFF", 2147483647},
      {"-$80000000", INT32_MIN},
      {"0000000000000000000042", 42},
      {"2147483648", 0},
      {"-2147483649", 0},
      {"$80000000", 0},
      {"99999999999999999999", 0},
      {"12x", 0},
      {"12 ", 0},
      {"2F8", 0},
      {"$", 0},
      {"+", 0},
      {"-", 0},
      {"$G1", 0},
      {"- 5", 0},
      {"+-5", 0},
      {"0x10", 0},
      {" ", 0},
      {"", 0},
      {"\t5", 0},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(IntToStrTest, WritesPlainDecimal) {
  const NumberCase cases[] = {
      {"0", 0}, {"15", 15}, {"-1", -1}, {"255", 255}, {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(IntToStr(c.value), c.text);
    // The round trip includes INT32_MIN, whose magnitude does not fit a positive 32-bit value.
    EXPECT_EQ(StrToInt(IntToStr(c.value)), c.value);
  }
}

TEST(UpperCaseTest, ChangesOnlyAToZ) {
  EXPECT_EQ(UpperCase("c:\\bbs\\users.dat"), "C:\\BBS\\USERS.DAT");
  EXPECT_EQ(UpperCase("Mixed 123 {}`@[z]"), "MIXED 123 {}`@[Z]");
  EXPECT_EQ(UpperCase("\x84\x94\x81 \xE1"), "\x84\x94\x81 \xE1");  // code page 437 letters stay
  EXPECT_EQ(UpperCase(""), "");
  ShortString full(std::string(255, 'q'));
  EXPECT_EQ(UpperCase(full), std::string(255, 'Q'));
}

TEST(FileExistsTest, TrueForRegularFilesOnly) {
  char pattern[] = "/tmp/fileexists.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string root = pattern;
  std::filesystem::create_directory(root + "/SUB");
  std::ofstream(root + "/CONFIG.1") << "x";
  // Maps drive D: to the temporary folder, so "D:\\CONFIG.1" names the file just written there.
  ASSERT_EQ(setenv("DOOR_DRIVE_D", root.c_str(), 1), 0);

  EXPECT_TRUE(FileExists("D:\\CONFIG.1"));
  // Lower case and a doubled backslash must still find CONFIG.1, although the host's file names
  // may be case-sensitive.
  EXPECT_TRUE(FileExists("d:\\\\config.1"));
  EXPECT_TRUE(FileExists(ShortString(root + "/CONFIG.1")));
  EXPECT_FALSE(FileExists("D:\\SUB"));
  EXPECT_FALSE(FileExists("D:\\CONFIG.2"));
  EXPECT_FALSE(FileExists("D:\\SUB\\CONFIG.1"));
  EXPECT_FALSE(FileExists(""));

  // The file is still on disk here, so the failed lookup comes from the missing drive setting
  // alone. Unsetting it also keeps it from later tests in this process.
  unsetenv("DOOR_DRIVE_D");
  EXPECT_FALSE(FileExists("D:\\CONFIG.1"));
  std::filesystem::remove_all(root);
}

}  // namespace
