#include "door/capture_file.h"

#include "door/door_state.h"
#include "door/text_ops.h"
#include "platform/dos.h"

namespace {

ExitProcedure previousExit = nullptr;
bool exitLinked = false;

// Output waits in the text file's buffer until it fills; an end that skips
// the door shutdown (the lister's own end, a fatal I/O error) would lose that
// tail, so every end closes a capture file left open.
void CaptureFileExit() {
  SetExitProc(previousExit);
  exitLinked = false;
  if (door.captureFile.mode == TextMode::Closed) return;
  DosError result = CloseText(door.captureFile);
  // An end that is already an error (a failed capture write, most likely)
  // has made its report; a second one about the same file adds nothing.
  if (ExitCode() == 0) IoCheck(result, "closing", door.captureFile.name);
}

}  // namespace

void OpenCaptureFile() {
  ShortString name = door.nodeConfig.CaptureDir() + "\\KVCAP" + IntToStr(door.nodeNumber) + ".CAP";
  // A link planted in the capture directory would have the caller's session
  // written into whatever file it points at: refused (DOS error 5).
  IoCheck(AssignText(door.captureFile, name.View(), FileLinks::Refuse), "assigning", name.View());
  const bool exists = FileExists(name);
  const DosError error = exists ? AppendText(door.captureFile) : RewriteText(door.captureFile);
  if (error != DosError::None && DosIsLink(name.View())) {
    RunTimeError(error, exists ? "appending to the symbolic link" : "creating over the symbolic link", name.View());
  }
  IoCheck(error, exists ? "appending to" : "creating", name.View());
  if (!exitLinked) {
    previousExit = ExitProc();
    SetExitProc(CaptureFileExit);
    exitLinked = true;
  }
}

void CloseCaptureFile() {
  if (door.captureFile.mode == TextMode::Closed) return;
  IoCheck(CloseText(door.captureFile), "closing", door.captureFile.name);
}
