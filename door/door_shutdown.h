#pragma once
// The door kit's own end: capture file closed, seconds left stored, drop file
// written back, port drained and closed. The caller then ends the program
// with exit status 0.

void ShutdownDoor();
