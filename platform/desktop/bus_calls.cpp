#include "platform/desktop/bus_calls.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <exception>
#include <optional>
#include <string>

#include "platform/desktop/bus_names.h"
#include "platform/vcl/application.h"

void AnswerByRunning(const QDBusMessage& call, const QDBusConnection& bus, const std::function<void()>& handler,
                     bool reportFailure)
{
    std::optional<std::string> failure;
    std::exception_ptr caught;
    try {
        if (handler)
            handler();
    } catch (const std::exception& e) {
        failure = e.what();
        caught = std::current_exception();
    }
    QDBusConnection(bus).send(failure ? call.createErrorReply(bus::RefusedError, QString::fromStdString(*failure))
                                      : call.createReply());
    if (failure && reportFailure && Application) {
        try {
            std::rethrow_exception(caught);
        } catch (const std::exception& e) {
            Application->ReportLater(e);
        }
    }
}
