/*
 * Turns the program's arguments into a TCommandLine that holds either the chosen options or just
 * the text of a refusal. The parser splits each argument into a name and an optional value, finds
 * the name among the options, checks the value and stores it. The first mistake ends the parsing.
 * User text quoted in a refusal goes through ShownValue first, so that it cannot drive the
 * terminal. Nothing here prints or touches the window; the caller acts on the result.
 */
#include "form/command_line.h"

#include <algorithm>
#include <charconv>

#include "platform/base/messages.h"

namespace {

struct TNumberOption {
    const char* name;
    std::int32_t min;
    std::int32_t max;
    const char* what;  // the value's meaning, for the refusal
    // Points at the member to fill, so one parsing path serves every row of the table.
    std::optional<std::int32_t> TCommandLine::*field;
};

// The ranges are the fields' own (the up-down buttons' and the exit checks').
const TNumberOption NumberOptions[] = {
    {"--tempo", 30, 240, "ticks per minute", &TCommandLine::tempo},
    {"--count-down", 1, 60, "minutes", &TCommandLine::countDownMinutes},
    {"--count-up", 1, 120, "seconds between signals", &TCommandLine::countUpSeconds},
};

// Digits only: a sign, a space or an empty text gives nullopt, while "007" gives 7. The digit
// check comes first because from_chars would accept a minus; from_chars in turn catches overflow,
// as with "99999999999".
std::optional<std::int32_t> WholeNumber(const std::string& text)
{
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// How long an echoed value may be: a whole pasted file is not written back
// to the terminal, and 40 characters show any mistyped number.
constexpr std::size_t ShownCharacters = 40;

// The length of the UTF-8 sequence at `i`; 0 when the byte there starts none.
std::size_t Utf8Length(const std::string& text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    // Leads 0xC0 and 0xC1 could only begin overlong forms of ASCII, and a sequence cut off by the
    // end of the text must not be read past it.
    if (length == 0 || (length > 1 && lead < 0xC2) || i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    return length;
}

} // namespace

std::string ShownValue(const std::string& text)
{
    static const char* const hex = "0123456789abcdef";
    std::string shown;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size();) {
        // Tested only while text remains, so exactly 40 characters appear without an ellipsis. An
        // escape counts as one character, however long it is written.
        if (characters == ShownCharacters)
            return shown + "\u2026";  // an ellipsis
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = Utf8Length(text, i);
        // A terminal acts on control characters (C0, DEL, C1) and may on a
        // stray byte: each is written as an escape instead.
        const bool c1 = length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (length == 1 && lead == '\n')
            shown += "\\n";
        else if (length == 1 && lead == '\t')
            shown += "\\t";
        else if (length == 1 && lead == '\r')
            shown += "\\r";
        else if (length == 0 || c1 || (length == 1 && (lead < 0x20 || lead == 0x7F))) {
            // A stray byte has length 0 but must still be consumed, or the loop would never
            // advance. 0xFF becomes \xff, and the pair C2 85 becomes \xc2\x85.
            length = length ? length : 1;
            for (std::size_t k = 0; k < length; ++k) {
                const auto b = static_cast<unsigned char>(text[i + k]);
                shown += std::string("\\x") + hex[b >> 4] + hex[b & 0xF];
            }
        } else
            shown.append(text, i, length);
        i += length;
        ++characters;
    }
    return shown;
}

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    TCommandLine line;
    // --help and --version answer whatever else is there.
    for (const std::string& a : arguments) {
        line.help = line.help || a == "--help";
        line.version = line.version || a == "--version";
    }
    if (line.help || line.version)
        return line;

    // Starts from an empty result, so options accepted before the mistake are dropped: "--tempo
    // 120 --time 5" leaves no tempo set.
    auto refuse = [&line](const std::string& why) {
        TCommandLine refused;
        refused.error = why;
        line = refused;
        return line;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> value;
        // Splits at the first equals sign. "--tempo=" yields an empty value, not a missing one, so
        // it is refused as a number and does not take the next argument.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (name == "--start") {
            if (value)
                return refuse(TakesNoValueMessage(ShownValue(name)));
            line.start = true;
            continue;
        }
        const bool isTime = name == "--time";
        const TNumberOption* number = nullptr;
        for (const TNumberOption& o : NumberOptions)
            if (name == o.name)
                number = &o;
        if (!isTime && !number)
            return refuse(UnknownOptionMessage(ShownValue(arguments[i])));
        if (!value) {
            if (i + 1 == arguments.size())
                return refuse(NeedsValueMessage(name));
            // The next argument is taken whatever it looks like: in "--tempo --start" the value is
            // "--start", which is refused.
            value = arguments[++i];
        }
        const std::optional<std::int32_t> n = WholeNumber(*value);
        if (isTime) {
            if (!n || (*n != 3 && *n != 4))
                return refuse(TimeRefusedMessage(ShownValue(*value)));
            line.beatsPerBar = *n;
        } else {
            if (!n || *n < number->min || *n > number->max)
                return refuse(NumberRefusedMessage(number->name, number->what, number->min, number->max,
                                                   ShownValue(*value)));
            // A repeated option overwrites the earlier value, so the last one wins.
            line.*(number->field) = *n;
        }
    }
    // Checked after the loop, so the order of the two options does not matter.
    if (line.countDownMinutes && line.countUpSeconds)
        return refuse(CountDownAndUpMessage);
    return line;
}

// The ranges are written out by hand here and must follow any change to NumberOptions.
std::string UsageText()
{
    return "Usage: tockwise [OPTION]...\n"
           "A metronome and a practice clock in one window.\n"
           "\n"
           "  --tempo N             tick N times per minute (30 to 240)\n"
           "  --time 3|4            3/4 or 4/4 time\n"
           "  --count-down MINUTES  count MINUTES down (1 to 60)\n"
           "  --count-up SECONDS    count up, with a signal every SECONDS (1 to 120)\n"
           "  --start               start a run\n"
           "  --help                show this help and exit\n"
           "  --version             show the version and exit\n"
           "\n"
           "The options set the window's fields as if typed there, and are kept\n"
           "with the other settings. While Tockwise runs, a second launch hands its\n"
           "options to the open window, brings it to the front and exits.\n"
           "\n"
           "Exit status: 0 if all went well, 2 if an option or its value was refused.\n";
}

std::string VersionText() { return std::string("tockwise ") + TOCKWISE_VERSION + "\n"; }
