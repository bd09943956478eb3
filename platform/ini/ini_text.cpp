/*
 * Looks up and changes single values in INI text held in memory. LineReader cuts the text into
 * lines as offsets, Parse classifies each one, and FindValue and WithValue walk them in the same
 * way, so a value is replaced where a lookup would find it. Both stop at the first section of the
 * wanted name. Because lines are offsets into the original text, WithValue can copy what surrounds
 * its change byte for byte, comments and line endings included.
 */
#include "platform/ini/ini_text.h"

#include <cstddef>

namespace IniText {
namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

// No '\n' here, since lines are already split at it; a stray '\r' inside a line counts as blank.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\r'; }

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds ASCII letters only and ignores the locale, so other bytes, such as those of accented UTF-8
// letters, must match exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// One line of the text: [begin, contentEnd) is its content, [contentEnd, end)
// its line ending ("\n", "\r\n" or nothing for a last line without one).
struct Line {
    std::size_t begin;
    std::size_t contentEnd;
    std::size_t end;
};

enum class LineKind { Other, Comment, Section, Entry };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;     // section or key name, trimmed
    std::string_view value;    // entry value, trimmed
    std::size_t valueBegin = 0;  // entry: offset in the text after "=" and its blanks
};

class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text)
    {
        // Skipped so that a mark before the first '[' does not hide that header; offsets still
        // count from the start of the text, so WithValue copies the mark along.
        if (text_.substr(0, Utf8Bom.size()) == Utf8Bom)
            pos_ = Utf8Bom.size();
    }

    bool Next(Line& line)
    {
        if (pos_ >= text_.size())
            return false;
        line.begin = pos_;
        const std::size_t newline = text_.find('\n', pos_);
        if (newline == std::string_view::npos) {
            line.contentEnd = line.end = text_.size();
        } else {
            line.end = newline + 1;
            // For "a=1\r\n" at offset 0 the newline is at 4, so contentEnd is 3 and end is 5. The
            // test against pos_ keeps an empty line from looking back into the one before.
            line.contentEnd = newline > pos_ && text_[newline - 1] == '\r' ? newline - 1 : newline;
        }
        pos_ = line.end;
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The returned name and value are views into text and last only as long as it does.
ParsedLine Parse(std::string_view text, const Line& line)
{
    ParsedLine parsed;
    std::size_t i = line.begin;
    while (i < line.contentEnd && IsBlank(text[i]))
        ++i;
    if (i == line.contentEnd)
        return parsed;
    const std::string_view content = text.substr(i, line.contentEnd - i);
    if (content.front() == ';') {
        parsed.kind = LineKind::Comment;
    } else if (content.front() == '[') {
        parsed.kind = LineKind::Section;
        const std::size_t close = content.find(']');
        // Without a closing bracket the rest of the line is the name; "[ Main ]" gives "Main".
        parsed.name = TrimBlanks(content.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    } else if (const std::size_t equals = content.find('='); equals != std::string_view::npos) {
        parsed.kind = LineKind::Entry;
        parsed.name = TrimBlanks(content.substr(0, equals));
        // For "a = 5" the equals sign is at 2, so v starts at 3, skips the blank and ends at 4,
        // where a new value would go.
        std::size_t v = i + equals + 1;
        while (v < line.contentEnd && IsBlank(text[v]))
            ++v;
        parsed.valueBegin = v;
        parsed.value = TrimBlanks(text.substr(v, line.contentEnd - v));
    }
    return parsed;
}

std::string_view LineEnding(std::string_view text)
{
    const std::size_t newline = text.find('\n');
    return newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r' ? "\r\n" : "\n";
}

} // namespace

// A key with nothing after its equals sign gives an empty view, while a missing key or section
// gives nullopt. The view points into text.
std::optional<std::string_view> FindValue(std::string_view text, std::string_view section, std::string_view key)
{
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    LineReader reader(text);
    Line line;
    bool inSection = false;
    while (reader.Next(line)) {
        const ParsedLine parsed = Parse(text, line);
        if (parsed.kind == LineKind::Section) {
            if (inSection)
                break;  // later sections of the same name are not searched
            inSection = SameName(parsed.name, section);
        } else if (inSection && parsed.kind == LineKind::Entry && SameName(parsed.name, key)) {
            return parsed.value;
        }
    }
    return std::nullopt;
}

std::string WithValue(std::string_view text, std::string_view section, std::string_view key, std::string_view value)
{
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    const std::string_view eol = LineEnding(text);
    std::string result;
    result.reserve(text.size() + section.size() + key.size() + value.size() + 8);

    LineReader reader(text);
    Line line;
    bool inSection = false;
    bool sectionFound = false;
    std::size_t insertAt = 0;        // after the section's header or its last entry
    bool insertNeedsBreak = false;   // that line is the last and has no ending
    while (reader.Next(line)) {
        const ParsedLine parsed = Parse(text, line);
        if (parsed.kind == LineKind::Section) {
            if (inSection)
                break;
            inSection = SameName(parsed.name, section);
            if (!inSection)
                continue;
            sectionFound = true;
        } else if (!inSection || parsed.kind != LineKind::Entry) {
            continue;
        } else if (SameName(parsed.name, key)) {
            // Keep everything up to the old value, and the line's ending.
            result.append(text.substr(0, parsed.valueBegin));
            result.append(value);
            result.append(text.substr(line.contentEnd));
            return result;
        }
        // Moves on only at the section's header and its entries, so a new key lands right after
        // the last entry, ahead of any blank lines or comments that trail the section.
        insertAt = line.end;
        insertNeedsBreak = line.contentEnd == line.end;
    }

    if (sectionFound) {
        result.append(text.substr(0, insertAt));
        // Without this break the new key would run on from the text's last line.
        if (insertNeedsBreak)
            result.append(eol);
        result.append(key).append("=").append(value).append(eol);
        result.append(text.substr(insertAt));
        return result;
    }
    // No such section yet: it goes at the end, on a line of its own even when the last line had no
    // ending.
    result.append(text);
    if (!text.empty() && text.back() != '\n')
        result.append(eol);
    result.append("[").append(section).append("]").append(eol);
    result.append(key).append("=").append(value).append(eol);
    return result;
}

} // namespace IniText
