#include "platform/vcl/application.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/vcl/controls.h"
#include "platform/audio/sound.h"

TApplication* Application = nullptr;

namespace {

class TMessageBoxReporter : public TErrorReporter {
public:
    void Show(const std::string& caption, const std::string& text) override
    {
        QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption), QString::fromStdString(text),
                        QMessageBox::Ok);
        box.exec();
    }
};

} // namespace

std::unique_ptr<TErrorReporter> CreateMessageBoxReporter()
{
    return std::make_unique<TMessageBoxReporter>();
}

TApplication::TApplication(int& argc, char** argv, std::unique_ptr<TSoundService> sound)
    : qapp_(std::make_unique<QApplication>(argc, argv)),
      reporter_(CreateMessageBoxReporter()),
      sound_(sound ? std::move(sound) : CreateSdlSoundService())
{
    Application = this;
}

TApplication::~TApplication()
{
    sound_.reset();
    Application = nullptr;
}

void TApplication::SetTitle(const std::string& title)
{
    title_ = title;
    QApplication::setApplicationDisplayName(QString());
    QApplication::setApplicationName(QString::fromStdString(title));
    // Lets Wayland compositors match the window to its desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tockwise.Tockwise"));
}

std::string TApplication::ExeName() const { return QCoreApplication::applicationFilePath().toStdString(); }

void TApplication::Run()
{
    if (mainForm_) {
        mainForm_->Show();
        QApplication::exec();
    }
}

void TApplication::ProcessMessages() { QApplication::processEvents(); }

void TApplication::ShowException(const std::exception& e)
{
    std::string text = e.what();
    if (text.empty() || text.back() != '.')
        text += '.';
    reporter_->Show(title_, text);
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
    reporter_ = reporter ? std::move(reporter) : CreateMessageBoxReporter();
}

void TApplication::SetSound(std::unique_ptr<TSoundService> sound) { sound_ = std::move(sound); }
