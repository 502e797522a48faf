// The composition root: the emulated PC wired to the real machine.
#include "platform/startup.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/com_ports.h"
#include "platform/dos.h"
#include "platform/dos_host.h"
#include "platform/start_help.h"
#include "platform/host/lines/fd_line.h"
#include "platform/host/lines/line_config.h"
#include "platform/host/standard_streams.h"
#include "platform/host/cp437.h"
#include "platform/host/lines/machine_lines.h"
#include "platform/host/program_options.h"
#include "platform/host/screen_dump.h"
#include "platform/host/screen_note.h"
#include "platform/host/signals.h"
#include "platform/host/telnet_library.h"
#include "platform/host/terminal_screen.h"
#include "platform/host/write_all.h"
#include "platform/pc/keyboard_buffer.h"
#include "platform/pc/machine.h"
#include "platform/pc/text_video_ram.h"

namespace {

// Never destroyed: the exit chain, atexit handlers and static destructors
// may still reach the machine after the shutdown; the process ends soon.
Machine* gMachine = nullptr;
SysopTerminal* gTerminal = nullptr;
// A terminal that did not come up stays allocated for the rest of the run
// (see TerminalAttached); kept here, it is still reachable, not leaked.
SysopTerminal* gTerminalLeftUp = nullptr;
int gTerminalOut = -1;   // where the last screen is printed
int gSysopTtyFd = -1;    // DOOR_SYSOP_TTY, when the terminal is there
bool gCallerOnStdio = false;
MachineLines* gLines = nullptr;
std::vector<int> gLinePorts;  // port indexes with a DOOR_COM<n>
std::vector<std::pair<std::string, int>> gLineIrqs;  // each line's variable and IRQ
// Lines for standard error that would land in the middle of the sysop's
// screen: written after the last screen at the end.
std::vector<std::string> gLateNotes;
// Readable when an ending signal came while the start-up waits for a caller.
int gWaitWake = -1;
// What the signal thread may touch.
std::atomic<Machine*> gWakeTarget{nullptr};
std::atomic<SysopTerminal*> gResizeTarget{nullptr};
bool gStarted = false;
bool gSystemRuns = false;  // PlatformStartup has returned
bool gShutDown = false;
bool gServicingSignal = false;

// The machine thread, with a sysop's terminal: started by the second of the
// main line, once the lines are up (the answer hook set), and the
// terminal's drawing thread, once it runs; usually that thread, so that the
// main line does not spend a thread's creation (some 0.03 ms) before the
// sysop's first screen. Without a terminal the main line starts it. Never
// once the shutdown has begun; neither side waits for the other to come.
class MachineStart {
 public:
  void DrawingThreadRuns() { Arrive(State::ThreadRuns); }
  void LinesUp() { Arrive(State::LinesUp); }
  void End() {
    std::lock_guard<std::mutex> hold(lock_);
    state_ = State::Over;
  }

 private:
  enum class State { Waiting, ThreadRuns, LinesUp, Over };
  void Arrive(State side) {
    std::lock_guard<std::mutex> hold(lock_);
    if (state_ == State::Waiting) {
      state_ = side;
    } else if (state_ != State::Over && state_ != side) {
      gMachine->Start();
      state_ = State::Over;
    }
  }
  std::mutex lock_;
  State state_ = State::Waiting;
};
MachineStart gMachineStart;

constexpr std::uint8_t kCtrlC = 0x03;
constexpr int kExitStartFailed = 1;

// A program that returns from main ends as DOS ends it: the exit chain runs.
void EndOfProgram() {
  RunExitChain();
  DiscardPendingReplacements();
  PlatformShutdown();
}

// The terminal is set up beside the rest of the start-up; what depends on
// whether it came up waits for it here. One that could not is left
// allocated: the signal thread may hold it for a resize.
bool TerminalAttached() {
  if (gTerminal == nullptr) return false;
  if (gTerminal->Attached()) return true;
  gResizeTarget.store(nullptr);
  gTerminalLeftUp = gTerminal;
  gTerminal = nullptr;
  gTerminalOut = -1;
  return false;
}

void PrintLastScreen(const ScreenDumpStyle& style) {
  const TextVideoRam& video = gMachine->Video();
  std::vector<char> text(ScreenDumpCapacity(video.Rows()));
  const std::size_t n = FormatScreenDump(video, style, text.data(), text.size());
  WriteAll(gTerminalOut, text.data(), n);
}

bool SameFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// Standard error is the caller's line (stdio): nothing of the sysop's may
// reach it.
bool StandardErrorIsTheCallers() {
  return gCallerOnStdio && (SameFile(STDERR_FILENO, STDIN_FILENO) || SameFile(STDERR_FILENO, STDOUT_FILENO));
}

// Standard error is the terminal the last screen is printed on.
bool StandardErrorIsTheSysopScreen() { return TerminalAttached() && SameFile(STDERR_FILENO, gTerminalOut); }

// Standard error, unless it is the caller's line or the sysop's screen,
// which shows the message already.
bool StandardErrorIsTheSysops() { return !StandardErrorIsTheCallers() && !StandardErrorIsTheSysopScreen(); }

void ToStandardError(const std::string& text) {
  const std::string line = text + "\n";
  WriteAll(STDERR_FILENO, line.data(), line.size());
}

// The system's text as the sysop's locale shows it: code page 437 glyphs
// in UTF-8, or their plain stand-ins; a line ends in a bare LF, as on the
// host.
std::string HostText(std::string_view cp437) {
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  std::string text;
  for (const char c : cp437) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == '\r') continue;
    if (byte == '\n' || (byte >= 0x20 && byte < 0x7F)) {
      text += c;
    } else if (utf8) {
      char encoded[4];
      text.append(encoded, EncodeUtf8(Cp437Glyph(byte), encoded));
    } else {
      text += Cp437AsciiFallback(byte);
    }
  }
  return text;
}

// A start that cannot go on ends with status 1. Once the system runs (a
// line answering when the door opens its port), its exit chain runs first,
// as on any end, with the machine still up for it.
[[noreturn]] void EndStartFailed() {
  if (gSystemRuns) {
    RunExitChain();
    DiscardPendingReplacements();
  }
  PlatformShutdown();
  std::exit(kExitStartFailed);
}

// A start-up failure: on the sysop's screen and standard error, then the
// run ends before the system starts, nothing of the BBS touched.
[[noreturn]] void FailStart(const std::string& message) {
  ShowScreenNote(gMachine->Video(), message);
  if (StandardErrorIsTheSysops()) ToStandardError(message);
  EndStartFailed();
}

// The sysop gave up waiting for a caller: a signal, or Ctrl-C at the
// keyboard (other keys typed meanwhile are not the door's).
bool WaitCancelled() {
  if (PendingEndingSignal() != 0) return true;
  while (const std::optional<std::uint16_t> key = gMachine->Keyboard().Pop()) {
    if ((*key & 0xFF) == kCtrlC) return true;
  }
  return false;
}

void ShowWaiting(const std::string& text) {
  ShowScreenNote(gMachine->Video(), text);
  if (!TerminalAttached() && StandardErrorIsTheSysops()) ToStandardError(text);
}

void NoSysopScreen(const std::string& why) {
  if (StandardErrorIsTheSysops()) ToStandardError(why + ": the sysop's screen is not shown (set TERM, e.g. TERM=xterm)");
}

// The sysop's terminal: DOOR_SYSOP_TTY when set; else the one the program
// runs in, unless that is the caller's (stdio); else none (the screen lives
// in memory).
void StartSysopTerminal(const LinesConfig& config) {
  TerminalDevice device;
  if (!config.sysopTty.empty()) {
    gSysopTtyFd = open(config.sysopTty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (gSysopTtyFd < 0) FailStart("DOOR_SYSOP_TTY=" + config.sysopTty + ": cannot open: " + std::strerror(errno));
    if (!isatty(gSysopTtyFd)) FailStart("DOOR_SYSOP_TTY=" + config.sysopTty + ": not a terminal");
    device = TerminalDevice{gSysopTtyFd, gSysopTtyFd};
  } else if (config.UsesStdio() || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return;
  }
  // A terminal curses does not know would stay blank: say why, where the
  // sysop looks, and keep the screen in memory.
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    NoSysopScreen("TERM is not set");
    return;
  }
  gTerminal = new SysopTerminal(*gMachine, device);
  const SysopTerminal::StartResult started = gTerminal->Start([] {
    RunSignalThread();
    gMachineStart.DrawingThreadRuns();
  });
  if (started == SysopTerminal::StartResult::Started) {
    gTerminalOut = device.out;
    gResizeTarget.store(gTerminal);
    return;
  }
  delete gTerminal;
  gTerminal = nullptr;
  if (started == SysopTerminal::StartResult::UnknownType) {
    NoSysopScreen("TERM=" + std::string(term) + ": unknown terminal type");
  }
}

// The program has raised DTR on a port for the first time: its line takes
// the call now, on the main line with no lock held. Giving up the wait
// ends the run as a failed start does.
void AnswerCallers() {
  if (gShutDown) return;
  CallWait wait;
  wait.wakeFd = gWaitWake;
  wait.cancelled = WaitCancelled;
  std::string error;
  switch (gLines->AnswerRaised(wait, ShowWaiting, error)) {
    case WaitResult::Answered:
      return;
    case WaitResult::Cancelled:
      EndStartFailed();
    case WaitResult::Failed:
      FailStart(error);
  }
}

// A telnet line speaks through libtelnet, which is loaded only when a line
// needs it: one that cannot be loaded fails the start as a bad value does.
void LoadLineLibraries(const LinesConfig& config) {
  for (const ConfiguredLine& line : config.lines) {
    const LineSpec& setting = line.setting;
    if (setting.kind != LineKind::Telnet && !(setting.kind == LineKind::Fd && setting.telnet)) continue;
    if (std::string why; !LoadTelnetLibrary(why)) FailStart(LineError(line, "cannot load libtelnet (" + why + ")"));
  }
}

// Each line is opened and its UART put at its address now, so that a bad
// value fails before the door starts; a caller is answered only when the
// program raises DTR on the port, so a local call or a port the door never
// opens waits for nobody.
void BringUpLines(const LinesConfig& config) {
  LoadLineLibraries(config);
  gLines = new MachineLines;
  std::string error;
  if (!gLines->Open(config, error)) FailStart(error);
  if (!gLines->Install(*gMachine, error)) FailStart(error);
  gMachine->SetAnswerHook(AnswerCallers);
}

// A standard stream the program was given as /dev/null (one it was given
// closed is held there too, and reported as not open by the stdio line).
bool IsNullDevice(int fd) {
  struct stat st {};
  struct stat null {};
  return DescriptorGiven(fd) && fstat(fd, &st) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(st.st_mode) &&
         st.st_rdev == null.st_rdev;
}

static_assert(kLinePorts == kComPorts, "a DOOR_COM<n> for each port the door can be given");

// A remote call whose port has no DOOR_COM<n>: the host's socket when it
// handed one over, else the door's standard streams (as hosts run native
// doors, on a pty they relay).
void AddTheCallsLine(const StartCall& call, LinesConfig& lines, std::string& error) {
  if (!call.error.empty()) {
    error = call.error;
    return;
  }
  if (!call.known || call.local || call.portIndex < 0 || call.portIndex >= kLinePorts) return;
  if (PlatformHasLine(call.portIndex)) return;
  const bool handedOver = call.socketFd > STDERR_FILENO && IsConnectedStreamSocket(call.socketFd);
  const std::string value = handedOver ? "fd:" + std::to_string(call.socketFd) : "stdio";
  // A host that hands its doors a socket puts /dev/null on their standard
  // streams: with a drop file that names no usable socket the call would
  // end at once, nobody told why.
  const bool nullIn = IsNullDevice(STDIN_FILENO);
  const bool nullOut = IsNullDevice(STDOUT_FILENO);
  if (!handedOver && (nullIn || nullOut)) {
    error = call.source + ": no caller: " +
            (call.socketFd > STDERR_FILENO ? "descriptor " + std::to_string(call.socketFd) + " is not a connected socket"
                                           : std::string("the file hands over no socket")) +
            ", and standard " + (nullIn && nullOut ? "input and output are" : nullIn ? "input is" : "output is") +
            " /dev/null";
    return;
  }
  if (AddCallLine(lines, call.portIndex, value, call.source)) gLinePorts.push_back(call.portIndex);
}

// The options before the door's arguments become the settings they stand
// for, before any thread exists to read the environment; the door then
// sees its own arguments only.
void TakeProgramOptions(int argc, char** argv) {
  ProgramOptions options = ReadProgramOptions(argc, argv);
  if (!options.error.empty()) {
    ToStandardError("userlist: " + options.error);
    ToStandardError("usage: userlist [--dropfile PATH] [--users KIND:PATH] <node> [1]");
    std::exit(kExitStartFailed);
  }
  for (const auto& [name, value] : options.settings) setenv(name.c_str(), value.c_str(), 1);
  const int count = static_cast<int>(options.arguments.size());
  options.arguments.push_back(nullptr);
  SetProgramArguments(count, options.arguments.data());
}

}  // namespace

void PlatformStartup(int argc, char** argv, StartCallProbe probe) {
  if (gStarted) {
    SetProgramArguments(argc, argv);
    return;
  }
  HoldClosedStandardStreams();
  TakeProgramOptions(argc, argv);
  gStarted = true;
  // What the host's locale decides here: the terminal's character set (the
  // glyphs, the keys, curses) and the language of the system's error
  // texts. Only those categories are loaded: each costs the start-up a
  // file, and no other one is used.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  // A caller's socket or pipe that goes away must end the call through the
  // door's own carrier check, not kill the process; a file that reaches the
  // size limit is a full disk to the system, not the end of the process.
  IgnoreBrokenPipes();
  IgnoreFileSizeLimit();

  gWaitWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Before any thread exists: they all inherit the blocked ending signals.
  SignalCallbacks callbacks;
  callbacks.ending = [] {
    if (Machine* m = gWakeTarget.load()) m->WakeIdle();
    if (gWaitWake >= 0) {
      const std::uint64_t one = 1;
      // A full counter is a wake already.
      [[maybe_unused]] const ssize_t n = write(gWaitWake, &one, sizeof one);
    }
  };
  callbacks.resize = [] {
    if (SysopTerminal* t = gResizeTarget.load()) t->NotifyResize();
  };
  PrepareSignalThread(std::move(callbacks));
  InstallCrashHandlers();

  MachineConfig config;
  config.threaded = true;
  gMachine = new Machine(config);
  gWakeTarget.store(gMachine);

  LinesConfig lines = ReadLinesConfig(std::getenv);
  for (const ConfiguredLine& line : lines.lines) gLinePorts.push_back(line.portIndex);
  std::string callError;
  if (probe != nullptr && lines.error.empty()) AddTheCallsLine(probe(), lines, callError);
  gCallerOnStdio = lines.UsesStdio();
  StartSysopTerminal(lines);
  // A sysop's terminal starts the signal thread from its drawing thread.
  const bool startedByTheTerminal = gTerminal != nullptr;
  if (!startedByTheTerminal) RunSignalThread();
  if (!lines.error.empty()) FailStart(lines.error);
  if (!callError.empty()) FailStart(callError);
  BringUpLines(lines);
  for (const ConfiguredLine& line : lines.lines) {
    gLineIrqs.emplace_back(LineVariable(line.portIndex), line.setting.uart.irq);
  }

  if (startedByTheTerminal) {
    gMachineStart.LinesUp();
  } else {
    gMachine->Start();
  }
  std::atexit(EndOfProgram);
  gSystemRuns = true;
}

void PlatformShutdown() {
  if (!gStarted || gShutDown) return;
  gShutDown = true;
  gMachineStart.End();
  StopSignalThread();
  gResizeTarget.store(nullptr);
  gWakeTarget.store(nullptr);
  if (gMachine) gMachine->Stop();
  if (gLines) gLines->Close();
  if (TerminalAttached()) {
    gTerminal->Stop();
    PrintLastScreen(gTerminal->DumpStyle());
    delete gTerminal;
    gTerminal = nullptr;
  }
  for (const std::string& note : gLateNotes) ToStandardError(note);
  gLateNotes.clear();
}

bool PlatformHasTerminal() { return TerminalAttached(); }

bool PlatformHasLine(int portIndex) {
  for (const int port : gLinePorts) {
    if (port == portIndex) return true;
  }
  return false;
}

namespace {

// A note for the sysop on standard error while the door runs; on the
// sysop's screen, after it rather than across it.
void NoteToSysop(const std::string& note) {
  if (StandardErrorIsTheCallers()) return;
  if (StandardErrorIsTheSysopScreen()) {
    gLateNotes.push_back(note);
  } else {
    ToStandardError(note);
  }
}

// The IRQ whose handler interrupt vector `vector` holds (the bus's IRQ 2 for
// an AT's IRQ 9, which it is routed to); -1 for a vector of no IRQ.
int IrqOfVector(std::uint8_t vector) {
  if (vector >= 0x08 && vector <= 0x0F) return vector - 0x08;
  if (vector >= 0x70 && vector <= 0x77) return vector == 0x71 ? 2 : vector - 0x70 + 8;
  return -1;
}

}  // namespace

void NoteLocalCall() {
  if (!gStarted || gShutDown || gLines == nullptr) return;
  if (!TerminalAttached()) {
    FailStart("userlist: a local call needs the sysop at a terminal: run it on one, or set DOOR_SYSOP_TTY");
  }
  for (const std::string& variable : gLines->UnansweredVariables()) NoteToSysop("local call: " + variable + " not used");
}

void NoteInterruptHandler(std::uint8_t vector) {
  static std::set<int> noted;
  if (!gSystemRuns || gShutDown || gLineIrqs.empty()) return;
  const int irq = IrqOfVector(vector);
  // The timer's and the keyboard's are the PC's own.
  if (irq < 2 || noted.count(irq) != 0) return;
  std::string others;
  for (const auto& [variable, lineIrq] : gLineIrqs) {
    if ((lineIrq == 9 ? 2 : lineIrq) == irq) return;
    others += (others.empty() ? "" : ", ") + variable + " is on IRQ " + std::to_string(lineIrq);
  }
  noted.insert(irq);
  NoteToSysop("userlist: the door's serial handler is on IRQ " + std::to_string(irq) + ", but " + others +
              ": the node configuration and irq= disagree, and the call will not be heard");
}

void PlatformFailStart(const std::string& message) { FailStart(message); }

void ReportWithoutTerminal(std::string_view text) {
  if (TerminalAttached() || !StandardErrorIsTheSysops()) return;
  ToStandardError(HostText(text));
}

void ServicePendingSignal() {
  const int signal = PendingEndingSignal();
  if (signal == 0 || gServicingSignal) return;
  // The exit chain and the shutdown call back into the platform; they must
  // not start the ending a second time.
  gServicingSignal = true;
  RunExitChain();
  DiscardPendingReplacements();
  PlatformShutdown();
  DieBySignal(signal);
}

void WaitForDescriptor(int fd, short events) {
  // While the exit chain runs for a signal, its own waits wait for what
  // they wait for.
  bool watchSignal = !gServicingSignal;
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {watchSignal ? EndingSignalFd() : -1, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;  // the read or write that follows meets the error
    }
    if (fds[1].revents & POLLIN) {
      ServicePendingSignal();
      watchSignal = false;
    }
    if (fds[0].revents != 0) return;
  }
}
