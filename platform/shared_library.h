#pragma once
// Loading a library when a feature first needs it: see
// platform/host/shared_library.h.

#include "platform/host/shared_library.h"
