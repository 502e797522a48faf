#pragma once
// A line of text for the sysop written straight into video memory at the
// cursor (light grey on black, wrapping at 80 columns, scrolling the whole
// screen at its bottom), for the platform's own messages before the system
// runs: the console's calls would take an ending signal then and there.

#include <string_view>

class TextVideoRam;

void ShowScreenNote(TextVideoRam& video, std::string_view text);
