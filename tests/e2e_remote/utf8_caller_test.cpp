// The whole door for a caller whose terminal is UTF-8, on a telnet line
// with ",utf8": the caller gets the capture file's code page 437 as UTF-8,
// what it types in UTF-8 reaches the door as code page 437, and the
// system's telnet program shows the door's characters as the sysop's
// screen shows them.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>

#include "tests/host_lines/utf8_test_text.h"
#include "tests/support/line_caller.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"
#include "tests/support/tmux_pane.h"

namespace {

constexpr const char* kPrompt = "* Enter user-string to search for (Enter)=ALL:";
// The caller's name in code page 437 ("José Müller"), and as a UTF-8
// terminal shows it.
constexpr const char* kName = "Jos\x82 M\x81ller";
constexpr const char* kNameShown = "José Müller";
constexpr const char kTelnet[] = "/usr/bin/telnet";

class Utf8CallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(dir.Ok());
    // The panes' terminals, and what tmux prints of them, are UTF-8.
    setenv("LC_ALL", "C.UTF-8", 1);
    const ShellResult made =
        Bbsgen(dir.Root().string(), "--users 40 --remote --port 1 --baud 38400 --capture --name " + ShellQuote(kName));
    ASSERT_EQ(made.status, 0) << made.output;
  }

  // The door on node 1 with a UTF-8 telnet line on a port of the kernel's
  // choice; returns the port the sysop's screen names.
  int StartDoor() {
    const std::string root = ShellQuote(dir.Root().string());
    EXPECT_TRUE(door.Start("cd " + root + " && SYSTEM=" + root + " DOOR_COM1=telnet:127.0.0.1:0,utf8 " +
                           USERLIST_BINARY + " 1 1"));
    const std::regex waiting("Waiting for a caller on 127\\.0\\.0\\.1:([0-9]+)");
    std::smatch found;
    std::string screen;
    const bool listening = TmuxPane::WaitUntil(
        [&] {
          screen = door.Screen();
          return std::regex_search(screen, found, waiting);
        },
        std::chrono::seconds(20));
    EXPECT_TRUE(listening) << screen;
    return listening ? std::stoi(found[1].str()) : -1;
  }

  // What the caller must have received of the run: the capture file, each
  // backspace sent as backspace, space, backspace.
  std::string CaptureAsSent() {
    std::string sent;
    for (char c : dir.Read("KVCAP1.CAP")) sent += c == '\b' ? std::string("\b \b") : std::string(1, c);
    return sent;
  }

  ScratchDir dir;
  TmuxPane door;
};

// The row of a pane that holds `text`, trailing blanks dropped; empty when
// none does.
std::string RowWith(const std::string& screen, const std::string& text) {
  std::size_t start = 0;
  while (start < screen.size()) {
    std::size_t end = screen.find('\n', start);
    if (end == std::string::npos) end = screen.size();
    const std::string row = screen.substr(start, end - start);
    if (row.find(text) != std::string::npos) return row;
    start = end + 1;
  }
  return {};
}

TEST_F(Utf8CallerTest, TheCallerGetsTheCaptureAsUtf8AndTypesInUtf8) {
  const int port = StartDoor();
  ASSERT_GT(port, 0);
  LineCaller caller;
  ASSERT_TRUE(caller.Connect("127.0.0.1", port, true));
  ASSERT_TRUE(caller.WaitFor(kPrompt)) << caller.Data() << "\n--- sysop:\n" << door.Screen();
  ASSERT_TRUE(caller.Send("josé\r"));
  ASSERT_TRUE(caller.WaitForClose()) << caller.Data();
  ASSERT_EQ(door.WaitForExit(), 0) << door.Screen();

  const std::string captured = dir.Read("KVCAP1.CAP");
  // The door read the typed é as 82h: it echoed it so and found the caller.
  EXPECT_NE(captured.find(std::string(kPrompt) + " jos\x82\r"), std::string::npos) << captured;
  EXPECT_NE(captured.find(kName), std::string::npos) << captured;
  // Everything the caller got, telnet taken out, is the UTF-8 of what the
  // capture file holds.
  // The clear screen also homes the cursor there.
  std::string sent = AsUtf8(CaptureAsSent());
  const std::size_t clear = sent.find("\x1b[2J");
  ASSERT_NE(clear, std::string::npos);
  sent.insert(clear + 4, "\x1b[H");
  EXPECT_EQ(caller.Data(), sent);
  EXPECT_NE(caller.Data().find(kNameShown), std::string::npos);
  const auto& commands = caller.Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "WILL 42"), commands.end());  // CHARSET offered
}

TEST_F(Utf8CallerTest, TheTelnetProgramShowsWhatTheSysopSees) {
  if (access(kTelnet, X_OK) != 0) GTEST_SKIP() << kTelnet << " is not installed (scripts/deps installs it)";
  const int port = StartDoor();
  ASSERT_GT(port, 0);
  TmuxPane caller;
  ASSERT_TRUE(caller.Start(std::string(kTelnet) + " 127.0.0.1 " + std::to_string(port)));
  ASSERT_TRUE(caller.WaitFor(kPrompt, std::chrono::seconds(20))) << caller.Screen();
  // The prompt with the search as typed, a mistake taken back with the
  // Backspace key (which sends DEL), then the list the search found.
  caller.SendText("josx");
  caller.SendKeys({"BSpace"});
  caller.SendText("é");
  const std::string typed = std::string(kPrompt) + " josé";
  ASSERT_TRUE(caller.WaitFor(typed)) << caller.Screen();
  ASSERT_TRUE(door.WaitFor(typed)) << door.Screen();
  EXPECT_EQ(RowWith(caller.Screen(), typed), RowWith(door.Screen(), typed));

  caller.SendKeys({"Enter"});
  ASSERT_TRUE(caller.WaitFor("Connection closed by foreign host.", std::chrono::seconds(20))) << caller.Screen();
  ASSERT_EQ(door.WaitForExit(), 0) << door.Screen();
  const std::string listed = std::string(kNameShown) + " [";
  const std::string row = RowWith(door.Screen(), listed);
  ASSERT_FALSE(row.empty()) << door.Screen();
  EXPECT_EQ(RowWith(caller.Screen(), listed), row) << caller.Screen();
  // The clear screen before the logo took the caller's cursor to the top,
  // as it takes the sysop's to the top of the door's window.
  EXPECT_EQ(caller.Screen().rfind("  ..    ..  ........", 0), 0u) << caller.Screen();
  // And the caller's terminal has its own colours again after the call.
  const std::string coloured = caller.Capture(true);
  const std::size_t closed = coloured.find("Connection closed by foreign host.");
  ASSERT_NE(closed, std::string::npos) << coloured;
  // The last foreground tmux saw set is the terminal's default (39), not
  // the door's white (37).
  const std::size_t foreground = coloured.rfind("\x1b[3", closed);
  ASSERT_NE(foreground, std::string::npos) << coloured;
  EXPECT_EQ(coloured.substr(foreground, 5), "\x1b[39m") << coloured.substr(foreground, closed - foreground);
}

}  // namespace
