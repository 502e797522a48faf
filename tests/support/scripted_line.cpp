/*
 * Keeps queues, counters and modem lines in one shared State, which the line and its handles reach
 * under a single mutex. Bytes fed by the test wait in incoming until Read takes them, and bytes
 * that Write accepts collect in written. The loss of the caller shows in Read, in Write or at once
 * through HangUp; each way sets hungUp and clears the modem inputs, and nothing here sets hungUp
 * back.
 */
#include "tests/support/scripted_line.h"

#include <algorithm>

using Lock = std::lock_guard<std::mutex>;

ScriptedLine::ScriptedLine() : state_(std::make_shared<State>()) {}

std::size_t ScriptedLine::Read(std::uint8_t* data, std::size_t room) {
  Lock lock(state_->mutex);
  if (state_->hungUp) return 0;
  // With 3 bytes queued and room for 2, the reads give 2, then 1; the next finds the queue empty
  // and hangs up.
  if (state_->farEndClosed && state_->incoming.empty()) {
    state_->hungUp = true;
    state_->inputs = ModemInputs{};
    return 0;
  }
  const std::size_t n = std::min(room, state_->incoming.size());
  std::copy_n(state_->incoming.begin(), n, data);
  state_->incoming.erase(state_->incoming.begin(), state_->incoming.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

std::size_t ScriptedLine::Write(const std::uint8_t* data, std::size_t size) {
  Lock lock(state_->mutex);
  // Reports the full size because 0 is what a full host returns, and the writer would take that as
  // bytes still to be sent.
  if (state_->hungUp) return size;
  if (state_->resetOnWrite) {
    state_->hungUp = true;
    state_->inputs = ModemInputs{};
    return size;
  }
  // With room 5, a write of 8 takes 5 and later ones take 0 until SetRoom; SIZE_MAX is not counted
  // down, so it stays unlimited.
  const std::size_t n = std::min(size, state_->room);
  if (state_->room != SIZE_MAX) state_->room -= n;
  state_->written.append(reinterpret_cast<const char*>(data), n);
  if (n > 0) ++state_->writeCalls;
  return n;
}

ModemInputs ScriptedLine::Inputs() {
  Lock lock(state_->mutex);
  return state_->inputs;
}

void ScriptedLine::SetOutputs(bool dtr, bool rts) {
  Lock lock(state_->mutex);
  state_->dtr = dtr;
  state_->rts = rts;
  ++state_->outputChanges;
}

void ScriptedLine::SetFormat(const LineFormat& format) {
  Lock lock(state_->mutex);
  state_->format = format;
  ++state_->formatChanges;
  // The position is the present length of written, so it counts from the last TakeWritten.
  state_->formatHistory.push_back({format, state_->written.size()});
}

void ScriptedLine::Handle::Feed(std::string_view bytes) {
  Lock lock(state_->mutex);
  state_->incoming.insert(state_->incoming.end(), bytes.begin(), bytes.end());
}

void ScriptedLine::Handle::Feed(std::initializer_list<std::uint8_t> bytes) {
  Lock lock(state_->mutex);
  state_->incoming.insert(state_->incoming.end(), bytes.begin(), bytes.end());
}

std::size_t ScriptedLine::Handle::Pending() {
  Lock lock(state_->mutex);
  return state_->incoming.size();
}

std::string ScriptedLine::Handle::Written() {
  Lock lock(state_->mutex);
  return state_->written;
}

std::string ScriptedLine::Handle::TakeWritten() {
  Lock lock(state_->mutex);
  std::string taken;
  taken.swap(state_->written);
  return taken;
}

std::size_t ScriptedLine::Handle::WriteCalls() {
  Lock lock(state_->mutex);
  return state_->writeCalls;
}

void ScriptedLine::Handle::SetRoom(std::size_t bytes) {
  Lock lock(state_->mutex);
  state_->room = bytes;
}

void ScriptedLine::Handle::SetInputs(ModemInputs inputs) {
  Lock lock(state_->mutex);
  state_->inputs = inputs;
}

void ScriptedLine::Handle::SetCarrier(bool dcd) {
  Lock lock(state_->mutex);
  state_->inputs.dcd = dcd;
}

void ScriptedLine::Handle::CloseFarEnd() {
  Lock lock(state_->mutex);
  state_->farEndClosed = true;
}

void ScriptedLine::Handle::ResetOnNextWrite() {
  Lock lock(state_->mutex);
  state_->resetOnWrite = true;
}

void ScriptedLine::Handle::HangUp() {
  Lock lock(state_->mutex);
  // Bytes still in incoming stay there: Pending counts them though Read no longer gives them.
  state_->hungUp = true;
  state_->inputs = ModemInputs{};
}

bool ScriptedLine::Handle::Dtr() {
  Lock lock(state_->mutex);
  return state_->dtr;
}

bool ScriptedLine::Handle::Rts() {
  Lock lock(state_->mutex);
  return state_->rts;
}

int ScriptedLine::Handle::OutputChanges() {
  Lock lock(state_->mutex);
  return state_->outputChanges;
}

LineFormat ScriptedLine::Handle::Format() {
  Lock lock(state_->mutex);
  return state_->format;
}

int ScriptedLine::Handle::FormatChanges() {
  Lock lock(state_->mutex);
  return state_->formatChanges;
}

std::vector<ScriptedLine::State::FormatChange> ScriptedLine::Handle::FormatHistory() {
  Lock lock(state_->mutex);
  return state_->formatHistory;
}

ScriptedLinePair MakeScriptedLine() {
  auto line = std::make_unique<ScriptedLine>();
  // Taken before the line is moved away; it shares ownership of the State, so the test can still
  // look at it after the line is destroyed.
  ScriptedLine::Handle handle = line->handle();
  return ScriptedLinePair{std::move(line), std::move(handle)};
}
