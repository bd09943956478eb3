#pragma once
// The runtime's failures and the integer conversions the program relies on.

#include <cstdint>
#include <stdexcept>
#include <string>

// Base of the platform's failures; Message() is what the error report shows.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A text that is not an integer.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A settings file that cannot be written.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

// Converts a text to a 32-bit integer: leading spaces, then either an optional
// sign and decimal digits, or one of the prefixes "$", "x", "X", "0x", "0X"
// and hexadecimal digits read as a 32-bit pattern. Nothing may follow.
// Throws EConvertError(InvalidIntegerMessage(text)) otherwise.
std::int32_t StrToInt(const std::string& text);

// The same conversion, giving `fallback` instead of failing.
std::int32_t StrToIntDef(const std::string& text, std::int32_t fallback);

// Non-throwing form; returns false when the text does not convert.
bool TryStrToInt(const std::string& text, std::int32_t& value);

std::string IntToStr(std::int64_t value);
