// The door's start-up on any CONFIG.<node> and KVDOOR.<node>: every length
// from empty to a few bytes over the record, any field values (the serial
// port's number, base, IRQ and vector, the local and capture flags, the
// speed, the bar's colours, strings of any length byte), with a UART on
// COM1. A start that goes through is ended by the door's shutdown, and the
// drop file it writes back is the one read, the seconds left aside.
//
// Input: the two files' lengths (a word each), then the configuration's
// bytes and the drop file's. The directories the door writes into (the
// drop file's and the capture file's) are put into the configuration where
// it is long enough to hold them, so every run stays in the fuzz directory.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "comm/port_layer.h"
#include "comm/tick_timer.h"
#include "comm/uart_driver.h"
#include "door/door_shutdown.h"
#include "door/door_startup.h"
#include "door/door_state.h"
#include "door/node_files.h"
#include "fuzz/fuzz_support.h"
#include "platform/dos.h"
#include "platform/pc/uart16550.h"
#include "tests/support/halt_trap.h"
#include "tests/support/manual_machine.h"
#include "tests/support/scripted_line.h"

namespace {

constexpr std::size_t kOver = 16;

void SetUpProcess() {
  TrapHaltForever();
  std::filesystem::create_directories(FuzzPath("capture"));
  setenv("SYSTEM", FuzzDir().c_str(), 1);
  static char program[] = "userlist";
  static char node[] = "1";
  static char* arguments[] = {program, node, nullptr};
  SetProgramArguments(2, arguments);
}

// A fresh PC for every input: a start-up that takes the PIC's ports for a
// UART's must not leave its mark on the next one.
struct Node {
  Node() {
    ScriptedLinePair pair = MakeScriptedLine();
    line.emplace(pair.handle);
    InstallUart(pc.machine(), UartConfig{0x3F8, 4, UartChip::Ns16550A, false}, std::move(pair.line));
    pc.Step();
  }
  ManualMachine pc;
  std::optional<ScriptedLine::Handle> line;
};

template <std::size_t N>
std::string Image(std::string_view given, std::size_t length, std::array<std::uint8_t, N>& image) {
  image.fill(0);
  std::copy_n(given.begin(), std::min(given.size(), N), image.begin());
  std::string bytes(given.substr(0, length));
  bytes.resize(length, '\0');
  return bytes;
}

int Run(const std::function<void()>& step) { return ExitStatusOf(step); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool once = (SetUpProcess(), true);
  (void)once;
  FuzzBytes in(data, size);
  const std::size_t configLength = in.Word() % (kNodeConfigSize + kOver + 1);
  const std::size_t dropLength = in.Word() % (kDropFileSize + kOver + 1);

  NodeConfig config;
  std::string configBytes = Image(in.Take(configLength), configLength, config.bytes);
  config.SetDataDir(ShortString(FuzzDir()));
  config.SetCaptureDir(ShortString(FuzzPath("capture")));
  std::copy_n(config.bytes.begin(), std::min(configLength, kNodeConfigSize), configBytes.begin());
  DropFile drop;
  const std::string dropBytes = Image(in.Take(dropLength), dropLength, drop.bytes);

  const std::string dropPath = FuzzPath("KVDOOR.1");
  WriteWholeFile(FuzzPath("CONFIG.1"), configBytes);
  WriteWholeFile(dropPath, dropBytes);

  Node node;
  const ExitProcedure savedExit = ExitProc();
  ResetDoorState();
  SetFileMode(kFileModeDefault);
  PortLayerInit();
  UartDriverInit();
  TickTimerInit();
  node.pc.SetTime(12, 0, 0);
  const int started = Run(InitDoor);
  if (started == kNoHalt) {
    const int ended = Run(ShutdownDoor);
    FUZZ_CHECK(ended == kNoHalt, "shutdown ended with " + std::to_string(ended));
    const std::string written = ReadWholeFile(dropPath);
    FUZZ_CHECK(written.size() == kDropFileSize, std::to_string(written.size()));
    for (std::size_t i = 0; i < kDropFileSize; ++i) {
      const bool secondsLeft = i >= drop_file_layout::secondsLeft && i < drop_file_layout::secondsLeft + 4;
      if (!secondsLeft) FUZZ_CHECK(written[i] == dropBytes[i], "drop file byte " + std::to_string(i));
    }
  }
  if (door.captureFile.mode != TextMode::Closed) (void)CloseText(door.captureFile);
  CloseEveryDosHandle();
  if (ExitProc() == PortLayerExit) PortLayerExit();
  SetExitProc(savedExit);
  portRegistry.fill(nullptr);
  std::filesystem::remove(FuzzPath("capture/KVCAP1.CAP"));
  return 0;
}
