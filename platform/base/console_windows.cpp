#include "platform/base/console.h"

#include <windows.h>

#include <cstdio>

void UseParentConsole()
{
    // A stream redirected to a file or a pipe is the program's already; a
    // program started from the desktop has no console to attach to.
    const bool hasOut = ::GetStdHandle(STD_OUTPUT_HANDLE) != nullptr;
    const bool hasErr = ::GetStdHandle(STD_ERROR_HANDLE) != nullptr;
    if ((hasOut && hasErr) || !::AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (!hasOut)
        (void)std::freopen("CONOUT$", "w", stdout);
    if (!hasErr)
        (void)std::freopen("CONOUT$", "w", stderr);
}
