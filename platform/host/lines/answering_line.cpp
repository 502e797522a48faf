/*
 * Every call here first asks Through, which refuses until the call is on and, on its first
 * success, replays the stored format and outputs before that call goes further.
 */
#include "platform/host/lines/answering_line.h"

bool AnsweringLine::Through() {
  if (!IsAnswered()) return false;
  // Later calls find the flag set, so stored settings are replayed once and cannot overwrite newer
  // ones; a setting the program never made is not sent at all.
  if (!handedDown_) {
    handedDown_ = true;
    if (format_) line_->SetFormat(*format_);
    if (outputs_) line_->SetOutputs(outputs_->dtr, outputs_->rts);
  }
  return true;
}

std::size_t AnsweringLine::Read(std::uint8_t* data, std::size_t room) {
  return Through() ? line_->Read(data, room) : 0;
}

std::size_t AnsweringLine::Write(const std::uint8_t* data, std::size_t size) {
  // No carrier: the bytes leave the chip and are lost, as on a dead line.
  return Through() ? line_->Write(data, size) : size;
}

ModemInputs AnsweringLine::Inputs() { return Through() ? line_->Inputs() : ModemInputs{}; }

void AnsweringLine::SetOutputs(bool dtr, bool rts) {
  if (Through()) {
    line_->SetOutputs(dtr, rts);
  } else {
    outputs_ = Outputs{dtr, rts};
  }
}

void AnsweringLine::SetFormat(const LineFormat& format) {
  if (Through()) {
    line_->SetFormat(format);
  } else {
    format_ = format;
  }
}

void AnsweringLine::AddPollFds(std::vector<pollfd>& fds, bool wantRead, bool wantWrite) {
  if (Through()) line_->AddPollFds(fds, wantRead, wantWrite);
}

std::chrono::microseconds AnsweringLine::NextCheckIn() {
  return Through() ? line_->NextCheckIn() : std::chrono::microseconds(-1);
}
