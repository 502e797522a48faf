#include "comm/port_driver_table.h"
#include "comm/port_layer.h"
#include "comm/uart_driver.h"
#include "comm/uart_interrupt.h"
#include "comm/uart_resources.h"

namespace {

// Every slot is called on the main line with interrupts enabled and takes
// the guards it needs; none is ever called from the interrupt handler.
// "Waits" below means a bounded busy-wait on LSR.
constexpr PortDriverTable kUartOperations = {
    .openWithLine = uart::PortOpenWithLine,    // allocates; waits for TEMT; hooks the vector
    .open = uart::PortOpen,                    // allocates; waits for TEMT; hooks the vector
    .close = uart::PortClose,                  // frees; also from the exit chain, with nothing else set up
    .setLine = uart::PortSetLine,              // DLAB set with interrupts disabled
    .getLine = uart::PortGetLine,              // from hardware: waits for TEMT, interrupts disabled
    .setModemLines = uart::PortSetModemLines,  // interrupts disabled briefly; never blocks
    .getModemLines = uart::PortGetModemLines,  // interrupts disabled briefly; never blocks
    .receive = uart::PortReceive,              // tells the error handler; may wait for THRE to send XON
    .peek = uart::PortPeek,                    // never blocks
    .send = uart::PortSend,                    // never waits for room; may wait for THRE
    .kickTransmitter = uart::PortKickTransmitter,  // may wait for THRE, interrupts disabled
    .charReady = uart::PortCharReady,          // polled in tight loops: one load, no guard
    .canSend = uart::PortCanSend,              // one load, no guard
    .sendBreak = uart::PortSendBreak,          // waits for THRE and TEMT, interrupts disabled
    .activate = uart::PortActivate,            // interrupts disabled throughout
    .deactivate = uart::PortDeactivate,        // interrupts disabled throughout
    .saveState = uart::PortSaveState,          // DLAB set with interrupts disabled
    .restoreState = uart::PortRestoreState,    // DLAB set with interrupts disabled; sets vectors
    .reportError = PortReportError,            // calls the client's error handler
    .lineStatus = uart::PortLineStatus,        // interrupts disabled briefly
    .modemStatus = uart::PortModemStatus,      // also from inside a guard (PortGetModemStatus)
    .setHardwareFlow = uart::PortSetHardwareFlow,      // interrupts disabled briefly
    .hardwareFlowState = uart::PortHardwareFlowState,  // interrupts disabled briefly
    .setSoftwareFlow = uart::PortSetSoftwareFlow,      // interrupts disabled briefly
    .softwareFlowState = uart::PortSoftwareFlowState,  // interrupts disabled briefly
    .setFlowChars = uart::PortSetFlowChars,    // may wait for THRE when it resumes sending
    .bufferCounts = uart::PortBufferCounts,    // before every character the door sends: loads only
    .flush = uart::PortFlush,                  // may queue an XON
    .setResources = uart::PortSetResources,    // needs no port
    .putChar = uart::PortSend,                 // the same operation as slot 9
};

static_assert(sizeof kUartOperations == kPortDriverSlots * sizeof(void (*)()),
              "the driver fills each of the 30 slots and nothing else");

}  // namespace

void UartDriverInit() {
  portDriverTable = kUartOperations;
  UartFreeAllEntryPoints();
  portResourceTable = kInitialPortResources;
}
