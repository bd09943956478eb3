#pragma once
// A settings file in the classic sectioned form, one key=value a line (the
// rules of the text are in platform/ini/ini_text.h). Every read and every write
// is one complete access to the file; nothing is held open between calls.

#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>

class TIniFile {
public:
    // A bare name (no "/") is placed in the user's configuration folder
    // ($XDG_CONFIG_HOME when it is an absolute path, else ~/.config), which a
    // write creates when it is missing; a path is used as it is, and its
    // folder must exist. (Windows: %APPDATA%\Tockwise; while no file is
    // there, one an older copy kept in the Windows directory is read, and
    // the first write starts from it: ini_places.h.)
    explicit TIniFile(const std::string& fileName);

    // The full path of the file.
    const std::string& FileName() const { return fileName_; }

    // The value with blanks and one pair of matching outer quotes (' or ")
    // removed, at most 1023 characters. A missing or unreadable file,
    // section or key gives the default; never throws for the file's sake.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) const;
    // "0x"/"0X" and longer than two characters: hexadecimal; then the integer
    // conversion (StrToInt); a missing key or a failed conversion gives the
    // default.
    std::int32_t ReadInteger(const std::string& section, const std::string& key,
                             std::int32_t fallback) const;
    // Any non-zero integer is true.
    bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;

    // Each write replaces the whole file atomically (a temporary file beside
    // it, synced, then renamed over it, keeping its permissions), so the file
    // is always either the old one or the new one. A file that cannot be
    // read in full, is read-only, or cannot be replaced throws
    // EIniFileException(CannotWriteMessage(<full path>)).
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    // Decimal.
    void WriteInteger(const std::string& section, const std::string& key, std::int32_t value);
    // "1" or "0".
    void WriteBool(const std::string& section, const std::string& key, bool value);

    // From here on the writes are gathered in memory, and UpdateFile() puts
    // them into the file together, with one replace: the file then holds all
    // of them or none, and a save costs one replace instead of one a key.
    // The checks of the file (and their error) come with the first write.
    void BeginUpdate();
    // Writes what was gathered since BeginUpdate() (nothing when nothing
    // was) and ends the gathering; the write error as above.
    void UpdateFile();

private:
    // The file's text as the gathered writes have made it, with what
    // replacing the file needs to know; there from the first write on.
    struct TPending {
        std::string target;  // the file itself, links followed
        std::string text;
        struct stat original {};
        bool existed = false;
    };

    // The file's current text and status for a write, after the checks.
    TPending Load() const;
    void Store(const TPending& pending);
    // Removes what writers that died left beside the file, once per object.
    void SweepOnce() const;
    [[noreturn]] void FailWrite() const;

    std::string fileName_;
    std::string configFolder_;  // set for a bare name: created when writing
    std::string earlierPlace_;  // an older copy's file, read while fileName_ is missing
    bool gathering_ = false;
    std::optional<TPending> pending_;
    mutable bool swept_ = false;
};
