/*
 * Holds the one record of the call that the door kit shares.
 */
#include "door/door_state.h"

DoorState door;

// Assigning a fresh record closes nothing: an open port or capture file must be closed first.
void ResetDoorState() { door = DoorState{}; }

bool IsAnsiCaller() { return door.terminalMode == kAnsiMode; }
