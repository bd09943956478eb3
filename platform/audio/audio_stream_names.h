#pragma once
// What the desktop's mixers call our program and its stream.

#include "platform/base/app_identity.h"

// The application, its one output stream and (on PipeWire) its node; the
// application id and icon (app_identity.h) let a mixer show the program's icon.
inline constexpr const char* kStreamName = "Tockwise";
