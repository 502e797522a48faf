// The door kit's own end. The drop file goes back whole, so the BBS sees the
// time left and whatever the sysop and the call changed in it.

#include "door/door_shutdown.h"

#include <cstdint>
#include <string_view>

#include "comm/port_layer.h"
#include "door/capture_file.h"
#include "door/door_state.h"
#include "door/node_files.h"
#include "door/output_engine.h"
#include "door/text_drop_start.h"
#include "door/text_ops.h"
#include "door/time_keeping.h"

void ShutdownDoor() {
  if (door.dropFile.CaptureOn()) CloseCaptureFile();
  door.dropFile.SetSecondsLeft(SecondsLeft());
  // A host's text drop file is the host's own: it is never written to.
  if (!CallFromTextDropFile()) {
    const ShortString dropPath = door.nodeConfig.DataDir() + kDropFileName + IntToStr(door.nodeNumber);
    WriteDropFile(dropPath.View(), door.dropFile);
  }
  if (!door.dropFile.LocalMode()) {
    PortDrain(door.port, kDrainTicks);
    PortClose(door.port);
  }
}
