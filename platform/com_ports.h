#pragma once
// The serial ports a door of this kit can be given: COM1 to COM8 (port
// indexes 0 to 7). The communications layer's tables and the host's
// DOOR_COM<n> settings have one entry for each.

constexpr int kComPorts = 8;
