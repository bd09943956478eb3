#pragma once
// What the desktop knows the program by: one name for its desktop entry, its
// bus names, its sound stream and its windows, so that a mixer, a task bar
// and a media widget all show the same program with its icon.

// Reverse-DNS, as the desktop entry and the metadata are named.
inline constexpr const char* kApplicationId = "io.github.tockwise.Tockwise";
// The icon's name in the icon theme.
inline constexpr const char* kIconName = "tockwise";
