// The exit chain, Halt and the run-time error report.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/pc/machine.h"
#include "tests/support/halt_trap.h"
#include "tests/support/manual_machine.h"

namespace {

// Ends the program through Halt, RunTimeError and IoCheck, and checks which exit procedures run,
// in what order, with what status and report. LinkA, LinkB and LinkC each note a letter here and
// then put back the procedure saved at their installation, which makes it the next to run. Tests
// on the fixture end inside this process and get the status from ExitStatusOf, while the death
// tests let a child process end and match its standard error. A saved pointer has to be filled
// before its link is installed, or the link would restore a stale one.
std::string ran;
ExitProcedure savedBeforeA = nullptr;
ExitProcedure savedBeforeB = nullptr;
ExitProcedure savedBeforeC = nullptr;

void LinkA() {
  ran += 'A';
  SetExitProc(savedBeforeA);
}
void LinkB() {
  ran += 'B';
  SetExitProc(savedBeforeB);
}
void LinkC() {
  ran += 'C';
  SetExitProc(savedBeforeC);
}
// Puts the next link back before halting, so the inner Halt carries on down the chain instead of
// coming back here. It borrows savedBeforeC, which its test fills.
void LinkHaltsAgain() {
  ran += 'H';
  SetExitProc(savedBeforeC);
  Halt(9);
}
void LinkPutsItselfBack() {
  ran += 'S';
  SetExitProc(LinkPutsItselfBack);
}

class ExitChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ran.clear();
    // The chain and the log are globals that outlive a test, so each one starts from empty.
    SetExitProc(nullptr);
  }
  void TearDown() override { SetExitProc(nullptr); }

  // Links A, then B on top, as modules install theirs at start-up.
  void InstallAB() {
    // Leaves savedBeforeA null and savedBeforeB at LinkA: the chain runs B, then A, then stops.
    savedBeforeA = ExitProc();
    SetExitProc(LinkA);
    savedBeforeB = ExitProc();
    SetExitProc(LinkB);
  }

  static int HaltCode(std::uint16_t code) {
    return ExitStatusOf([code] { Halt(code); });
  }

  // Held for the whole test, so that an ending comes back as a status; the HaltDeathTest and
  // RunTimeErrorDeathTest cases do without it because their child must really exit.
  HaltTrap haltTrap;
};

TEST_F(ExitChainTest, HaltRunsTheNewestLinkFirst) {
  InstallAB();
  savedBeforeC = ExitProc();
  SetExitProc(LinkC);
  EXPECT_EQ(HaltCode(7), 7);
  EXPECT_EQ(ran, "CBA");
  // LinkA ran last and put back the null it had saved.
  EXPECT_EQ(ExitProc(), nullptr);
  EXPECT_EQ(ExitCode(), 7);

  // A second end in the same process starts from an empty chain.
  ran.clear();
  EXPECT_EQ(HaltCode(0), 0);
  EXPECT_EQ(ran, "");
}

TEST_F(ExitChainTest, HaltFromInsideALinkFinishesTheChainOnce) {
  InstallAB();
  savedBeforeC = ExitProc();
  SetExitProc(LinkHaltsAgain);
  // The inner code 9 replaces the 3 of the first Halt, and B and A still run once each.
  EXPECT_EQ(HaltCode(3), 9);
  EXPECT_EQ(ran, "HBA");
}

TEST_F(ExitChainTest, ALinkThatPutsItselfBackRunsOnce) {
  InstallAB();
  SetExitProc(LinkPutsItselfBack);  // drops B from the chain, as a careless link would
  EXPECT_EQ(HaltCode(1), 1);
  EXPECT_EQ(ran, "S");
}

void LinkSaysFirst() { std::fputs("first link ran\n", stderr); }
// Runs before LinkSaysFirst despite the names: it is the one installed, and it links the other in
// itself.
void LinkSaysSecond() {
  std::fputs("second link ran\n", stderr);
  SetExitProc(LinkSaysFirst);
}

TEST(HaltDeathTest, EndsTheProcessWithTheCodeAfterTheChain) {
  EXPECT_EXIT(
      {
        SetExitProc(LinkSaysSecond);
        Halt(42);
      },
      ::testing::ExitedWithCode(42), "second link ran\nfirst link ran\n");
}

struct ReportCase {
  DosError error;
  const char* what;
  const char* file;
  int status;
  const char* expected;
};

TEST(RunTimeErrorDeathTest, ReportsOnStandardErrorAndExitsWithTheNumber) {
  // The expected texts are regular expressions, so a backslash in a path is escaped twice and dots
  // are escaped too. A bare verb gets its -ing form ("write" gives "writing"), and an empty file
  // name leaves the verb alone on its line.
  const ReportCase cases[] = {
      {DosError::FileNotFound, "reading", "C:\\BBS\\USERS.DAT", 2,
       "Runtime error 2: File not found\nwhile reading C:\\\\BBS\\\\USERS\\.DAT\n"},
      {DosError::ShortRead, "reading", "C:\\BBS\\KVDOOR.1", 100,
       "Runtime error 100: Disk read error\nwhile reading C:\\\\BBS\\\\KVDOOR\\.1\n"},
      {DosError::AccessDenied, "opening", "CONFIG.1", 5, "Runtime error 5: File access denied\nwhile opening CONFIG\\.1\n"},
      {DosError::ShortWrite, "writing", "KVCAP1.CAP", 101, "Runtime error 101: Disk write error\nwhile writing KVCAP1\\.CAP\n"},
      {DosError::ShortWrite, "write", "KVCAP1.CAP", 101, "Runtime error 101: Disk write error\nwhile writing KVCAP1\\.CAP\n"},
      {DosError::InvalidHandle, "close", "F", 6, "Runtime error 6: Invalid file handle\nwhile closing F\n"},
      {DosError::FileNotFound, "open", "", 2, "Runtime error 2: File not found\nwhile opening\n"},
  };
  for (const ReportCase& c : cases) {
    EXPECT_EXIT(
        {
          ManualMachine machine;
          RunTimeError(c.error, c.what, c.file);
        },
        ::testing::ExitedWithCode(c.status), c.expected);
  }
}

// A failure before the PC is up has no screen to go to; standard error
// still gets the report.
TEST(RunTimeErrorDeathTest, BeforeThePcIsUpTheReportGoesToStandardError) {
  // With a machine present the test would take the same path as the table above.
  ASSERT_EQ(Machine::Current(), nullptr);
  EXPECT_EXIT(RunTimeError(DosError::PathNotFound, "open", "C:\\BBS\\CONFIG.1"), ::testing::ExitedWithCode(3),
              "^Runtime error 3: Path not found\nwhile opening C:\\\\BBS\\\\CONFIG\\.1\n$");
}

// The None check has to return and let the next one run. The report is printed before the link's
// own output, and the status is still 3 after the chain.
TEST(RunTimeErrorDeathTest, IoCheckRunsTheChainBeforeTheReportedEnd) {
  EXPECT_EXIT(
      {
        ManualMachine machine;
        SetExitProc(LinkSaysFirst);
        IoCheck(DosError::None, "reading", "A");
        IoCheck(DosError::PathNotFound, "opening", "C:\\NO\\FILE");
      },
      ::testing::ExitedWithCode(3), "Runtime error 3: Path not found\nwhile opening C:\\\\NO\\\\FILE\nfirst link ran\n");
}

TEST_F(ExitChainTest, TheReportStaysOnTheLocalScreen) {
  ManualMachine machine;
  ConsoleWriteLine(std::string_view("before"));
  EXPECT_EQ(ExitStatusOf([] { RunTimeError(DosError::ShortRead, "read", "C:\\BBS\\USERS.DAT"); }), 100);
  // Compared as plain text, not as a pattern, so backslashes are escaped once here.
  EXPECT_EQ(machine.ScreenText(), "before\nRuntime error 100: Disk read error\nwhile reading C:\\BBS\\USERS.DAT");
}

}  // namespace
