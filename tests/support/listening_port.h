#pragma once
// The TCP port a process listens on, read from /proc: what a test needs of
// a door that listens on port 0 without asking the door or its screen.

#include <sys/types.h>

// The port of a listening IPv4 socket the process holds, or -1 while it
// holds none.
int ListeningTcpPort(pid_t pid);
