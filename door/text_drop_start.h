#pragma once
// The call from a host's text drop file (DOOR32.SYS, DOOR.SYS, DORINFOx.DEF)
// named by DOOR_DROPFILE. It is read before the platform brings up the
// sysop's terminal and the lines, because it says where the caller is; from
// then on its images stand in for CONFIG.<node> and KVDOOR.<node>. The file
// is the host's: nothing is ever written back to it.
//
// The node configuration is CONFIG.<node> when SYSTEM names a directory
// that holds one (its status bar colours, directories, macros), else a
// fresh one's defaults; the port is the drop file's, at its standard
// resources.

#include "door/node_files.h"
#include "platform/startup.h"

// The probe main() hands the platform's start-up: nothing known when
// DOOR_DROPFILE is unset (the start-up is then exactly the node files'),
// else the call, or why the setting cannot be used.
StartCall ReadTextDropCall();

// True when the call came from a text drop file.
bool CallFromTextDropFile();

// The images made from it.
const NodeConfig& TextDropNodeConfig();
const DropFile& TextDropDropFile();
// A second name the caller may be listed under (DOOR.SYS's alias line),
// empty when the file has none.
const ShortString& TextDropAlias();
