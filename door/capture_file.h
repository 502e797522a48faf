#pragma once
// The capture file KVCAP<node>.CAP in captureDir: appended to when it
// exists, created otherwise; file errors are fatal.

void OpenCaptureFile();
void CloseCaptureFile();
