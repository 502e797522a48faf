// A remote caller's bytes and the node files' strings never reach the
// sysop's terminal as control sequences: an OSC title, clear-screen,
// cursor moves, mode switches and 8-bit C1 controls, typed at the prompt
// and in chat or stored in the caller's name and info, show as glyphs on
// the sysop's screen. What the door wrote to the terminal holds no OSC, no
// C1 control, and its one switch back from the alternate screen at the end.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/robustness/remote_call.h"
#include "tests/support/shell_run.h"

namespace {

const std::string kHostile =
    "\x1b]0;PWNED\x07"        // window title
    "\x1b[2J\x1b[H"           // clear, home
    "\x1b[10;10H\x1b[5A"      // cursor moves
    "\x1b[?1049l\x1b[?25l"    // leave the alternate screen, hide the cursor
    "\x1b" "c"                // full reset
    "\x9b" "2J\x9d" "0;C1\x9c"  // CSI and OSC as 8-bit controls
    "\x90q\x9c\x84\x85\x8d";  // DCS, IND, NEL, RI

// "" when the terminal's bytes hold nothing a caller could have steered.
std::string Steered(const std::string& output) {
  if (output.find("\x1b]") != std::string::npos) return "an OSC sequence";
  if (output.find("\x1b" "c") != std::string::npos) return "a full reset";
  std::size_t leave = 0;
  for (std::size_t at = output.find("\x1b[?1049l"); at != std::string::npos; at = output.find("\x1b[?1049l", at + 1)) {
    ++leave;
  }
  if (leave > 1) return std::to_string(leave) + " switches off the alternate screen";
  // As UTF-8 text: no code point in the C1 range (C2 80 to C2 9F), and no
  // byte of that range straight after ASCII, where it would be a raw
  // 8-bit control rather than part of a glyph.
  for (std::size_t i = 1; i < output.size(); ++i) {
    const auto b = static_cast<unsigned char>(output[i]);
    const auto before = static_cast<unsigned char>(output[i - 1]);
    if (b >= 0x80 && b <= 0x9F && (before == 0xC2 || before < 0x80)) return "an 8-bit control";
  }
  return {};
}

TEST(HostileBytes, ACallersControlSequencesShowAsGlyphs) {
  signal(SIGPIPE, SIG_IGN);
  RemoteCall call(20, false);
  ASSERT_TRUE(call.GoTo(Moment::Prompt, std::chrono::milliseconds(0))) << call.Failure();
  ASSERT_TRUE(call.caller.Send(kHostile.substr(0, 28)));
  call.door.SysopTypes(kF1);
  ASSERT_TRUE(call.caller.WaitFor(kChatBanner));
  ASSERT_TRUE(call.caller.Send(kHostile + "\r" + kHostile + "\r"));
  // The chat echoes the caller's text to the sysop's screen as it comes.
  ASSERT_TRUE(call.door.SysopSees("PWNED"));
  ASSERT_TRUE(call.door.SysopSees("0;C1"));
  call.door.SysopTypes(kAltX);
  EXPECT_EQ(call.Leftovers({0}, std::chrono::steady_clock::now(), std::chrono::milliseconds(20000)), "");
  EXPECT_EQ(Steered(call.door.SysopOutput()), "");
}

TEST(HostileBytes, NodeFileStringsShowAsGlyphs) {
  signal(SIGPIPE, SIG_IGN);
  ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  std::string error;
  // The caller's name and info line are drawn on the status bar.
  ASSERT_TRUE(SampleBbs::Make(dir.Root().string(), 1,
                              "--users 5 --local --status-bar --name \"$(printf '\\033]0;PWNED\\007\\233" "2J')\" "
                              "--user-info \"$(printf '\\033[2J\\033[?1049lINFO\\235" "0;x\\234')\"",
                              error))
      << error;
  DoorRun door;
  ASSERT_TRUE(door.Start(dir.Root().string(), 1, {}));
  ASSERT_TRUE(door.SysopSees("PWNED"));
  ASSERT_TRUE(door.SysopSees("INFO"));
  door.SysopTypes(kAltX);
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(door.TerminalDamage(), "");
  EXPECT_EQ(Steered(door.SysopOutput()), "");
}

}  // namespace
