#pragma once
// Answering a call on the bus by running one of the program's handlers.

#include <exception>
#include <functional>

class QDBusConnection;
class QDBusMessage;

// Runs `handler` on the GUI thread (where calls arrive) and replies to
// `call`: an empty reply when it returns, the refusal error with the
// failure's message when a failure escapes it. The failure then also goes
// to `report` where one is given: the window's error report, from its
// message loop, so the call is never kept waiting on a message box, nor does
// it open one inside another.
using TFailureReport = std::function<void(const std::exception&)>;
void AnswerByRunning(const QDBusMessage& call, const QDBusConnection& bus, const std::function<void()>& handler,
                     const TFailureReport& report);
