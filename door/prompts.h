#pragma once
// The Pause and More prompts.

void PauseForKey();
void MorePrompt();
