/*
 * Passes IRQ 9 on to IRQ 2's vector, sharing out the two EOIs.
 */
#include "platform/pc/bios_irq9_redirect.h"

#include "platform/pc/cpu_state.h"
#include "platform/pc/io_bus.h"
#include "platform/pc/machine.h"
#include "platform/pc/pic8259.h"

void BiosIrq9Redirect() {
  Machine& machine = CurrentMachine();
  machine.IoForProgram().Out(picPort::SlaveCommand, picCommand::Ocw2Eoi);
  if (const InterruptHandler handler = machine.Cpu().Vector(kIrq2Vector)) {
    handler();
  } else {
    // Unacknowledged, the master would hold back this and lower-priority requests.
    machine.IoForProgram().Out(picPort::MasterCommand, picCommand::Ocw2Eoi);
  }
}
