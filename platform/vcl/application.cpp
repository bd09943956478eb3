/*
 * Wraps Qt's application object around one main form and gives errors a single way out. Run hooks
 * up the session's end, shows the form and stays in Qt's loop until that ends. Failures caught by
 * Dispatch are shown at once and those given to ReportLater from the loop; both pass through
 * ShowException to the current reporter.
 */
#include "platform/vcl/application.h"

#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>

#include <QTimer>

#include <cstdlib>
#include <stdexcept>

#include "platform/base/app_identity.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/qt_platform_choice.h"
#include "platform/vcl/termination_signals.h"

TApplication* Application = nullptr;

namespace {

class TMessageBoxReporter : public TErrorReporter {
public:
    void Show(const std::string& caption, const std::string& text) override
    {
        QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption), QString::fromStdString(text),
                        QMessageBox::Ok);
        // exec() runs a nested event loop, so other events are still handled before Show returns.
        box.exec();
    }
};

// Qt reads the name of its platform when the application object is made.
std::unique_ptr<QApplication> MakeQApplication(int& argc, char** argv)
{
    if (const std::optional<std::string> platform = PreferredQtPlatform(std::getenv))
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*platform));
    return std::make_unique<QApplication>(argc, argv);
}

} // namespace

std::unique_ptr<TErrorReporter> CreateMessageBoxReporter()
{
    return std::make_unique<TMessageBoxReporter>();
}

TApplication::TApplication(int& argc, char** argv)
    : qapp_(MakeQApplication(argc, argv)), reporter_(CreateMessageBoxReporter())
{
    Application = this;
}

// Cleared before the members go, so Application is already null while qapp_ is destroyed.
TApplication::~TApplication() { Application = nullptr; }

void TApplication::SetTitle(const std::string& title)
{
    title_ = title;
    QApplication::setApplicationDisplayName(QString());
    QApplication::setApplicationName(QString::fromStdString(title));
    // Lets Wayland compositors match the window to its desktop entry.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
}

void TApplication::Run()
{
    if (!mainForm_)
        return;
    // Logout, shutdown and `kill` close the window as its close box does, so
    // the settings are saved; the desktop's session saving saves them too.
    TTerminationSignals terminationSignals([this](int) {
        if (mainForm_)
            mainForm_->CloseForSessionEnd();
    });
    // qApp outlives this call, so the connection is cut by hand below; otherwise a second Run
    // would save the session twice.
    const QMetaObject::Connection sessionSave =
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [this](QSessionManager&) {
            if (mainForm_)
                mainForm_->SaveForSession();
        });
    mainForm_->Show();
    QApplication::exec();
    QObject::disconnect(sessionSave);
}

void TApplication::ProcessMessages() { QApplication::processEvents(); }

void TApplication::ShowException(const std::exception& e)
{
    // "Disk full" is shown as "Disk full.", and a message that ends in a full stop stays as it is.
    std::string text = e.what();
    if (text.empty() || text.back() != '.')
        text += '.';
    reporter_->Show(title_, text);
}

void TApplication::ReportLater(const std::exception& e)
{
    if (laterReportOpen_)
        return;
    laterReportOpen_ = true;
    // The text is copied because `e` may be gone when the loop gets here; with qapp_ as context,
    // the call is dropped if that object goes first.
    QTimer::singleShot(0, qapp_.get(), [this, text = std::string(e.what())] {
        ShowException(std::runtime_error(text));
        // Cleared only once the report has been closed, since new requests can arrive while its
        // box is open.
        laterReportOpen_ = false;
    });
}

void TApplication::Dispatch(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

void TApplication::SetErrorReporter(std::unique_ptr<TErrorReporter> reporter)
{
    // Null brings the message box back, so reporter_ is never empty and ShowException can use it
    // unchecked.
    reporter_ = reporter ? std::move(reporter) : CreateMessageBoxReporter();
}
