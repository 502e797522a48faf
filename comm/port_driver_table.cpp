/*
 * Supplies the starting contents of the table of port operations, so a call made with no driver
 * installed still lands in a real function. A template turns each slot's pointer type into a
 * matching stub that records the failure in the shared commError. The reportError slot differs: it
 * stores the code it is given.
 */
#include "comm/port_driver_table.h"

#include "comm/comm_error.h"

namespace {

// What every slot does while no driver is installed: say so, answer 0.
template <typename Slot>
struct NoDriver;

template <typename Result, typename... Args>
struct NoDriver<Result (*)(Args...)> {
  // Has exactly the slot's signature, so it fits without a cast. Reference arguments are not
  // touched: after receive, the caller's character is what it was before.
  static Result Call(Args...) {
    commError = commCode::NoDriver;
    // Value-initialisation gives false or 0, and the same line is valid for slots that return
    // void.
    return Result();
  }
};

template <typename Slot>
constexpr Slot kNoDriver = NoDriver<Slot>::Call;

void StoreCode(PortRecord*, std::uint16_t code) { commError = code; }

using T = PortDriverTable;

}  // namespace

const PortDriverTable kDefaultPortDriverTable = {
    .openWithLine = kNoDriver<decltype(T::openWithLine)>,
    .open = kNoDriver<decltype(T::open)>,
    .close = kNoDriver<decltype(T::close)>,
    .setLine = kNoDriver<decltype(T::setLine)>,
    .getLine = kNoDriver<decltype(T::getLine)>,
    .setModemLines = kNoDriver<decltype(T::setModemLines)>,
    .getModemLines = kNoDriver<decltype(T::getModemLines)>,
    .receive = kNoDriver<decltype(T::receive)>,
    .peek = kNoDriver<decltype(T::peek)>,
    .send = kNoDriver<decltype(T::send)>,
    .kickTransmitter = kNoDriver<decltype(T::kickTransmitter)>,
    .charReady = kNoDriver<decltype(T::charReady)>,
    .canSend = kNoDriver<decltype(T::canSend)>,
    .sendBreak = kNoDriver<decltype(T::sendBreak)>,
    .activate = kNoDriver<decltype(T::activate)>,
    .deactivate = kNoDriver<decltype(T::deactivate)>,
    .saveState = kNoDriver<decltype(T::saveState)>,
    .restoreState = kNoDriver<decltype(T::restoreState)>,
    .reportError = StoreCode,
    .lineStatus = kNoDriver<decltype(T::lineStatus)>,
    .modemStatus = kNoDriver<decltype(T::modemStatus)>,
    .setHardwareFlow = kNoDriver<decltype(T::setHardwareFlow)>,
    .hardwareFlowState = kNoDriver<decltype(T::hardwareFlowState)>,
    .setSoftwareFlow = kNoDriver<decltype(T::setSoftwareFlow)>,
    .softwareFlowState = kNoDriver<decltype(T::softwareFlowState)>,
    .setFlowChars = kNoDriver<decltype(T::setFlowChars)>,
    .bufferCounts = kNoDriver<decltype(T::bufferCounts)>,
    .flush = kNoDriver<decltype(T::flush)>,
    .setResources = kNoDriver<decltype(T::setResources)>,
    .putChar = kNoDriver<decltype(T::send)>,  // the send default serves both
};

// A writable copy: a driver can replace its slots while the defaults stay intact for PortLayerInit
// to copy again.
PortDriverTable portDriverTable = kDefaultPortDriverTable;
