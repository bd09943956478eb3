#pragma once
// The program's command line: options that fill the window's fields as if
// typed, and --help and --version, which need no window at all.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TCommandLine {
    bool help = false;
    bool version = false;
    bool start = false;
    std::optional<std::int32_t> tempo;             // ticks per minute
    std::optional<std::int32_t> beatsPerBar;       // 3 or 4
    std::optional<std::int32_t> countDownMinutes;  // count down this long
    std::optional<std::int32_t> countUpSeconds;    // count up, a signal this often
    // Why the command line was refused; empty when it was not. A refused
    // command line changes nothing.
    std::string error;

    // Options for the fields that a run locks.
    bool SetsLockedFields() const { return tempo || countDownMinutes || countUpSeconds; }
};

// Reads the arguments after the program's name: "--name value" or
// "--name=value". Values are whole decimal numbers within the range their
// field keeps; anything else is refused.
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// A value as a refusal echoes it: control characters and stray bytes as
// escapes ("\n", "\x1b"), cut to 40 characters with an ellipsis.
std::string ShownValue(const std::string& text);

// What --help and --version print.
std::string UsageText();
std::string VersionText();
