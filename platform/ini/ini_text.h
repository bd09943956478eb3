#pragma once
// The text of a settings file in the classic sectioned form, read and edited
// the way the classic private-profile functions do it:
// - section and key names match without regard to (ASCII) case;
// - blanks (space, tab, vertical tab, stray CR) around names and values are
//   ignored, and so is a UTF-8 byte-order mark at the start;
// - a line whose first non-blank character is ";" is a comment; a line that
//   starts with "[" names a section up to the first "]" (or the line's end),
//   text after the "]" is ignored; other lines are "key=value" entries, and
//   lines without "=" are kept but never match;
// - lines before the first section belong to no section;
// - only the first of duplicate sections is searched, and in it the first of
//   duplicate keys wins.
// Both run in time linear in the text, whatever bytes it holds.

#include <optional>
#include <string>
#include <string_view>

namespace IniText {

// The value of `key` in `section`, blanks around it removed (quotes kept);
// nothing when the section or the key is missing.
std::optional<std::string_view> FindValue(std::string_view text, std::string_view section, std::string_view key);

// The text with `key` in `section` set to `value`. Only that key changes: an
// existing key keeps its place (and the blanks up to its value); a new key
// goes after the last entry of the section; a missing section is added at
// the end. New lines take the line ending of the text's first line (LF when
// it has none); every other byte stays as it was.
std::string WithValue(std::string_view text, std::string_view section, std::string_view key, std::string_view value);

} // namespace IniText
