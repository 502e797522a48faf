#include "platform/host/terminal_type.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>

bool TerminalTypeKnown(int fd, std::string& why) {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    why = "TERM is not set";
    return false;
  }
  // Looked up and let go at once: curses itself sets the terminal up later.
  int error = 0;
  TERMINAL* const before = cur_term;
  if (setupterm(term, fd, &error) != OK) {
    why = "TERM=" + std::string(term) + ": unknown terminal type";
    return false;
  }
  del_curterm(cur_term);
  set_curterm(before);
  return true;
}
