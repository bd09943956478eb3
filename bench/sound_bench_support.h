#pragma once
// What the sound benchmarks share: a private setting folder, the cue files,
// and the window driven as a user would.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "form/form.h"

// Fresh settings (so the run ticks with the defaults) in a private folder,
// and the project's own cue sounds found by bare name in the working directory.
inline std::string PrepareBenchFolder()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // In memory where there is room: a disk that stalls a write stalls the audio thread.
    std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/tockwise-bench-XXXXXX"
                                                                     : "/tmp/tockwise-bench-XXXXXX";
    const std::string folder = mkdtemp(pattern.data());
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    std::filesystem::current_path(TOCKWISE_CUE_DIR);
    return folder;
}

// Types a tempo into the field and presses START (or STOP).
inline void PressStart(TForm1& form, const char* tempo)
{
    form.Edit2->SetText(tempo);
    form.StartStopButton->Click();
}

inline double SecondsArgument(int argc, char** argv, double fallback)
{
    return argc > 1 ? std::atof(argv[1]) : fallback;
}
