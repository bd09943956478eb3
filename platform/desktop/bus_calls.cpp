/*
 * Runs a handler for a bus call, replies with success or the failure's text, and only then reports
 * the failure.
 */
#include "platform/desktop/bus_calls.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <exception>
#include <optional>
#include <string>

#include "platform/desktop/bus_names.h"

void AnswerByRunning(const QDBusMessage& call, const QDBusConnection& bus, const std::function<void()>& handler,
                     const TFailureReport& report)
{
    std::optional<std::string> failure;
    std::exception_ptr caught;
    try {
        if (handler)
            handler();
    } catch (const std::exception& e) {
        failure = e.what();
        // Kept so that the report, made after the reply, still gets the exception with its
        // original type.
        caught = std::current_exception();
    }
    // An empty handler counts as success.
    QDBusConnection(bus).send(failure ? call.createErrorReply(bus::RefusedError, QString::fromStdString(*failure))
                                      : call.createReply());
    if (failure && report) {
        try {
            std::rethrow_exception(caught);
        } catch (const std::exception& e) {
            report(e);
        }
    }
}
