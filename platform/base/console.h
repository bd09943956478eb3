#pragma once
// Standard output and error for a program started from a console. A Windows
// GUI program has none of its own: it writes to the console it was started
// from, if any. Elsewhere they are there already.

// Before the first line the program prints.
void UseParentConsole();
