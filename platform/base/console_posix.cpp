#include "platform/base/console.h"

// A POSIX program inherits its standard streams.
void UseParentConsole() {}
