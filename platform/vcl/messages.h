#pragma once
// The failure texts a user can see. They are German because they are the
// component library's own message set, kept word for word.

#include <string>

// A text that is not an integer (EConvertError).
inline std::string InvalidIntegerMessage(const std::string& text)
{
    return "'" + text + "' ist kein gültiger Integerwert";
}

// A settings file that cannot be written (EIniFileException).
inline std::string CannotWriteMessage(const std::string& path)
{
    return "Nach " + path + " kann nicht geschrieben werden";
}

// An item index outside a list's items.
inline const std::string IndexOutOfRangeMessage = "Index außerhalb des gültigen Bereichs";
