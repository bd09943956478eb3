#pragma once
// The output stream on Windows: WASAPI, the system's own audio, always
// there (the Windows build carries none of the Linux servers' libraries).

#include <memory>

#include "platform/audio/audio_backend.h"

// Connected to the system's audio; where its service cannot be reached
// (said once), one that opens no stream.
std::unique_ptr<TAudioBackend> CreateWasapiAudioBackend();
