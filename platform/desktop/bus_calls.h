#pragma once
// Answering a call on the bus by running one of the program's handlers.

#include <functional>

class QDBusConnection;
class QDBusMessage;

// Runs `handler` on the GUI thread (where calls arrive) and replies to
// `call`: an empty reply when it returns, the refusal error with the
// failure's message when a failure escapes it. With `reportFailure` the
// failure then also goes to the standard error report, as a click's does,
// but from the message loop (Application->ReportLater): the call is never
// kept waiting on a message box, nor does it open one inside another.
void AnswerByRunning(const QDBusMessage& call, const QDBusConnection& bus, const std::function<void()>& handler,
                     bool reportFailure);
