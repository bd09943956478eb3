#include "platform/audio/sound_cue_files.h"

#include "platform/audio/sound_wave_file.h"

#ifndef TOCKWISE_DATA_DIR
#define TOCKWISE_DATA_DIR "/usr/local/share/tockwise"
#endif

namespace fs = std::filesystem;

std::vector<fs::path> CueSearchFolders()
{
    std::vector<fs::path> folders;
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (!ec)
        folders.push_back(cwd);
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        folders.push_back(exe.parent_path());
        // The data folder beside an installed program's bin/, wherever the
        // prefix ended up (cmake --install --prefix, a moved tree).
        folders.push_back(exe.parent_path().parent_path() / "share" / "tockwise");
    }
    folders.emplace_back(TOCKWISE_DATA_DIR);
    return folders;
}

std::optional<fs::path> FindCueFile(const std::string& name, const std::vector<fs::path>& folders)
{
    if (name.empty())
        return std::nullopt;
    const fs::path given(name);
    std::error_code ec;
    if (given.has_parent_path()) {
        if (fs::is_regular_file(given, ec))
            return given;
        return std::nullopt;
    }
    for (const fs::path& folder : folders) {
        fs::path candidate = folder / given;
        if (fs::is_regular_file(candidate, ec))
            return candidate;
    }
    return std::nullopt;
}

TCueSamplesPtr TCueFileCache::Get(const fs::path& path)
{
    std::error_code ec;
    const auto modified = fs::last_write_time(path, ec);
    if (ec)
        return nullptr;
    const auto size = fs::file_size(path, ec);
    if (ec)
        return nullptr;

    auto found = entries_.find(path);
    if (found != entries_.end() && found->second.modified == modified && found->second.size == size)
        return found->second.samples;
    TEntry entry{modified, size, LoadWaveFile(path.string(), rate_)};
    TCueSamplesPtr samples = entry.samples;
    entries_[path] = std::move(entry);
    return samples;
}

TCueLibrary::TCueLibrary(int rate, const TFolders& folders, TNow now)
    : rate_(rate), folders_(folders()), now_(std::move(now)), files_(rate), defaultTone_(MakeDefaultTone(rate))
{
}

TCueSamplesPtr TCueLibrary::Samples(const std::string& name)
{
    const TMonoTime now = now_();
    const auto known = lookups_.find(name);
    if (known != lookups_.end() && now - known->second.at < kRecheckInterval)
        return known->second.samples;
    TCueSamplesPtr samples = defaultTone_;
    if (const auto path = FindCueFile(name, folders_))
        if (auto fromFile = files_.Get(*path))
            samples = std::move(fromFile);
    lookups_.insert_or_assign(name, TLookup{samples, now});
    return samples;
}
