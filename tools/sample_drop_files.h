#pragma once
// The sample caller as a Linux BBS host hands it to a door: a DOOR32.SYS,
// DOOR.SYS or DORINFO<node>.DEF written beside the sample BBS's own files.

#include <string>

#include "door/drop_files/text_drop_file.h"
#include "tools/sample_bbs.h"

struct SampleDropFileResult {
  std::string error;  // empty on success
  std::string path;   // the file written
};

// What keeps the options from making a drop file, or empty: checked before
// anything is written.
std::string SampleDropFileProblem(const SampleBbsOptions& options);

// The file's name is the one hosts use (DOOR32.SYS, DOOR.SYS,
// DORINFO<node>.DEF), in options.dir; CRLF line ends, as the formats ask.
SampleDropFileResult WriteSampleDropFile(const SampleBbsOptions& options, TextDropFormat format);
