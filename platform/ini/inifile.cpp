#include "platform/ini/inifile.h"

#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/ini/atomic_file.h"
#include "platform/ini/ini_text.h"
#include "platform/base/messages.h"
#include "platform/base/sysutils.h"

namespace {

// The classic readers hand back at most this many characters of a value.
constexpr std::size_t MaxValueLength = 1023;

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return ".";
}

// The freedesktop rule: $XDG_CONFIG_HOME when set to an absolute path,
// otherwise ~/.config.
std::string ConfigFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder = config && config[0] == '/' ? std::string(config) : HomeFolder() + "/.config";
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();  // so the file's path reads cleanly in messages
    return folder;
}

std::string_view WithoutOuterQuotes(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// A link named as the settings file is followed, so the write replaces the
// file it points to rather than the link.
std::string ResolveLink(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string resolved = real;
        std::free(real);
        return resolved;
    }
    return path;
}

// Asks the system itself (an open for writing that changes nothing), so
// that every reason counts: permissions, an immutable file, a read-only mount.
bool MayWrite(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

TIniFile::TIniFile(const std::string& fileName)
{
    if (fileName.find('/') == std::string::npos) {
        configFolder_ = ConfigFolder();
        fileName_ = configFolder_ + "/" + fileName;
    } else {
        fileName_ = fileName;
    }
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& fallback) const
{
    SweepOnce();
    std::string text;
    if (ReadWholeFile(fileName_, text) != TFileRead::Read)
        return fallback;
    const std::optional<std::string_view> value = IniText::FindValue(text, section, key);
    if (!value)
        return fallback;
    return std::string(WithoutOuterQuotes(*value).substr(0, MaxValueLength));
}

std::int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, std::int32_t fallback) const
{
    std::string text = ReadString(section, key, "");
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text = "$" + text.substr(2);
    return StrToIntDef(text, fallback);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool fallback) const
{
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    SweepOnce();
    if (gathering_) {
        if (!pending_)
            pending_ = Load();
        pending_->text = IniText::WithValue(pending_->text, section, key, value);
        return;
    }
    TPending pending = Load();
    pending.text = IniText::WithValue(pending.text, section, key, value);
    Store(pending);
}

void TIniFile::BeginUpdate()
{
    gathering_ = true;
    pending_.reset();
}

void TIniFile::UpdateFile()
{
    gathering_ = false;
    std::optional<TPending> pending = std::move(pending_);
    pending_.reset();
    if (pending)
        Store(*pending);
}

TIniFile::TPending TIniFile::Load() const
{
    if (!configFolder_.empty() && !CreateFolders(configFolder_))
        FailWrite();

    TPending pending;
    pending.target = ResolveLink(fileName_);
    const TFileRead read = ReadWholeFile(pending.target, pending.text, &pending.original);
    // A file we cannot read in full would lose its other content.
    if (read == TFileRead::Failed)
        FailWrite();
    // A read-only file stays as it is, though its folder would allow a rename.
    if (read == TFileRead::Read && !MayWrite(pending.target))
        FailWrite();
    pending.existed = read == TFileRead::Read;
    return pending;
}

void TIniFile::Store(const TPending& pending)
{
    if (!ReplaceFileAtomically(pending.target, pending.text, pending.existed ? &pending.original : nullptr))
        FailWrite();
}

void TIniFile::SweepOnce() const
{
    if (swept_)
        return;
    swept_ = true;
    RemoveStaleTemporaries(ResolveLink(fileName_));
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, std::int32_t value)
{
    WriteString(section, key, IntToStr(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::FailWrite() const
{
    throw EIniFileException(CannotWriteMessage(fileName_));
}
