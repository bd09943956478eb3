#pragma once
// A settings file in the classic sectioned form, one key=value a line.
// Every read and every write is one complete access to the file; nothing is
// held open between calls.

#include <cstdint>
#include <string>

class TIniFile {
public:
    // A bare name is placed in the user's configuration folder
    // ($XDG_CONFIG_HOME, else ~/.config); a path is used as it is.
    explicit TIniFile(const std::string& fileName);

    const std::string& FileName() const { return fileName_; }

    // A missing file, section or key gives the default; never throws.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) const;
    // "0x"/"0X" and longer than two characters: hexadecimal; then the integer
    // conversion; a failed one gives the default.
    std::int32_t ReadInteger(const std::string& section, const std::string& key,
                             std::int32_t fallback) const;
    // Any non-zero integer is true.
    bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;

    // Replace the file atomically; throw EIniFileException
    // ("Nach <file> kann nicht geschrieben werden") when that cannot be done.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, std::int32_t value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

private:
    std::string fileName_;
};
