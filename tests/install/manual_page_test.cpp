// The manual pages: groff renders each without a warning; the userlist page
// tells every environment variable the code reads, and the bbsgen page
// every option its --help lists.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "tests/support/file_text.h"
#include "tests/support/shell_run.h"

namespace {

const std::string kManDir = std::string(USERLIST_SOURCE_DIR) + "/man/";

// The page as `man` shows it, each paragraph on one line (no line breaks,
// so no name is hyphenated), without bold or underlining.
std::string Rendered(const std::string& page) {
  const ShellResult text = Shell("groff -man -Tutf8 -rLL=2000n -P-cbou " + ShellQuote(kManDir + page));
  EXPECT_EQ(text.status, 0) << text.output;
  return text.output;
}

// Names the door's own code reads from the environment: literal arguments of
// GetEnv and getenv, constants handed to them, and every "DOOR_..." text,
// which covers names built from a prefix ("DOOR_DRIVE_" + letter).
std::set<std::string> VariablesTheCodeReads() {
  static const std::regex kLiteralCall(R"re(\b(?:GetEnv|getenv)\s*\(\s*"(\w+)")re");
  static const std::regex kNamedCall(R"re(\b(?:GetEnv|getenv)\s*\(\s*([A-Za-z_]\w*)\s*\))re");
  static const std::regex kDoorName(R"re("(DOOR_\w+))re");
  std::set<std::string> names;
  const std::filesystem::path source(USERLIST_SOURCE_DIR);
  for (const auto& top : std::filesystem::directory_iterator(source)) {
    const std::string dir = top.path().filename().string();
    if (!top.is_directory() || dir == "tests" || dir == "bench" || dir.starts_with("build") || dir.starts_with(".")) {
      continue;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top.path())) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) continue;
      const std::string text = FileText(entry.path());
      for (std::sregex_iterator m(text.begin(), text.end(), kLiteralCall), end; m != end; ++m) names.insert((*m)[1]);
      for (std::sregex_iterator m(text.begin(), text.end(), kDoorName), end; m != end; ++m) names.insert((*m)[1]);
      for (std::sregex_iterator m(text.begin(), text.end(), kNamedCall), end; m != end; ++m) {
        const std::regex constant("\\b" + (*m)[1].str() + R"re(\b[^;"]*"(\w+)")re");
        std::smatch value;
        if (std::regex_search(text, value, constant)) names.insert(value[1]);
      }
    }
  }
  return names;
}

TEST(ManualPages, RenderWithoutWarnings) {
  for (const char* page : {"userlist.1", "bbsgen.1"}) {
    // CHECKSTYLE makes the man macros report misuse as well.
    const ShellResult lint = Shell("groff -ww -z -man -rCHECKSTYLE=3 " + ShellQuote(kManDir + page));
    EXPECT_EQ(lint.status, 0) << page;
    EXPECT_EQ(lint.output, "") << page;
  }
}

TEST(ManualPages, UserlistPageTellsEveryVariableTheCodeReads) {
  const std::set<std::string> names = VariablesTheCodeReads();
  // Every run reads it: a scan that misses it is broken, not done.
  ASSERT_TRUE(names.contains("SYSTEM"));
  const std::string page = Rendered("userlist.1");
  const std::size_t environment = page.find("\nENVIRONMENT\n");
  ASSERT_NE(environment, std::string::npos) << page;
  const std::string section = page.substr(environment, page.find("\nFILES\n") - environment);
  for (const std::string& name : names) EXPECT_NE(section.find(name), std::string::npos) << name;
}

TEST(ManualPages, BbsgenPageTellsEveryOptionOfItsHelp) {
  const ShellResult help = Shell(std::string(BBSGEN_BINARY) + " --help");
  ASSERT_EQ(help.status, 0) << help.output;
  static const std::regex kOption(R"re((?:^|[\s,])(--?[a-z][a-z-]*))re");
  std::set<std::string> options;
  for (std::sregex_iterator m(help.output.begin(), help.output.end(), kOption), end; m != end; ++m) {
    options.insert((*m)[1]);
  }
  ASSERT_TRUE(options.contains("--dir")) << help.output;
  const std::string page = Rendered("bbsgen.1");
  for (const std::string& option : options) {
    EXPECT_TRUE(std::regex_search(page, std::regex("(^|[\\s,])" + option + "\\b"))) << option;
  }
}

}  // namespace
