// A tty path (here the slave of a pty pair the test made) as the caller's
// line: raw bytes, the program's frame on the tty, carrier, back-pressure.

#include <gtest/gtest.h>

#include <termios.h>

#include <thread>

#include "platform/host/lines/line_spec.h"
#include "platform/host/lines/open_line.h"
#include "platform/host/lines/tty_line.h"
#include "tests/host_lines/line_pump.h"
#include "tests/host_lines/pty_pair.h"
#include "tests/support/write_all.h"

namespace {

// Runs a caller's line over the slave side of a pty while the test plays the far end through the
// master. Bytes written to the master are read from the line and the other way round, and the
// terminal modes the line sets on the slave are read back through the master. The frame table
// serves two tests: one applies each row to a bare termios, the other sends it through an open
// line. The rest cover carrier, back-pressure and paths that cannot be opened as a tty. OpenTty
// returns null and fills the error when the path does not parse.
std::unique_ptr<CallerLine> OpenTty(const std::string& path, std::string& error) {
  const LineSpecResult parsed = ParseLineSpec(path, 0);
  if (!parsed.ok) {
    error = parsed.error;
    return nullptr;
  }
  return OpenLine(parsed.setting, error);
}

TEST(TtyLine, EveryByteValueGoesBothWaysAsItIs) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  std::string error;
  auto line = OpenTty(pty.slavePath, error);
  ASSERT_TRUE(line) << error;

  // All 256 values include CR, Ctrl-C and XOFF (0x13), which a tty left in its usual cooked modes
  // would translate, turn into a signal or take as flow control.
  ASSERT_TRUE(WriteAll(pty.master, AllBytes()));
  EXPECT_EQ(ReadLine(*line, 256), AllBytes());
  ASSERT_TRUE(WriteLine(*line, AllBytes()));
  EXPECT_EQ(ReadExactly(pty.master, 256), AllBytes());
}

TEST(TtyLine, TheTtyIsRawAndNeverHangsUpTheCall) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  // A serial port may have HUPCL set before the door opens it (a pty
  // starts without).
  termios before{};
  ASSERT_EQ(tcgetattr(pty.master, &before), 0);
  before.c_cflag |= HUPCL;
  ASSERT_EQ(tcsetattr(pty.master, TCSANOW, &before), 0);
  // tcsetattr succeeds if it could make any of the changes asked for, so only reading the modes
  // back shows that HUPCL is really set. Without that, the later check that it is clear would
  // prove nothing.
  ASSERT_EQ(tcgetattr(pty.master, &before), 0);
  ASSERT_TRUE(before.c_cflag & HUPCL);
  std::string error;
  auto line = OpenTty(pty.slavePath, error);
  ASSERT_TRUE(line) << error;
  termios modes{};
  ASSERT_EQ(tcgetattr(pty.master, &modes), 0);
  EXPECT_FALSE(modes.c_cflag & HUPCL);
  EXPECT_TRUE(modes.c_cflag & CLOCAL);
  EXPECT_TRUE(modes.c_cflag & CREAD);
  EXPECT_FALSE(modes.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(modes.c_iflag & (ICRNL | IXON));
  EXPECT_FALSE(modes.c_oflag & OPOST);
}

struct FrameRow {
  LineFormat format;
  speed_t speed;
  tcflag_t size;
  tcflag_t parity;  // PARENB, PARODD and CMSPAR as they must be
  bool twoStops;
};

// The first number divides 115200: 12 gives 9600, 96 gives 1200. A rate between two standard
// speeds takes the nearer one: 115200/7 is 16457, which is 2743 from 19200 but 6857 from 9600.
// With CMSPAR, PARODD selects mark parity and its absence selects space.
const FrameRow kFrames[] = {
    {{12, 8, 1, LineParity::None, false}, B9600, CS8, 0, false},
    {{1, 8, 1, LineParity::None, false}, B115200, CS8, 0, false},
    {{3, 7, 1, LineParity::Even, false}, B38400, CS7, PARENB, false},
    {{96, 7, 2, LineParity::Odd, false}, B1200, CS7, PARENB | PARODD, true},
    {{6, 5, 2, LineParity::Mark, false}, B19200, CS5, PARENB | CMSPAR | PARODD, true},
    {{2, 6, 1, LineParity::Space, false}, B57600, CS6, PARENB | CMSPAR, false},
    {{7, 8, 1, LineParity::None, false}, B19200, CS8, 0, false},   // 16457 baud: nearest 19200
    {{1047, 8, 1, LineParity::None, false}, B110, CS8, 0, false},  // 110.03 baud
    {{0, 8, 1, LineParity::None, false}, B50, CS8, 0, false},      // divisor 65536: 1.76 baud
    {{48, 8, 1, LineParity::None, true}, B2400, CS8, 0, false},    // break held: the frame as ever
};

std::string Describe(const LineFormat& format) {
  return ::testing::PrintToString(format.divisor) + " " + std::to_string(format.dataBits) + "/" +
         std::to_string(static_cast<int>(format.parity)) + "/" + std::to_string(format.stopBits);
}

TEST(TtyLine, TheProgramsFrameBecomesTheTtyModes) {
  for (const FrameRow& row : kFrames) {
    SCOPED_TRACE(Describe(row.format));
    termios modes{};
    // Starts with the size, parity and stop bits all set, so a row such as 8 bits, no parity, one
    // stop passes only if SetFrameModes clears old bits as well as setting new ones. CREAD and
    // CLOCAL must survive it.
    modes.c_cflag = CS8 | PARENB | PARODD | CMSPAR | CSTOPB | CREAD | CLOCAL;
    SetFrameModes(modes, row.format);
    EXPECT_EQ(cfgetospeed(&modes), row.speed);
    EXPECT_EQ(cfgetispeed(&modes), row.speed);
    EXPECT_EQ(modes.c_cflag & CSIZE, row.size);
    EXPECT_EQ(modes.c_cflag & (PARENB | PARODD | CMSPAR), row.parity);
    EXPECT_EQ((modes.c_cflag & CSTOPB) != 0, row.twoStops);
    EXPECT_EQ(modes.c_cflag & (CREAD | CLOCAL), tcflag_t{CREAD | CLOCAL});
  }
}

TEST(TtyLine, TheFrameReachesTheTty) {
  // A pty keeps 8 bits without parity whatever it is told; speed and stop
  // bits it keeps as set.
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  std::string error;
  auto line = OpenTty(pty.slavePath, error);
  ASSERT_TRUE(line) << error;
  // One open line takes all the rows in turn, so each frame has to replace the one before it.
  for (const FrameRow& row : kFrames) {
    SCOPED_TRACE(Describe(row.format));
    line->SetFormat(row.format);
    termios modes{};
    ASSERT_EQ(tcgetattr(pty.master, &modes), 0);
    EXPECT_EQ(cfgetospeed(&modes), row.speed);
    EXPECT_EQ((modes.c_cflag & CSTOPB) != 0, row.twoStops);
    EXPECT_FALSE(modes.c_cflag & HUPCL);
  }
  // The line still carries bytes after all those changes.
  ASSERT_TRUE(WriteLine(*line, "ok"));
  EXPECT_EQ(ReadExactly(pty.master, 2), "ok");
}

TEST(TtyLine, APtySlaveHasCarrierUntilItsFarEndCloses) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  std::string error;
  auto line = OpenTty(pty.slavePath, error);
  ASSERT_TRUE(line) << error;
  EXPECT_EQ(line->Inputs(), (ModemInputs{true, true, true, false}));
  // Raising and lowering DTR and RTS on a line without modem lines is
  // harmless.
  line->SetOutputs(true, true);
  line->SetOutputs(false, false);
  EXPECT_TRUE(line->Inputs().dcd);
  ASSERT_TRUE(WriteAll(pty.master, "bye"));
  EXPECT_EQ(ReadLine(*line, 3), "bye");
  pty.CloseMaster();
  EXPECT_TRUE(WaitForCarrierDrop(*line));
  EXPECT_EQ(line->Inputs(), ModemInputs{});
  // After the hang-up the line still reports all 4 bytes as taken. A count of 0 would look like a
  // full line, and a program retrying would never get past it.
  EXPECT_EQ(line->Write(reinterpret_cast<const std::uint8_t*>("lost"), 4), 4u);
}

TEST(TtyLine, AFarEndThatStopsReadingHoldsTheProgramBackAndLosesNothing) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  std::string error;
  auto line = OpenTty(pty.slavePath, error);
  ASSERT_TRUE(line) << error;
  constexpr std::size_t kLimit = 16 << 20;
  // Nothing reads the master yet, so the line has to stop taking bytes at some point; the limit
  // only ends the attempt if it never does.
  const std::size_t taken = FillLine(*line, kLimit);
  ASSERT_LT(taken, kLimit) << "the tty never filled";
  const std::size_t total = taken + 20'000;
  std::string received;
  // The far end must read on its own thread while the rest is written, because the tty is already
  // full. The string may be looked at only after the join.
  std::thread reader([&] { received = ReadExactly(pty.master, total); });
  // The pattern carries on at the offset where filling stopped: had 4096 bytes been taken, this
  // would write bytes 4096 to 24095, and the reader would expect one unbroken pattern of 24096.
  const bool wrote = WriteLine(*line, Pattern(taken, total - taken));
  reader.join();
  EXPECT_TRUE(wrote);
  EXPECT_EQ(received.size(), total);
  EXPECT_TRUE(received == Pattern(0, total)) << "bytes lost, doubled or out of order";
}

TEST(TtyLine, APathThatIsNoUsableTtyIsReported) {
  const struct {
    const char* path;
    const char* error;
  } rows[] = {
      {"/nonexistent/ttyS0", "cannot open: No such file or directory"},
      {"/dev/null", "not a terminal"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    std::string error;
    EXPECT_FALSE(OpenTty(row.path, error));
    EXPECT_EQ(error, row.error);
  }
}

}  // namespace
