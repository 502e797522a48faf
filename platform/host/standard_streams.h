#pragma once
// Descriptors 0-2 are the standard streams. A BBS may start the door with
// one of them closed; the next descriptor the door makes (an eventfd, a
// socket, a file) would then take that number and be read or written as
// the stream. So a closed one is held on /dev/null from the start, and
// remembered as closed.

// Called first thing, before the program makes any descriptor of its own.
void HoldClosedStandardStreams();

// `fd` is open as the program was given it: false for a descriptor that is
// not open, and for a standard stream that was closed at the start.
bool DescriptorGiven(int fd);
