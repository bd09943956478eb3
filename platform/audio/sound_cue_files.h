#pragma once
// Where a cue file is found, and a cache of the files already converted.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_cue_samples.h"
#include "platform/timer/clock.h"

// The folders a bare name is looked up in, in order: the working directory,
// the program's own directory, the installed data directory.
std::vector<std::filesystem::path> CueSearchFolders();

// A name with a directory part is used as given; a bare name is the first
// regular file of that name in `folders`.
std::optional<std::filesystem::path> FindCueFile(const std::string& name,
                                                 const std::vector<std::filesystem::path>& folders);

// Converted cue files by path. A file whose modification time or size has
// changed is read again; one that cannot be read is remembered as such until
// it changes, so a broken file costs one look, not one read, per play.
class TCueFileCache {
public:
    explicit TCueFileCache(int rate) : rate_(rate) {}
    // Null if the file cannot be found or played.
    TCueSamplesPtr Get(const std::filesystem::path& path);

private:
    struct TEntry {
        std::filesystem::file_time_type modified;
        std::uintmax_t size = 0;
        TCueSamplesPtr samples;
    };
    int rate_;
    std::map<std::filesystem::path, TEntry> entries_;
};

// What the service plays for a cue name: the file's sound, or its own default
// tone when the file cannot be found or played.
//
// A name is looked up on disk at most once per kRecheckInterval: a lookup is
// seven system calls on the window's thread, a fifth of its work per beat.
// A cue file added, changed or removed while a run goes is heard within
// that interval. The folders are taken once, when the library is made.
class TCueLibrary {
public:
    using TFolders = std::function<std::vector<std::filesystem::path>()>;
    using TNow = std::function<TMonoTime()>;
    static constexpr std::chrono::milliseconds kRecheckInterval{1000};

    explicit TCueLibrary(int rate, const TFolders& folders = CueSearchFolders, TNow now = TMonoClock::now);

    TCueSamplesPtr Samples(const std::string& name);
    const TCueSamplesPtr& DefaultTone() const { return defaultTone_; }
    int Rate() const { return rate_; }

private:
    struct TLookup {
        TCueSamplesPtr samples;
        TMonoTime at;
    };
    int rate_;
    std::vector<std::filesystem::path> folders_;
    TNow now_;
    TCueFileCache files_;
    TCueSamplesPtr defaultTone_;
    std::map<std::string, TLookup, std::less<>> lookups_;
};
