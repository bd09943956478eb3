#pragma once
// The sound service over any output stream backend.

#include <chrono>
#include <memory>

#include "platform/audio/audio_backend.h"
#include "platform/audio/sound_cue_reader.h"
#include "platform/audio/sound.h"

// Cue files are read ahead on a thread of their own (TCueReader, as
// `cueFiles` says), counted onto the stream's frames on the GUI thread
// (TCuePlacement) and handed to the mixer on the audio thread. No stream is
// open until the first cue: it is opened then (on a thread of its own), and
// closed after `closeWhenIdle` without a cue.
std::unique_ptr<TSoundService> CreateStreamSoundService(std::unique_ptr<TAudioBackend> backend,
                                                        std::chrono::milliseconds closeWhenIdle,
                                                        TCueReader::TOptions cueFiles = {});
