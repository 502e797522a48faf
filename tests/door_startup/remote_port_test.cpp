// A remote start and end as the port sees them: a driver that records every
// call made to it and can refuse an open.

#include <memory>
#include <string>
#include <vector>

#include "startup_fixture.h"

namespace {

// Stands in for the serial driver and writes each call it gets into a shared text log, which the
// tests compare with the exact sequence a start or an end should make. Install copies these static
// functions into the global portDriverTable, so the door reaches them through its normal port
// calls. The log, the open counter and the failure settings are static and outlive a single run,
// so a loop over several cases has to call Install again before each start.
struct RecordingPort {
  static inline std::vector<std::string> calls;
  // Owns the record that door.port points to. Close only nulls the caller's pointer, so the tests
  // can still look at the record afterwards.
  static inline std::unique_ptr<PortRecord> record;
  static inline int failOpen = 0;  // the n-th open fails (1-based), 0: none
  static inline std::uint16_t failCode = 0;
  static inline int opens = 0;

  static std::string Num(long v) { return std::to_string(v); }

  static void Open(PortRecord*& port, std::uint8_t index, std::uint16_t inSize, std::uint16_t outSize) {
    calls.push_back("open " + Num(index) + " " + Num(inSize) + " " + Num(outSize));
    commError = 0;
    // Counting before comparing makes the first open number 1, so the 0 set by Install matches no
    // open. With failOpen 2 the first open succeeds and the second returns a null port with
    // failCode in commError.
    if (++opens == failOpen) {
      commError = failCode;
      port = nullptr;
      return;
    }
    // This destroys the record of the previous open, so a pointer kept from before it must not be
    // used again.
    record = std::make_unique<PortRecord>();
    record->options = portOption::AfterOpen;
    record->inSize = inSize;
    record->outSize = outSize;
    record->errorHandler = PortIgnoreError;
    record->abortCheck = PortNeverAbort;
    record->portIndex = index;
    port = record.get();
  }
  static void Close(PortRecord*& port) {
    // The options are logged at close to show which bits the door had cleared by then; -1 marks a
    // close on a null port.
    calls.push_back("close options " + Num(port ? port->options : -1));
    port = nullptr;
  }
  static void SetLine(PortRecord*, std::int32_t baud, std::uint8_t parity, std::uint8_t dataBits,
                      std::uint8_t stopBits) {
    calls.push_back("line " + Num(baud) + " " + Num(parity) + " " + Num(dataBits) + " " + Num(stopBits));
  }
  static void SetModemLines(PortRecord* port, bool dtr, bool rts) {
    calls.push_back(std::string("dtr ") + (dtr ? "1" : "0") + " rts " + (rts ? "1" : "0"));
    // Out2 stays set whatever the arguments are, so "dtr 1 rts 0" leaves Out2 and Dtr in the
    // shadow.
    port->mcrShadow = static_cast<std::uint8_t>(mcrBit::Out2 | (dtr ? mcrBit::Dtr : 0) | (rts ? mcrBit::Rts : 0));
  }
  static void SetResources(std::uint8_t index, std::uint16_t base, std::uint8_t irq, std::uint8_t vector) {
    calls.push_back("resources " + Num(index) + " " + Num(base) + " " + Num(irq) + " " + Num(vector));
  }
  static void Report(PortRecord*, std::uint16_t code) { commError = code; }

  static void Install() {
    calls.clear();
    opens = 0;
    failOpen = 0;
    // Starting from the default table keeps a valid entry for the calls that are not replaced
    // here.
    portDriverTable = kDefaultPortDriverTable;
    portDriverTable.open = Open;
    portDriverTable.close = Close;
    portDriverTable.setLine = SetLine;
    portDriverTable.setModemLines = SetModemLines;
    portDriverTable.setResources = SetResources;
    portDriverTable.reportError = Report;
  }
};

class RemoteStartTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    RecordingPort::Install();
    drop.SetLocalMode(false);
    drop.SetStatusBarOn(false);
  }
};

// Options after each open: 0x77 without the restore and drop-lines bits.
const std::string kKeptOptions = std::to_string(portOption::AfterOpen & ~0x0030);

// Port 2 becomes index 1 and $2F8 becomes 760. The first open uses larger buffers and is closed
// again; the line is set only after the second. With bits 0x0030 cleared, options 0x77 become
// 0x47, logged as 71.
TEST_F(RemoteStartTest, PortIsOpenedTwiceAndLeftWithTheLineUp) {
  config.SetComPort(2);
  config.SetComBase("$2F8");
  config.SetComIrq(3);
  config.SetComVector("11");
  drop.SetBaudRate(19200);
  WriteNode();
  SetArguments({"1"});
  ASSERT_EQ(RunInitDoor(), kNoHalt);
  const std::vector<std::string> expected = {
      "resources 1 760 3 11",
      "open 1 2148 4096",
      "dtr 1 rts 0",
      "dtr 1 rts 1",
      "close options " + kKeptOptions,
      "open 1 1000 1000",
      "line 19200 0 8 1",
      "dtr 1 rts 0",
      "dtr 1 rts 1",
  };
  EXPECT_EQ(RecordingPort::calls, expected);
  // The second open replaced the first record, so equality here proves that the door holds the
  // port of the second open.
  EXPECT_EQ(door.port, RecordingPort::record.get());
  EXPECT_EQ(std::to_string(RecordingPort::record->options), kKeptOptions);
}

// A leading $ means hexadecimal, so $0B gives 11, and leading blanks are skipped. Without the $,
// 2F8 is no number and yields 0.
TEST_F(RemoteStartTest, ResourceTextsReadByTheNumberRule) {
  struct ResourceCase {
    std::string base, vector;
    std::uint8_t irq;
    std::string call;
  };
  const ResourceCase cases[] = {
      {"$2F8", "$0B", 3, "resources 0 760 3 11"},
      {"760", "11", 0, "resources 0 760 0 11"},
      {"2F8", "x", 0, "resources 0 0 0 0"},  // not numbers: the defaults
      {" ", "", 5, "resources 0 0 5 0"},
      {"", " 12", 0, "resources 0 0 0 12"},
  };
  for (const ResourceCase& c : cases) {
    RecordingPort::Install();
    ResetDoorState();
    config.SetComBase(ShortString(c.base));
    config.SetComVector(ShortString(c.vector));
    config.SetComIrq(c.irq);
    WriteNode();
    SetArguments({"1"});
    ASSERT_EQ(RunInitDoor(), kNoHalt);
    // Stops the test before front() is called on an empty vector.
    ASSERT_FALSE(RecordingPort::calls.empty());
    EXPECT_EQ(RecordingPort::calls.front(), c.call) << "[" << c.base << "] [" << c.vector << "]";
  }
}

TEST_F(RemoteStartTest, EitherOpenFailingShowsItsCodeAndEndsWithZero) {
  struct FailCase {
    int failOpen;
    std::uint16_t code;
    std::size_t callsMade;
  };
  const FailCase cases[] = {
      {1, 8906, 2},  // resources, the first open
      {2, 8, 6},     // ... DTR, RTS, close, the second open
  };
  for (const FailCase& c : cases) {
    RecordingPort::Install();
    // Must follow Install, which sets failOpen back to 0.
    RecordingPort::failOpen = c.failOpen;
    RecordingPort::failCode = c.code;
    ResetDoorState();
    WriteNode();
    // Text already on the screen shows that a failed open clears nothing: the message lands on the
    // row below it.
    ConsoleClearWindow();
    ConsoleWriteLine("before");
    SetArguments({"1"});
    EXPECT_EQ(RunInitDoor(), 0);
    EXPECT_EQ(screen->RowText(1), "before");
    EXPECT_EQ(screen->RowText(2), "\xFE Failed to open port: " + std::to_string(c.code));
    EXPECT_EQ(RecordingPort::calls.size(), c.callsMade) << "open " << c.failOpen;
    EXPECT_EQ(dir.Read("data/KVDOOR.1"), Bytes(drop.bytes));
  }
}

TEST_F(RemoteStartTest, ShutdownDrainsAndClosesThePort) {
  WriteNode();
  SetArguments({"1"});
  ASSERT_EQ(RunInitDoor(), kNoHalt);
  // Drops the calls made by the start, so the comparison sees those of the end alone.
  RecordingPort::calls.clear();
  ASSERT_EQ(RunShutdown(), kNoHalt);
  const std::vector<std::string> expected = {"close options " + kKeptOptions};
  EXPECT_EQ(RecordingPort::calls, expected);
  EXPECT_EQ(door.port, nullptr);
  EXPECT_EQ(dir.Read("data/KVDOOR.1").size(), kDropFileSize);
}

TEST_F(RemoteStartTest, LocalModeMakesNoPortCallAtAll) {
  for (std::uint8_t localByte : {1, 2, 255}) {
    RecordingPort::Install();
    ResetDoorState();
    // Written as a raw byte to cover values other than 1: any of these non-zero values has to
    // count as local.
    drop.bytes[drop_file_layout::localMode] = localByte;
    WriteNode();
    SetArguments({"1"});
    ASSERT_EQ(RunInitDoor(), kNoHalt);
    ASSERT_EQ(RunShutdown(), kNoHalt);
    // The streamed text is evaluated only when the check fails, and then the log has a first
    // entry.
    EXPECT_TRUE(RecordingPort::calls.empty()) << int(localByte) << ": " << RecordingPort::calls.front();
    EXPECT_EQ(door.port, nullptr);
  }
}

}  // namespace
