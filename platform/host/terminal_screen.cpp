#include "platform/host/terminal_screen.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/cp437.h"
#include "platform/host/signals.h"
#include "platform/host/terminal_colours.h"
#include "platform/host/terminal_keys.h"
#include "platform/pc/keyboard_buffer.h"
#include "platform/pc/machine.h"
#include "platform/pc/text_video_ram.h"

namespace {

using Clock = std::chrono::steady_clock;

// About 60 frames a second at most while the door floods the screen: it
// costs the terminal no more than that. A change after a quiet frame's time
// is drawn at once, and so is everything once the door waits for a key.
constexpr auto kFrameInterval = std::chrono::milliseconds(16);
// Keys taken in one read at the most: a paste into the sysop's terminal
// must hold neither thread in the read, nor its keys in memory, for as long
// as the paste lasts. Whatever is left is read on the next round.
constexpr std::size_t kKeysPerRead = 256;
// ncurses' own wait for the rest of a key sequence after ESC.
constexpr int kCursesEscDelayMs = 25;
// A space, light grey on black: what the PC clears its screen with.
constexpr std::uint16_t kBlankCell = 0x0720;

// Cursor shape (INT 10h AH=01h): the scan lines live in bits 0-4.
constexpr std::uint8_t kScanLineBits = 0x1F;
constexpr int kBlockCursorLines = 4;
constexpr int kCursorHidden = 0;
constexpr int kCursorNormal = 1;
constexpr int kCursorBlock = 2;

constexpr std::uint8_t kMonochromeMode = 7;

int MillisUntil(Clock::time_point deadline, Clock::time_point now) {
  if (deadline <= now) return 0;
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
  return static_cast<int>((us + 999) / 1000);
}

// A stream of our own on a duplicate of `fd`, or the process's own stream
// when `fd` is its standard one.
FILE* OpenStream(int fd, int standardFd, FILE* standard, const char* mode) {
  if (fd == standardFd) return standard;
  const int copy = dup(fd);
  if (copy < 0) return nullptr;
  FILE* stream = fdopen(copy, mode);
  if (stream == nullptr) close(copy);
  return stream;
}

void CloseStream(FILE*& stream) {
  if (stream != nullptr && stream != stdin && stream != stdout) std::fclose(stream);
  stream = nullptr;
}

// Whether the terminfo database describes TERM's type, looked up and let go
// at once, with nothing written to the terminal on `fd`.
bool TerminalTypeKnown(int fd) {
  int error = 0;
  TERMINAL* const before = cur_term;
  if (setupterm(nullptr, fd, &error) != OK) return false;
  del_curterm(cur_term);
  set_curterm(before);
  return true;
}

std::string TerminfoString(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

}  // namespace

struct SysopTerminal::Impl {
  Impl(Machine& m, TerminalDevice d) : machine(m), video(m.Video()), device(d) {}

  Machine& machine;
  TextVideoRam& video;
  const TerminalDevice device;
  // curses' streams on the device: the process's own for standard input
  // and output, else ours (closed by Stop, the device stays open).
  FILE* inStream = nullptr;
  FILE* outStream = nullptr;

  // ---- shared between threads ----
  // Held for every curses call and over everything under "curses' side"
  // below: by the drawing thread whenever it is not asleep in poll(), and
  // by the main line for the moment it draws from its idle wait.
  std::mutex curses;
  int wakeFd = -1;
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> resizePending{false};
  std::thread drawer;
  std::function<void()> onDrawingThread;  // set before the thread starts
  // Main line only: running, and what it found of curses' set-up.
  bool running = false;
  std::optional<bool> attached;
  termios saved{};
  bool haveSaved = false;

  // Written by SetUp, read by both threads after.
  TerminalPalette palette;
  bool utf8 = false;

  // ---- curses' side: under the lock ----
  // Curses is set up by whichever thread needs it first: the drawing
  // thread as it starts, or the main line at its first wait for a key (or
  // when it asks whether the terminal came up), so neither waits for the
  // other to be scheduled.
  bool setUpTried = false;
  bool setUpOk = false;
  SCREEN* screen = nullptr;
  bool monochrome = false;
  std::array<wchar_t, 256> glyphs{};
  std::vector<std::uint32_t> shadow;
  std::vector<std::uint16_t> cells;  // the memory as this frame reads it
  std::array<cchar_t, TextVideoRam::kColumns> run{};  // changed cells of a row, as curses takes them
  int shadowRows = 0;
  int terminalRows = 0;
  int terminalColumns = 0;
  std::uint32_t lastBell = 0;
  int cursorMode = -1;
  // The cursor as the last frame placed it (row, column, start, end lines).
  std::array<int, 4> cursorDrawn{-1, -1, -1, -1};
  KeyDecoder decoder;
  bool drawPending = false;
  Clock::time_point nextDraw{};
  std::vector<std::uint16_t> keys;
  // The last read stopped at kKeysPerRead: curses may hold more that no
  // poll shows, so the drawing thread reads again without waiting.
  bool inputLeft = false;

  void Wake() {
    const std::uint64_t one = 1;
    // A full eventfd already means "wake"; nothing is lost when this fails.
    [[maybe_unused]] ssize_t n = write(wakeFd, &one, sizeof one);
  }

  bool SetUp();
  bool SetUpOnce();
  bool SetUpOrCheckType();
  void Run();
  void Release();
  void Loop();
  // What the keyboard has, to the read that finds nothing (curses may hold
  // bytes of its own that no poll shows) or to kKeysPerRead keys; sets
  // inputLeft.
  void ReadInput();
  void PushKeys(std::vector<std::uint16_t>& taken);
  void DrawFromIdle();
  bool ShowsAllThereIs();
  std::array<int, 4> DrawnCursor() const {
    return {video.CursorRow(), video.CursorColumn(), video.CursorStart(), video.CursorEnd()};
  }
  void Resize();
  void Draw(Clock::time_point now);
  bool DrawRow(int row, int width);
  void CellGlyph(std::uint16_t cell, cchar_t& glyph);
  void DrawSizeNote(int rows);
  void PlaceCursor(int drawRows, int drawColumns);
};

bool SysopTerminal::Impl::SetUp() {
  screen = newterm(nullptr, outStream, inStream);
  if (screen == nullptr) return false;
  set_term(screen);
  // raw: Ctrl-C, Ctrl-S, Ctrl-Z and the rest are keys of the door, as on a PC.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(kCursesEscDelayMs);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);

  palette = SetUpColourPairs();
  const char* codeset = nl_langinfo(CODESET);
  utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const char32_t glyph = Cp437Glyph(byte);
    const bool fits = utf8 && wcwidth(static_cast<wchar_t>(glyph)) == 1;
    glyphs[b] = fits ? static_cast<wchar_t>(glyph) : static_cast<wchar_t>(Cp437AsciiFallback(byte));
  }
  monochrome = machine.VideoMode() == kMonochromeMode;

  // What a crash handler must write to give the terminal back, taken from
  // this terminal's own description.
  std::string reset = TerminfoString("rmkx") + TerminfoString("rmcup") + TerminfoString("cnorm") +
                      TerminfoString("sgr0");
  if (haveSaved) ArmCrashRestore(device.out, saved, reset.c_str());
  ScreenDumpStyle style;
  style.sixteenColours = palette.sixteen;
  style.utf8 = utf8;
  SetCrashScreen(&video, style);
  return true;
}

bool SysopTerminal::Impl::SetUpOnce() {
  if (!setUpTried) {
    setUpTried = true;
    setUpOk = SetUp();
  }
  return setUpOk;
}

// Before any thread of this object runs. A terminal that takes output has
// curses set up now, which is also the test that its type is known. One
// that does not would hold the start in curses' first write: only its type
// is looked up here, without a write, and the set-up is left for later.
bool SysopTerminal::Impl::SetUpOrCheckType() {
  pollfd out{device.out, POLLOUT, 0};
  if (poll(&out, 1, 0) == 1 && (out.revents & POLLOUT) != 0) {
    std::lock_guard<std::mutex> lock(curses);
    attached = SetUpOnce();
    return *attached;
  }
  return TerminalTypeKnown(device.out);
}

void SysopTerminal::Impl::Run() {
  if (onDrawingThread) onDrawingThread();
  std::unique_lock<std::mutex> lock(curses);
  if (!SetUpOnce()) return;
  lock.unlock();
  Loop();
  lock.lock();
  endwin();
  delscreen(screen);
  screen = nullptr;
}

// What Start took, given back once the drawing thread has ended. The wake-up
// descriptor stays: the signal thread may still ask for a resize.
void SysopTerminal::Impl::Release() {
  if (drawer.joinable()) drawer.join();
  DisarmCrashRestore();
  CloseStream(inStream);
  CloseStream(outStream);
}

// Sleeps in poll() on the keyboard, the wake-up descriptor and the video
// memory's change notice, which each frame arms again: a flood of writes
// costs one wake a frame, and a still screen none. Nothing is drawn before
// the program has written something: the first frame is the door's own
// screen (its prompt, once it waits there), not the blank one of power-on.
void SysopTerminal::Impl::Loop() {
  pollfd fds[3] = {{device.in, POLLIN, 0}, {wakeFd, POLLIN, 0}, {video.ChangeNoticeFd(), POLLIN, 0}};
  std::vector<std::uint16_t> taken;
  std::unique_lock<std::mutex> lock(curses);
  for (;;) {
    Clock::time_point now = Clock::now();
    int timeout = -1;
    if (decoder.Pending()) timeout = MillisUntil(decoder.Deadline(), now);
    if (drawPending) {
      const int untilFrame = MillisUntil(nextDraw, now);
      timeout = timeout < 0 ? untilFrame : std::min(timeout, untilFrame);
    }
    if (inputLeft) timeout = 0;
    lock.unlock();
    const int ready = poll(fds, 3, timeout);
    if (ready < 0 && errno != EINTR) break;
    lock.lock();
    now = Clock::now();
    if (fds[1].revents & POLLIN) {
      std::uint64_t count;
      [[maybe_unused]] ssize_t n = read(wakeFd, &count, sizeof count);
    }
    if (fds[2].revents & POLLIN) {
      video.TakeChangeNotice();
      drawPending = true;
    }
    if (stopRequested.load()) break;
    if (resizePending.exchange(false)) Resize();
    if ((fds[0].revents & POLLIN) || inputLeft) {
      ReadInput();
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      fds[0].fd = -1;  // the terminal went away: no more keys, keep drawing into the void
    }
    decoder.Tick(Clock::now(), keys);
    if (!keys.empty()) {
      taken.swap(keys);
      lock.unlock();
      PushKeys(taken);
      lock.lock();
    }
    const bool wanted = video.TakeFrameRequest();
    if (drawPending && (wanted || now >= nextDraw)) Draw(now);
  }
}

void SysopTerminal::Impl::ReadInput() {
  wint_t value;
  inputLeft = false;
  for (;;) {
    if (keys.size() >= kKeysPerRead) {
      inputLeft = true;
      return;
    }
    const int kind = wget_wch(stdscr, &value);
    // Taken after the read: ncurses may have waited inside it for the rest
    // of a sequence, and the decoder's windows run from each byte's arrival.
    const Clock::time_point now = Clock::now();
    if (kind == ERR) break;
    if (kind == KEY_CODE_YES && value == KEY_RESIZE) {
      // resizeterm's own note that it resized; the resize is done already.
      shadowRows = 0;
      drawPending = true;
      continue;
    }
    decoder.Feed(TerminalInput{kind == KEY_CODE_YES, static_cast<std::uint32_t>(value)}, now, keys);
  }
}

// Each key wakes an idle wait as it goes into the buffer. Called without
// the curses lock.
void SysopTerminal::Impl::PushKeys(std::vector<std::uint16_t>& taken) {
  for (std::uint16_t key : taken) machine.Keyboard().Push(key);
  taken.clear();
}

// The main line is about to sleep in its wait for a key: what it left on
// the screen (its prompt, say) is drawn here and now, rather than handed to
// the drawing thread and drawn once that thread is scheduled. Unless that
// thread is at curses already, or the terminal is not taking output (a
// stalled connection must not hold the main line up); then the frame
// request that follows wakes the drawing thread.
void SysopTerminal::Impl::DrawFromIdle() {
  std::unique_lock<std::mutex> lock(curses, std::try_to_lock);
  if (!lock.owns_lock() || !SetUpOnce()) return;
  if (!drawPending && !video.ChangedSinceArmed()) return;
  if (!drawPending && ShowsAllThereIs()) return;
  pollfd out{device.out, POLLOUT, 0};
  if (poll(&out, 1, 0) != 1 || (out.revents & POLLOUT) == 0) return;
  // The notice this frame answers: the drawing thread need not wake for it.
  video.TakeChangeNotice();
  Draw(Clock::now());
}

// Memory written again as it was (a bar redrawn each second with the same
// minutes) needs no frame: armed again, the cells and the cursor are what
// the last frame showed. Costs no system call, which a frame would.
bool SysopTerminal::Impl::ShowsAllThereIs() {
  video.ArmChangeNotice();
  const int rows = video.Rows();
  int termRows = 0;
  int termColumns = 0;
  getmaxyx(stdscr, termRows, termColumns);
  if (rows != shadowRows || termRows != terminalRows || termColumns != terminalColumns) return false;
  if (termRows < rows || termColumns < TextVideoRam::kColumns || video.BellCount() != lastBell) return false;
  if (DrawnCursor() != cursorDrawn) return false;
  cells.resize(static_cast<std::size_t>(rows) * TextVideoRam::kColumns);
  video.ReadCells(cells.data());
  return std::equal(cells.begin(), cells.end(), shadow.begin());
}

void SysopTerminal::Impl::Resize() {
  winsize size{};
  if (ioctl(device.out, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      is_term_resized(size.ws_row, size.ws_col)) {
    resizeterm(size.ws_row, size.ws_col);
  }
  shadowRows = 0;  // everything again
  drawPending = true;
  nextDraw = Clock::time_point{};
}

void SysopTerminal::Impl::Draw(Clock::time_point now) {
  // Armed before the cells are read: a change made while drawing wakes the
  // loop for another frame.
  video.ArmChangeNotice();
  const int rows = video.Rows();
  int termRows = 0;
  int termColumns = 0;
  getmaxyx(stdscr, termRows, termColumns);

  cells.resize(static_cast<std::size_t>(rows) * TextVideoRam::kColumns);
  video.ReadCells(cells.data());
  bool erased = false;
  if (rows != shadowRows || termRows != terminalRows || termColumns != terminalColumns) {
    // Everything again, on a window filled with the PC's blank: the cells
    // that hold it (most of a screen) need not be copied in one by one.
    // The window's own background stays what it was.
    cchar_t background;
    cchar_t blank;
    wgetbkgrnd(stdscr, &background);
    CellGlyph(kBlankCell, blank);
    wbkgrndset(stdscr, &blank);
    erase();
    wbkgrndset(stdscr, &background);
    shadow.assign(static_cast<std::size_t>(rows) * TextVideoRam::kColumns, kBlankCell);
    shadowRows = rows;
    terminalRows = termRows;
    terminalColumns = termColumns;
    cursorMode = -1;
    erased = true;
  }
  const bool cut = termRows < rows || termColumns < TextVideoRam::kColumns;
  // A terminal too small for the screen shows its top left part and gives
  // its last line to a note saying so.
  const int drawRows = std::max(0, std::min(rows, cut ? termRows - 1 : termRows));
  const int drawColumns = std::min(TextVideoRam::kColumns, termColumns);
  bool changed = cut || erased;
  for (int r = 0; r < drawRows; ++r) changed = DrawRow(r, drawColumns) || changed;
  if (cut) DrawSizeNote(rows);

  const std::uint32_t bells = video.BellCount();
  if (bells != lastBell) {
    lastBell = bells;
    beep();
    changed = true;
  }
  const std::array<int, 4> cursor = DrawnCursor();
  // Memory written again as it was shows nothing new: curses is not asked
  // to compare its screens.
  if (changed || cursor != cursorDrawn) {
    cursorDrawn = cursor;
    PlaceCursor(drawRows, drawColumns);
    wnoutrefresh(stdscr);
    doupdate();
  }

  drawPending = false;
  nextDraw = now + kFrameInterval;
}

// The row's changed cells, each run of them in one call: curses copies a
// run into its window without the per-character work of adding text (no
// cursor to advance, no wrap at the edge, the bottom right cell as any
// other). False when no cell of the row changed.
bool SysopTerminal::Impl::DrawRow(int row, int width) {
  const std::size_t first = static_cast<std::size_t>(row) * TextVideoRam::kColumns;
  const std::uint16_t* line = cells.data() + first;
  std::uint32_t* seen = shadow.data() + first;
  bool changed = false;
  int c = 0;
  while (c < width) {
    if (seen[c] == line[c]) {
      ++c;
      continue;
    }
    const int start = c;
    int n = 0;
    for (; c < width && seen[c] != line[c]; ++c, ++n) {
      // A cell like the one before it (a run of blanks, a line of one
      // colour) copies that one's rendition.
      if (n > 0 && line[c] == line[c - 1]) {
        run[n] = run[n - 1];
      } else {
        CellGlyph(line[c], run[n]);
      }
      seen[c] = line[c];
    }
    mvadd_wchnstr(row, start, run.data(), n);
    changed = true;
  }
  return changed;
}

void SysopTerminal::Impl::CellGlyph(std::uint16_t cell, cchar_t& glyph) {
  short pair = 0;
  bool invisible = false;
  const attr_t rendition =
      CellRendition(static_cast<std::uint8_t>(cell >> 8), palette, monochrome, pair, invisible);
  const wchar_t text[2] = {invisible ? L' ' : glyphs[cell & 0xFF], L'\0'};
  setcchar(&glyph, text, rendition, pair, nullptr);
}

void SysopTerminal::Impl::DrawSizeNote(int rows) {
  const std::string note = "[terminal " + std::to_string(terminalColumns) + "x" +
                           std::to_string(terminalRows) + " shows part of the 80x" +
                           std::to_string(rows) + " screen]";
  std::string line = note;
  line.resize(static_cast<std::size_t>(terminalColumns), ' ');
  attrset(A_REVERSE);
  mvaddnstr(terminalRows - 1, 0, line.c_str(), terminalColumns - (terminalRows == 1 ? 1 : 0));
  attrset(A_NORMAL);
}

void SysopTerminal::Impl::PlaceCursor(int drawRows, int drawColumns) {
  const int row = video.CursorRow();
  const int column = video.CursorColumn();
  int mode = kCursorHidden;
  if (video.CursorVisible() && row >= 0 && row < drawRows && column >= 0 && column < drawColumns) {
    const int start = video.CursorStart() & kScanLineBits;
    const int end = video.CursorEnd() & kScanLineBits;
    mode = (end >= start && end - start >= kBlockCursorLines) ? kCursorBlock : kCursorNormal;
    move(row, column);
  }
  if (mode != cursorMode) {
    // The block cursor's sequence alone does not undo a hidden cursor on
    // every terminal: show the plain one first. A terminal without a block
    // cursor keeps the plain one.
    if (mode == kCursorBlock) curs_set(kCursorNormal);
    if (curs_set(mode) == ERR && mode == kCursorBlock) curs_set(kCursorNormal);
    cursorMode = mode;
  }
}

SysopTerminal::SysopTerminal(Machine& machine, TerminalDevice device)
    : impl_(std::make_unique<Impl>(machine, device)) {}

SysopTerminal::~SysopTerminal() { Stop(); }

SysopTerminal::StartResult SysopTerminal::Start(std::function<void()> onDrawingThread) {
  Impl& s = *impl_;
  if (s.running) return StartResult::Started;
  if (!s.video.OpenChangeNotice()) return StartResult::Failed;
  s.inStream = OpenStream(s.device.in, STDIN_FILENO, stdin, "r");
  s.outStream = OpenStream(s.device.out, STDOUT_FILENO, stdout, "w");
  if (s.inStream != nullptr && s.outStream != nullptr) s.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (s.wakeFd < 0) {
    CloseStream(s.inStream);
    CloseStream(s.outStream);
    return StartResult::Failed;
  }
  s.haveSaved = tcgetattr(s.device.in, &s.saved) == 0;
  if (!s.SetUpOrCheckType()) {
    close(s.wakeFd);
    s.wakeFd = -1;
    CloseStream(s.inStream);
    CloseStream(s.outStream);
    return StartResult::UnknownType;
  }
  // Armed before the program goes on: its first change is heard. Start-up
  // writes the screen in a burst, and the first frame waits for the
  // burst's end (the program waiting for a key) or for a frame's time.
  s.video.ArmChangeNotice();
  s.nextDraw = Clock::now() + kFrameInterval;
  s.onDrawingThread = std::move(onDrawingThread);
  s.drawer = std::thread([&s] { s.Run(); });
  s.machine.ShowBeforeIdle([&s] { s.DrawFromIdle(); });
  s.running = true;
  return StartResult::Started;
}

bool SysopTerminal::Attached() {
  Impl& s = *impl_;
  if (s.attached) return *s.attached;
  if (!s.running) return false;
  {
    std::lock_guard<std::mutex> lock(s.curses);
    s.attached = s.SetUpOnce();
  }
  if (!*s.attached) {
    s.running = false;
    s.machine.ShowBeforeIdle({});
    s.Release();
  }
  return *s.attached;
}

void SysopTerminal::Stop() {
  Impl& s = *impl_;
  if (!s.running) return;
  s.running = false;
  s.machine.ShowBeforeIdle({});
  s.stopRequested.store(true);
  s.Wake();
  s.drawer.join();
  close(s.wakeFd);
  s.wakeFd = -1;
  // endwin gave back the modes curses found; the saved ones are what the
  // shell had before us, in case something changed them meanwhile.
  if (s.haveSaved) tcsetattr(s.device.in, TCSADRAIN, &s.saved);
  s.Release();
}

void SysopTerminal::NotifyResize() {
  impl_->resizePending.store(true);
  if (impl_->wakeFd >= 0) impl_->Wake();
}

ScreenDumpStyle SysopTerminal::DumpStyle() const {
  ScreenDumpStyle style;
  style.sixteenColours = impl_->palette.sixteen;
  style.utf8 = impl_->utf8;
  winsize size{};
  if (ioctl(impl_->device.out, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    style.width = std::min<int>(size.ws_col, TextVideoRam::kColumns);
  }
  return style;
}
