#pragma once
// What the desktop's mixers call our program and its stream.

// The application, its one output stream and (on PipeWire) its node.
inline constexpr const char* kStreamName = "Tockwise";
// As the desktop entry names them, so a mixer can show the program's icon.
inline constexpr const char* kApplicationId = "io.github.tockwise.Tockwise";
inline constexpr const char* kIconName = "tockwise";
