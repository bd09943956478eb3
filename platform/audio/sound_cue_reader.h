#pragma once
// The cue files, read ahead on a thread of their own: the window's thread,
// a sound server's lock and the audio thread never wait on the disk.
//
// The reader keeps each wanted name's sound as last read (mono float at its
// file's rate) and publishes it converted to the stream's rate, as one table
// that is replaced, never changed. The names are read as soon as they are
// wanted; while cues are played, the files are looked at again at most once
// per `recheck` (one `stat` for each folder up to the one that has the file),
// and a changed one is read again, so a cue file replaced during a run is
// heard within about that long. A file that cannot be played (too large, no
// wave, out of range) is said once on standard error and leaves its name
// without a sound, so the default tone plays for it; a good file put back
// is read and played again.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_cue_samples.h"
#include "platform/audio/sound_cue_files.h"
#include "platform/audio/sound_wave_file.h"
#include "platform/timer/clock.h"

// What has been read, at one rate: a name missing has no sound (yet).
struct TCueTable {
    int rate = 0;
    std::map<std::string, TCueSamplesPtr, std::less<>> cues;
    // Null when `name` has no sound at `rate`.
    TCueSamplesPtr Find(const std::string& name, int streamRate) const;
};

// How the cue files are reached: the real disk, or a test's.
struct TCueDisk {
    std::function<std::optional<TCueFileStamp>(const std::string& name)> locate;
    std::function<TWaveSound(const std::filesystem::path&)> read;
};

struct TCueReaderOptions {
    // Where bare names are looked up, taken once, on the reading thread.
    std::function<std::vector<std::filesystem::path>()> folders = CueSearchFolders;
    std::chrono::milliseconds recheck{1000};
    // Says a line on standard error (after the program's name) when empty.
    std::function<void(const std::string&)> say;
    // Made from `folders` when empty.
    TCueDisk disk;
};

class TCueReader {
public:
    using TDisk = TCueDisk;
    using TOptions = TCueReaderOptions;
    // Names beyond this many are not read (the program plays four).
    static constexpr std::size_t kMaxNames = 32;

    explicit TCueReader(TOptions options = {});
    ~TCueReader();  // stops the thread and waits for it: one disk call at most
    TCueReader(const TCueReader&) = delete;
    TCueReader& operator=(const TCueReader&) = delete;

    // The names to read (new ones are read at once).
    void Want(const std::vector<std::string>& names);
    // Cues are played: the files are looked at again if the last look began
    // `recheck` ago or more. Cheap: a lock and a wake-up once per `recheck`.
    void InUse();
    // The sounds read so far converted to `rate` (no disk; on the sound
    // link's thread as it opens a stream), so a new stream's first cues are ready.
    void Prepare(int rate);

    // The table's version: changes whenever a new table is published.
    std::uint64_t Version() const { return version_.load(std::memory_order_acquire); }
    std::shared_ptr<const TCueTable> Table() const;

    // Waits, `timeout` at most, until no look is asked for or under way:
    // a new stream's first cues then play their files, unless the disk is slow.
    void AwaitLooks(std::chrono::milliseconds timeout);
    // Waits until a look at every wanted name has ended after this call
    // began; false on timeout. For tests and benchmarks.
    bool WaitForLook(std::chrono::milliseconds timeout);

private:
    struct TRead {
        std::optional<TCueFileStamp> stamp;  // of the file read, or refused
        TCueSamplesPtr sound;                // at the file's rate
    };
    void Run();
    void LookAt(const std::string& name, const TDisk& disk);
    TWaveSound Read(const TCueFileStamp& stamp, const TDisk& disk);
    void Keep(const std::string& name, const TCueSamplesPtr& sound);
    void Publish();  // under mutex_

    TOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable looked_;
    std::atomic<bool> stop_{false};
    bool lookAsked_ = false;
    std::uint64_t looksEnded_ = 0;
    std::uint64_t looksBegun_ = 0;
    std::vector<std::string> names_;
    int rate_ = 0;                              // the stream's, 0 until one opens
    std::map<std::string, TCueSamplesPtr> converted_;  // at rate_
    std::shared_ptr<const TCueTable> table_;
    std::atomic<std::uint64_t> version_{0};
    std::atomic<std::int64_t> lastLookNs_{0};  // when the last look began
    // The reading thread's own.
    std::map<std::string, TRead> reads_;
    std::map<std::string, TCueSamplesPtr> sounds_;  // under mutex_: read, at their files' rates
    std::thread thread_;
};
