// Provisional: replaced by the profile-file service.
#include "platform/inifile.h"
#include "platform/sysutils.h"

// Keeps the name as given: a bare name gets no folder, and no file is touched.
TIniFile::TIniFile(const std::string& fileName) : fileName_(fileName) {}
// Answers as if the key were missing, whatever the file holds.
std::string TIniFile::ReadString(const std::string&, const std::string&, const std::string& fallback) const { return fallback; }
std::int32_t TIniFile::ReadInteger(const std::string&, const std::string&, std::int32_t fallback) const { return fallback; }
bool TIniFile::ReadBool(const std::string&, const std::string&, bool fallback) const { return fallback; }
// Drops the value without an error, and so do the two writers below, which end here.
void TIniFile::WriteString(const std::string&, const std::string&, const std::string&) {}
void TIniFile::WriteInteger(const std::string& s, const std::string& k, std::int32_t v) { WriteString(s, k, IntToStr(v)); }
void TIniFile::WriteBool(const std::string& s, const std::string& k, bool v) { WriteString(s, k, v ? "1" : "0"); }
