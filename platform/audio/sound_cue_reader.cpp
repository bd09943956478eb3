/*
 * Reads cue files on one thread and hands their sounds out in tables that are replaced whole. Want
 * and InUse only set `lookAsked_` and wake Run, which goes through the names with `mutex_`
 * released, so callers do not wait for the disk. A changed file passes from LookAt to Keep, which
 * stores it at its own rate, converts it and publishes. Prepare converts the stored sounds for a
 * new stream on its caller's thread; since the two can overlap, each checks under the lock, after
 * converting, that its result is still current.
 */
#include "platform/audio/sound_cue_reader.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "platform/base/messages.h"

namespace {

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(TMonoClock::now().time_since_epoch()).count();
}

} // namespace

TCueSamplesPtr TCueTable::Find(const std::string& name, int streamRate) const
{
    // A table made for another rate counts as empty, so between a rate change and the next Publish
    // no cue is played at the wrong speed.
    if (rate != streamRate)
        return nullptr;
    const auto found = cues.find(name);
    return found == cues.end() ? nullptr : found->second;
}

TCueReader::TCueReader(TOptions options) : options_(std::move(options)), table_(std::make_shared<TCueTable>())
{
    if (!options_.say)
        options_.say = [](const std::string& line) { std::fprintf(stderr, "tockwise: %s\n", line.c_str()); };
    // Started last, so that Run finds `say` filled in and the other members built.
    thread_ = std::thread([this] { Run(); });
}

TCueReader::~TCueReader()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the lock: otherwise Run could test the flag, miss the wake-up and sleep on
        // while join waits for it. It is atomic as well because the loop over the names reads it
        // unlocked.
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void TCueReader::Want(const std::vector<std::string>& names)
{
    std::lock_guard lock(mutex_);
    bool added = false;
    for (const std::string& name : names) {
        // Names are never dropped from the list, and one already there, or past the limit, is
        // passed over without asking for a look.
        if (names_.size() >= kMaxNames || std::find(names_.begin(), names_.end(), name) != names_.end())
            continue;
        names_.push_back(name);
        added = true;
    }
    if (added) {
        lookAsked_ = true;
        wake_.notify_one();
    }
}

void TCueReader::InUse()
{
    // Tested before locking, so a call that comes too soon costs one atomic read. Relaxed order is
    // enough: the time guards no other data.
    if (NowNs() - lastLookNs_.load(std::memory_order_relaxed) < std::chrono::nanoseconds(options_.recheck).count())
        return;
    std::lock_guard lock(mutex_);
    if (lookAsked_ || looksBegun_ > looksEnded_)
        return;
    lookAsked_ = true;
    wake_.notify_one();
}

std::shared_ptr<const TCueTable> TCueReader::Table() const
{
    std::lock_guard lock(mutex_);
    return table_;
}

bool TCueReader::WaitForLook(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // A look already running may have passed a name before this call, so it does not count: with
    // look 3 under way the target is 4, and the end of look 3 leaves the caller waiting.
    const std::uint64_t target = looksBegun_ + 1;
    lookAsked_ = true;
    wake_.notify_one();
    return looked_.wait_for(lock, timeout, [&] { return looksEnded_ >= target; });
}

void TCueReader::AwaitLooks(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // Run clears `lookAsked_` and raises `looksBegun_` in one hold of the lock, so this cannot
    // come true between the asking and the look itself.
    looked_.wait_for(lock, timeout, [&] { return !lookAsked_ && looksBegun_ == looksEnded_; });
}

void TCueReader::Prepare(int rate)
{
    std::map<std::string, TCueSamplesPtr> sounds;
    {
        std::lock_guard lock(mutex_);
        if (rate <= 0 || rate == rate_)
            return;
        // The rate is set and the sounds copied in one hold of the lock: a sound Keep stored
        // earlier is in the copy, and one stored later is converted by Keep at the new rate.
        rate_ = rate;
        converted_.clear();
        sounds = sounds_;
    }
    // Converted outside the lock: the reading thread may publish meanwhile.
    std::map<std::string, TCueSamplesPtr> converted;
    for (const auto& [name, sound] : sounds)
        if (auto cue = ResampleCue(sound, rate))
            converted.emplace(name, std::move(cue));
    std::lock_guard lock(mutex_);
    if (rate_ != rate)
        return;
    for (auto& [name, cue] : converted) {
        // Keep may have replaced or erased the sound during the conversion. Comparing pointers
        // finds that out, and the stale result is left out so that it cannot overwrite the newer
        // one.
        const auto now = sounds_.find(name);
        if (now != sounds_.end() && now->second == sounds.at(name))
            converted_[name] = std::move(cue);
    }
    Publish();
}

void TCueReader::Run()
{
    TDisk disk = options_.disk;
    std::unique_lock lock(mutex_);
    while (!stop_) {
        wake_.wait(lock, [&] { return stop_ || lookAsked_; });
        if (stop_)
            break;
        // Cleared before the names are copied, so a name wanted during this look sets it again and
        // gets a look of its own.
        lookAsked_ = false;
        const std::vector<std::string> names = names_;
        const std::uint64_t look = ++looksBegun_;
        lock.unlock();
        try {
            // Where to look, taken once (the working directory when the
            // program started).
            if (!disk.locate)
                disk.locate = [folders = options_.folders()](const std::string& name) {
                    return LocateCueFile(name, folders);
                };
            if (!disk.read)
                disk.read = [](const std::filesystem::path& path) { return ReadWaveFile(path.string()); };
            for (const std::string& name : names) {
                if (stop_)
                    break;
                LookAt(name, disk);
            }
        } catch (...) {
            // Out of memory looking a name up: looked at again next time.
        }
        lastLookNs_.store(NowNs(), std::memory_order_relaxed);
        lock.lock();
        looksEnded_ = look;
        looked_.notify_all();
    }
}

void TCueReader::LookAt(const std::string& name, const TDisk& disk)
{
    const std::optional<TCueFileStamp> stamp = disk.locate(name);
    TRead& known = reads_[name];
    // A name with no file yet equals its new entry's empty stamp, so nothing is said or published.
    // A refused file's stamp is kept too, which is why its message is not repeated at each look.
    if (stamp == known.stamp)
        return;
    TCueSamplesPtr sound;
    if (stamp) {
        TWaveSound read = Read(*stamp, disk);
        if (!read.sound)
            options_.say(CueFileRefusedMessage(stamp->path.string(), read.refusal));
        sound = std::move(read.sound);
    }
    known = TRead{stamp, sound};
    Keep(name, sound);
}

// Whatever the file holds, a sound or a reason.
TWaveSound TCueReader::Read(const TCueFileStamp& stamp, const TDisk& disk)
{
    // Judged by the size in the stamp, before any of the file is read into memory.
    if (stamp.size > kMaxCueFileBytes)
        return TWaveSound{nullptr, CueFileTooLargeReason(kMaxCueFileBytes)};
    try {
        return disk.read(stamp.path);
    } catch (const std::bad_alloc&) {
        return TWaveSound{nullptr, CueFileTooBigToConvertReason};
    } catch (const std::exception& e) {
        return TWaveSound{nullptr, CueFileUnreadableReason(e.what())};
    }
}

// The name's sound from now on (none: the default tone), published at the
// stream's rate.
void TCueReader::Keep(const std::string& name, const TCueSamplesPtr& sound)
{
    int rate = 0;
    {
        std::lock_guard lock(mutex_);
        if (sound)
            sounds_[name] = sound;
        else
            sounds_.erase(name);
        rate = rate_;
    }
    // Converted with the lock released, as it can take a while. At rate 0 no stream has opened
    // yet, and the sound waits in `sounds_` for Prepare.
    const TCueSamplesPtr converted = rate > 0 ? ResampleCue(sound, rate) : nullptr;
    std::lock_guard lock(mutex_);
    if (rate_ != rate)
        return;  // Prepare converts it at the new rate
    const auto now = sounds_.find(name);
    const TCueSamplesPtr current = now == sounds_.end() ? nullptr : now->second;
    if (current != sound)
        return;
    if (converted)
        converted_[name] = converted;
    else
        converted_.erase(name);
    Publish();
}

void TCueReader::Publish()
{
    auto table = std::make_shared<TCueTable>();
    table->rate = rate_;
    for (const auto& [name, cue] : converted_)
        table->cues.emplace(name, cue);
    // Whoever holds the old table keeps it intact through its shared pointer. The version goes up
    // after the swap, so a caller who sees the new number gets this table or a later one from
    // Table().
    table_ = std::move(table);
    version_.fetch_add(1, std::memory_order_release);
}
