/*
 * Reads and edits a sectioned settings file, taking in its whole text for each access and leaving
 * the search and the edit to IniText. A read that finds no file or value ends in the caller's
 * fallback, while a write that cannot go through ends in FailWrite. Each write runs Load,
 * WithValue and Store in that order; between BeginUpdate and UpdateFile the edits collect in
 * pending_ instead, and Store runs once at the end. The integer and boolean methods are
 * conversions on top of the string ones.
 */
#include "platform/ini/inifile.h"

#include <optional>

#include "platform/ini/atomic_file.h"
#include "platform/ini/ini_places.h"
#include "platform/ini/ini_text.h"
#include "platform/base/messages.h"
#include "platform/base/sysutils.h"

namespace {

// The classic readers hand back at most this many characters of a value.
constexpr std::size_t MaxValueLength = 1023;

std::string_view WithoutOuterQuotes(std::string_view value)
{
    // A lone quote is its own front and back, so the length check keeps it as a value. 'a' in
    // matching quotes becomes a; with two different quotes it stays whole.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

TIniFile::TIniFile(const std::string& fileName)
{
    if (IsBareName(fileName)) {
        configFolder_ = ConfigFolder();
        fileName_ = InFolder(configFolder_, fileName);
        earlierPlace_ = EarlierPlaceOf(fileName);
    } else {
        fileName_ = fileName;
    }
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& fallback) const
{
    SweepOnce();
    std::string text;
    TFileRead read = ReadWholeFile(fileName_, text);
    // Only a missing file leads to the earlier place; one that exists but fails to read gives the
    // fallback, not outdated values.
    if (read == TFileRead::Missing && !earlierPlace_.empty())
        read = ReadWholeFile(earlierPlace_, text);
    if (read != TFileRead::Read)
        return fallback;
    const std::optional<std::string_view> value = IniText::FindValue(text, section, key);
    if (!value)
        return fallback;
    // The quotes go before the cut, so they don't count towards the limit. The result must be a
    // copy, as the view points into the local text.
    return std::string(WithoutOuterQuotes(*value).substr(0, MaxValueLength));
}

std::int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, std::int32_t fallback) const
{
    std::string text = ReadString(section, key, "");
    // "0x1F" becomes "$1F", while a bare "0x" is passed on unchanged.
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
        // Later edits build on this text, not on the file. ReadString still reads the file, so it
        // doesn't see gathered values before UpdateFile.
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
    // The gathering is over before Store can throw, so a failed save leaves nothing pending and
    // later writes go straight to the file.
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
    // Replacing the name itself would put a plain file where the link was.
    pending.target = ResolveLink(fileName_);
    const TFileRead read = ReadWholeFile(pending.target, pending.text, &pending.original);
    // A file we cannot read in full would lose its other content.
    if (read == TFileRead::Failed)
        FailWrite();
    // A read-only file stays as it is, though its folder would allow a rename.
    if (read == TFileRead::Read && !MayWrite(pending.target))
        FailWrite();
    pending.existed = read == TFileRead::Read;
    // The first write in the configuration folder keeps what an older copy
    // kept in its own place.
    if (read == TFileRead::Missing && !earlierPlace_.empty() &&
        ReadWholeFile(earlierPlace_, pending.text) != TFileRead::Read)
        pending.text.clear();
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
    // Set before the sweep, so there is one attempt whatever its outcome.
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
