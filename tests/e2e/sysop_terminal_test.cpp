// The sysop terminal as a sysop sees it: the probe program runs in tmux,
// keys are typed with send-keys, and the screen is read back with colours.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/file_text.h"
#include "tmux_support.h"

namespace {

struct TerminalKind {
  const char* term;
  bool sixteenColours;  // bright colours of their own; else bright = bold
  const char* locale = "C.UTF-8";
};

void PrintTo(const TerminalKind& kind, std::ostream* os) { *os << kind.term << " " << kind.locale; }

const TerminalKind kTerminals[] = {
    {"tmux-256color", true},
    {"screen", false},
};

// ANSI colour number of each PC colour 0-7.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::size_t kKeyRow = 9;  // the probe's "N:<count> K:.. #<count>" line
const char* const kGlyphRow = "GL:╔═╗║╚╝■☺☻♥░▒▓█─│┌┐└┘⌂Çß►◄";

std::string Script(const TerminalKind& kind, const std::string& dir, const std::string& mode) {
  std::ostringstream s;
  s << "ulimit -c 0\n"
    << "export TERM=" << kind.term << " LANG=" << kind.locale << " LC_ALL=" << kind.locale << "\n"
    << "'" << SCREEN_PROBE_BINARY << "' " << mode << " '" << dir << "/chain'\n"
    << "echo \"EXIT:$?\"\n"
    << "stty -a > '" << dir << "/stty'\n"
    << "echo 'PROMPT>'\n"
    // Stay: a pane that ends gets a note from tmux that scrolls it by a line.
    << "exec sleep 600\n";
  return s.str();
}

std::string Text(const CapturedScreen& screen) {
  std::string text;
  for (std::size_t r = 0; r < screen.size(); ++r) text += RowText(screen, r) + "\n";
  return text;
}

// One run of the probe in a tmux session of its own.
class ProbeRun {
 public:
  explicit ProbeRun(const TerminalKind& kind) : kind_(kind) {}

  // Starts the probe and waits for its test card to stand still: a frame
  // drawn while the probe was still writing the card is drawn again by the
  // next one.
  ::testing::AssertionResult Start(const std::string& mode) {
    if (!tmux.Start(Script(kind_, tmux.Dir(), mode))) return ::testing::AssertionFailure() << "tmux did not start";
    CapturedScreen before;
    const bool steady = WaitFor([&](const CapturedScreen& s) {
      const bool card = RowText(s, 4) == "READY" && RowText(s, kKeyRow) == "N:0 - #0";
      const bool same = card && Text(s) == Text(before);
      before = s;
      if (card && !same) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return same;
    });
    if (!steady) return ::testing::AssertionFailure() << "no test card:\n" << Dump();
    return ::testing::AssertionSuccess();
  }

  bool WaitFor(const std::function<bool(const CapturedScreen&)>& done) { return tmux.WaitFor(done, screen); }

  // Types one key and returns what the probe says it read: the code
  // between the two counts (see the probe's ShowKey).
  std::string Type(const std::string& key, bool literal = false) {
    ++typed_;
    if (literal) tmux.SendLiteral(key);
    else tmux.SendKeys({key});
    const std::string prefix = "N:" + std::to_string(typed_) + " ";
    const std::string suffix = " #" + std::to_string(typed_);
    if (!WaitFor([&](const CapturedScreen& s) {
          const std::string row = RowText(s, kKeyRow);
          return row.size() >= prefix.size() + suffix.size() && row.starts_with(prefix) && row.ends_with(suffix);
        })) {
      return "(nothing) " + RowText(screen, kKeyRow);
    }
    const std::string row = RowText(screen, kKeyRow);
    return row.substr(prefix.size(), row.size() - prefix.size() - suffix.size());
  }

  std::string Row(std::size_t row) const { return RowText(screen, row); }
  ScreenCell Cell(std::size_t row, std::size_t column) const { return CellAt(screen, row, column); }

  std::string Dump() const {
    std::string out;
    for (std::size_t r = 0; r < screen.size(); ++r) out += std::to_string(r) + ": " + Row(r) + "\n";
    return out;
  }

  int ProbePid() const {
    const std::string row = Row(3);
    return row.starts_with("PID:") ? std::stoi(row.substr(4)) : -1;
  }

  std::string FileText(const std::string& name) const { return ::FileText(tmux.Dir() + "/" + name); }

  TmuxSession tmux;
  CapturedScreen screen;

 private:
  TerminalKind kind_;
  int typed_ = 0;
};

std::string TermName(const TerminalKind& kind) {
  std::string name = kind.term;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

class SysopTerminalTest : public ::testing::TestWithParam<TerminalKind> {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(run.Start("normal"));
  }
  ProbeRun run{GetParam()};
};

TEST_P(SysopTerminalTest, ShowsTheSixteenColoursBackgroundsAndBlink) {
  const TerminalKind& kind = GetParam();
  ASSERT_EQ(run.Row(0), "FG:0123456789ABCDEF");
  for (int f = 0; f < 16; ++f) {
    const ScreenCell cell = run.Cell(0, 3 + f);
    SCOPED_TRACE("foreground " + std::to_string(f));
    int fg = kAnsi[f & 7];
    if (kind.sixteenColours && (f & 8)) fg += 8;
    EXPECT_EQ(cell.fg, fg);
    EXPECT_EQ(cell.bg, 0);
    EXPECT_EQ(cell.bold, !kind.sixteenColours && (f & 8) != 0);
    EXPECT_FALSE(cell.blink);
  }
  ASSERT_EQ(run.Row(1), "BG:01234567K");
  for (int b = 0; b < 8; ++b) {
    const ScreenCell cell = run.Cell(1, 3 + b);
    SCOPED_TRACE("background " + std::to_string(b));
    EXPECT_EQ(cell.bg, kAnsi[b]);
    EXPECT_EQ(cell.fg, kind.sixteenColours ? 15 : 7);
    EXPECT_FALSE(cell.blink);
  }
  const ScreenCell blinking = run.Cell(1, 11);
  EXPECT_TRUE(blinking.blink);
  EXPECT_EQ(blinking.fg, kind.sixteenColours ? 11 : 3);
}

TEST_P(SysopTerminalTest, ShowsCodePage437GlyphsAndTheHardwareCursor) {
  EXPECT_EQ(run.Row(2), kGlyphRow);
  EXPECT_EQ(run.tmux.Display("#{cursor_x} #{cursor_y} #{cursor_flag}"), "39 19 1");
  EXPECT_EQ(run.Type("h"), "K:68");
  EXPECT_EQ(run.tmux.Display("#{cursor_flag}"), "0");
  EXPECT_EQ(run.Type("s"), "K:73");
  EXPECT_EQ(run.tmux.Display("#{cursor_x} #{cursor_y} #{cursor_flag}"), "39 19 1");
}

TEST_P(SysopTerminalTest, ControlBytesInVideoMemoryAreGlyphsNotCommands) {
  // ESC and the 8-bit CSI show as the PC shows them; the screen was
  // neither cleared nor switched, and the window title is untouched.
  EXPECT_EQ(run.Row(5), "ES:←[2J←]0;x←\\←[?1049l¢31m");
  EXPECT_EQ(run.Row(0), "FG:0123456789ABCDEF");
  EXPECT_EQ(run.tmux.Display("#{alternate_on} #{pane_title}").substr(0, 2), "1 ");
  EXPECT_NE(run.tmux.Display("#{pane_title}"), "x");
}

TEST_P(SysopTerminalTest, RingsTheTerminalBellForBel) {
  EXPECT_EQ(run.tmux.Display("#{window_bell_flag}"), "0");
  EXPECT_EQ(run.Type("b"), "K:62");
  EXPECT_TRUE(run.WaitFor([&](const CapturedScreen&) { return run.tmux.Display("#{window_bell_flag}") == "1"; }));
}

TEST_P(SysopTerminalTest, KeysReachTheProgramAsPcKeyCodes) {
  struct Case { std::string key; std::string code; };
  std::vector<Case> cases;
  auto extended = [](int scan) {
    char code[16];
    std::snprintf(code, sizeof code, "K:00 %02X", scan);
    return std::string(code);
  };
  for (int n = 1; n <= 10; ++n) {
    cases.push_back({"F" + std::to_string(n), extended(58 + n)});
    cases.push_back({"S-F" + std::to_string(n), extended(83 + n)});
    cases.push_back({"C-F" + std::to_string(n), extended(93 + n)});
  }
  // Alt-letters by the rows of a PC keyboard and the scan code each starts at.
  const std::pair<const char*, int> rows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}};
  for (const auto& [letters, first] : rows) {
    for (int i = 0; letters[i] != 0; ++i) cases.push_back({std::string("M-") + letters[i], extended(first + i)});
  }
  const Case fixed[] = {
      {"PPage", "K:00 49"}, {"NPage", "K:00 51"}, {"Home", "K:00 47"}, {"End", "K:00 4F"},
      {"Up", "K:00 48"},    {"Down", "K:00 50"},  {"Left", "K:00 4B"}, {"Right", "K:00 4D"},
      {"IC", "K:00 52"},    {"DC", "K:00 53"},
      {"Escape", "K:1B"},   {"Enter", "K:0D"},    {"BSpace", "K:08"},  {"Tab", "K:09"},
      {"C-a", "K:01"},      {"C-c", "K:03"},      {"C-s", "K:13"},     {"C-z", "K:1A"},
      {"x", "K:78"},        {"Q", "K:51"},        {"Space", "K:20"},
  };
  cases.insert(cases.end(), std::begin(fixed), std::end(fixed));
  for (const Case& c : cases) EXPECT_EQ(run.Type(c.key), c.code) << c.key;
  // Typed Unicode arrives as its code page 437 byte.
  EXPECT_EQ(run.Type("é", true), "K:82");
  EXPECT_EQ(run.Type("£", true), "K:9C");
}

TEST_P(SysopTerminalTest, ASmallTerminalShowsWhatFitsAndSaysSo) {
  run.tmux.Resize(60, 20);
  ASSERT_TRUE(run.WaitFor([](const CapturedScreen& s) {
    return RowText(s, 19).find("shows part of the 80x25 screen") != std::string::npos;
  })) << run.Dump();
  EXPECT_EQ(run.Row(0), "FG:0123456789ABCDEF");
  EXPECT_EQ(run.Row(kKeyRow), "N:0 - #0");
  // Keys still work, and the cursor (row 20) is off the small screen.
  EXPECT_EQ(run.Type("F1"), "K:00 3B");
  EXPECT_EQ(run.tmux.Display("#{cursor_flag}"), "0");
  run.tmux.Resize(80, 25);
  // The whole screen is drawn again from the top: wait until it reached the
  // end of the key row.
  ASSERT_TRUE(run.WaitFor([](const CapturedScreen& s) {
    return RowText(s, 19).empty() && RowText(s, 24).empty() && RowText(s, 2) == kGlyphRow &&
           RowText(s, kKeyRow).ends_with(" #1");
  })) << run.Dump();
  EXPECT_EQ(run.Row(kKeyRow), "N:1 K:00 3B #1");
  EXPECT_EQ(run.tmux.Display("#{cursor_x} #{cursor_y} #{cursor_flag}"), "39 19 1");
}

TEST(SysopTerminalAscii, WithoutUtf8TheGlyphsHaveAsciiStandIns) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  ProbeRun run({"tmux-256color", true, "C"});
  ASSERT_TRUE(run.Start("normal"));
  EXPECT_EQ(run.Row(2), "GL:+-+|++#???####-|++++?????");
  run.tmux.SendKeys({"q"});
  ASSERT_TRUE(run.WaitFor([](const CapturedScreen& s) { return RowText(s, 10) == "EXIT:0"; })) << run.Dump();
  EXPECT_EQ(run.Row(2), "GL:+-+|++#???####-|++++?????");
}

// How the probe ends, and what the shell must see after it.
struct Ending {
  const char* name;
  const char* mode;
  int signal;  // sent instead of 'q' when not 0
  int status;
  bool chainRuns;
  const char* report = nullptr;  // a line the last screen must hold
  bool ignored = false;  // the signal does nothing: 'q' follows it
};

// Every signal whose default ends a process gives the terminal back first;
// those sent from outside end the run through the exit chain.
const Ending kEndings[] = {
    {"Normal", "normal", 0, 0, true},
    {"Halt", "halt", 0, 3, true},
    {"RunTimeError", "ioerror", 0, 2, true, "Runtime error 2: File not found"},
    {"Sigterm", "normal", SIGTERM, 128 + SIGTERM, true},
    {"Sighup", "normal", SIGHUP, 128 + SIGHUP, true},
    {"Sigint", "normal", SIGINT, 128 + SIGINT, true},
    {"Sigquit", "normal", SIGQUIT, 128 + SIGQUIT, true},
    {"Sigusr1", "normal", SIGUSR1, 128 + SIGUSR1, true},
    {"Sigusr2", "normal", SIGUSR2, 128 + SIGUSR2, true},
    {"Sigalrm", "normal", SIGALRM, 128 + SIGALRM, true},
    {"Sigxcpu", "normal", SIGXCPU, 128 + SIGXCPU, true},
    {"Sigrtmin", "normal", SIGRTMIN, 128 + SIGRTMIN, true},
    {"Sigpipe", "normal", SIGPIPE, 0, true, nullptr, true},
    {"Sigxfsz", "normal", SIGXFSZ, 0, true, nullptr, true},
    {"Segv", "segv", 0, 128 + SIGSEGV, false},
    {"Abort", "abort", 0, 128 + SIGABRT, false},
};

void PrintTo(const Ending& ending, std::ostream* os) { *os << ending.name; }

class TerminalRestoreTest : public ::testing::TestWithParam<std::tuple<TerminalKind, Ending>> {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_P(TerminalRestoreTest, TheLastScreenStaysAboveThePromptAndTheModesAreBack) {
  const auto& [kind, ending] = GetParam();
  ProbeRun run(kind);
  ASSERT_TRUE(run.Start(ending.mode));
  EXPECT_EQ(run.Type("F1"), "K:00 3B");
  if (ending.signal != 0) {
    ASSERT_GT(run.ProbePid(), 0) << run.Dump();
    ASSERT_EQ(kill(run.ProbePid(), ending.signal), 0);
    if (ending.ignored) {
      // Still running and reading keys: the next key is seen.
      EXPECT_EQ(run.Type("F2"), "K:00 3C");
      run.tmux.SendKeys({"q"});
    }
  } else {
    run.tmux.SendKeys({"q"});
  }
  ASSERT_TRUE(run.WaitFor([](const CapturedScreen& s) {
    for (std::size_t r = 0; r < s.size(); ++r) {
      if (RowText(s, r) == "PROMPT>") return true;
    }
    return false;
  })) << run.Dump();

  // The last screen stays, colours and all, and the shell carries on below it.
  EXPECT_EQ(run.Row(0), "FG:0123456789ABCDEF") << run.Dump();
  EXPECT_EQ(run.Cell(0, 4).fg, 4);  // '1' in blue
  EXPECT_EQ(run.Row(2), kGlyphRow);
  EXPECT_EQ(run.Row(kKeyRow), ending.ignored ? "N:2 K:00 3C #2" : "N:1 K:00 3B #1");
  std::size_t exitRow = 0;
  for (std::size_t r = kKeyRow + 1; r < run.screen.size(); ++r) {
    if (run.Row(r).starts_with("EXIT:")) {
      exitRow = r;
      break;
    }
  }
  ASSERT_GT(exitRow, kKeyRow) << run.Dump();
  EXPECT_EQ(run.Row(exitRow), "EXIT:" + std::to_string(ending.status));
  EXPECT_EQ(run.Row(exitRow + 1), "PROMPT>");
  EXPECT_EQ(run.tmux.Display("#{cursor_flag} #{alternate_on}"), "1 0");

  std::string modes = " " + run.FileText("stty") + " ";
  for (char& c : modes) {
    if (c == '\n') c = ' ';
  }
  for (const char* mode : {" echo ", " icanon ", " isig ", " icrnl ", " opost "}) {
    EXPECT_NE(modes.find(mode), std::string::npos) << mode << " in " << modes;
  }
  EXPECT_EQ(run.FileText("chain"), ending.chainRuns ? "exit chain ran\n" : "");

  // The report stays on the last screen, not below it: with a terminal it
  // is written to the screen only.
  if (ending.report != nullptr) {
    std::size_t reportRow = 0;
    for (std::size_t r = 0; r < exitRow; ++r) {
      if (run.Row(r).find(ending.report) != std::string::npos) reportRow = r;
    }
    ASSERT_GT(reportRow, kKeyRow) << run.Dump();
    EXPECT_EQ(run.Row(reportRow + 1), "while opening " + run.tmux.Dir() + "/missing.dat") << run.Dump();
    EXPECT_EQ(exitRow, reportRow + 2) << run.Dump();
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, SysopTerminalTest, ::testing::ValuesIn(kTerminals),
                         [](const auto& info) { return TermName(info.param); });

INSTANTIATE_TEST_SUITE_P(Endings, TerminalRestoreTest,
                         ::testing::Combine(::testing::ValuesIn(kTerminals), ::testing::ValuesIn(kEndings)),
                         [](const auto& info) {
                           return TermName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
