// The bare ncurses program bench/startup times the door against: it takes
// the terminal as a full-screen program does, shows a prompt, waits for a
// key and then prints the lines of a text file into the scrolling screen
// before it gives the terminal back.
//
// Usage: bench_startup_bare PROMPT [LIST_FILE]

#include <curses.h>

#include <clocale>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s PROMPT [LIST_FILE]\n", argv[0]);
    return 64;
  }
  std::setlocale(LC_ALL, "");
  if (initscr() == nullptr) return 1;
  raw();
  noecho();
  keypad(stdscr, TRUE);
  scrollok(stdscr, TRUE);
  addstr(argv[1]);
  refresh();
  getch();
  if (argc == 3) {
    std::FILE* list = std::fopen(argv[2], "r");
    if (list == nullptr) {
      endwin();
      std::perror(argv[2]);
      return 1;
    }
    char line[512];
    while (std::fgets(line, sizeof line, list) != nullptr) addstr(line);
    std::fclose(list);
    refresh();
  }
  endwin();
  return 0;
}
