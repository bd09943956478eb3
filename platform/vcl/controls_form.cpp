#include "platform/vcl/controls.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "platform/vcl/controls_qt.h"
#include "platform/base/messages.h"

// The window: its flags and placement, closing, tab order and the Enter key.

using namespace vcl_qt;

// ---- TForm -----------------------------------------------------------------------

class TFormWidget : public QWidget {
public:
    TForm* form = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (form)
            FireFromUser(form->OnPaint, form);
    }

    void closeEvent(QCloseEvent* e) override
    {
        if (!form || form->closingForSessionEnd_ || form->HandleClose())
            e->accept();
        else
            e->ignore();
    }

    void keyPressEvent(QKeyEvent* e) override
    {
        if (form && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
            form->ClickDefaultButton();
            return;
        }
        QWidget::keyPressEvent(e);
    }
};

TForm::TForm() : TWinControl(nullptr, new TFormWidget)
{
    auto* w = static_cast<TFormWidget*>(Widget());
    w->form = this;
    w->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                      Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    w->setFocusPolicy(Qt::NoFocus);
    TabStop = false;
}

TForm::~TForm()
{
    // Controls and timers go first, while the window still exists.
    DestroyOwned();
    static_cast<TFormWidget*>(Widget())->form = nullptr;
    if (Application && Application->MainForm() == this)
        Application->SetMainForm(nullptr);
}

std::string TForm::Caption() const { return S(Widget()->windowTitle()); }

void TForm::SetCaption(const std::string& caption) { Widget()->setWindowTitle(Q(caption)); }

void TForm::SetClientSize(int width, int height) { Widget()->setFixedSize(width, height); }

int TForm::ClientWidth() const { return Widget()->width(); }
int TForm::ClientHeight() const { return Widget()->height(); }

void TForm::SetFormStyle(TFormStyle style)
{
    if (style == style_)
        return;
    style_ = style;
    QWidget* w = Widget();
    const bool visible = w->isVisible();
    // Changing the flags hides a visible window; show it again where it was.
    const QPoint pos = w->pos();
    w->setWindowFlag(Qt::WindowStaysOnTopHint, style == TFormStyle::StayOnTop);
    if (visible) {
        w->move(pos);
        w->show();
    }
}

void TForm::SetIcon(const std::vector<std::string>& files)
{
    QIcon icon;
    for (const auto& f : files)
        icon.addFile(Q(f));
    Widget()->setWindowIcon(icon);
}

void TForm::Show()
{
    QWidget* w = Widget();
    if (!w->isVisible() && !w->testAttribute(Qt::WA_Moved)) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect area = screen->availableGeometry();
            w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
        }
    }
    w->show();
}

void TForm::BringToFront()
{
    QWidget* w = Widget();
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    Show();
    w->raise();
    w->activateWindow();
}

bool TForm::Active() const { return Widget()->isActiveWindow(); }

void TForm::Close() { Widget()->close(); }

void TForm::CloseForSessionEnd()
{
    RunOnCloseQuietly();
    closingForSessionEnd_ = true;
    Widget()->close();
    closingForSessionEnd_ = false;
    // Also ends a message box that was waiting for an answer.
    QCoreApplication::exit(0);
}

void TForm::SaveForSession() { RunOnCloseQuietly(); }

namespace {

// Runs the close handler, if there is one: true when it ran through, else
// what `failed` answers for the failure it ended with.
bool RunCloseHandler(TForm& form, const std::function<bool(const std::exception&)>& failed)
{
    if (!form.OnClose)
        return true;
    try {
        form.OnClose(&form);
        return true;
    } catch (const std::exception& e) {
        return failed(e);
    }
}

// One line on standard error, after the program's title.
void SayOnStderr(const TForm& form, const std::string& text)
{
    const std::string title = Application ? Application->Title() : form.Caption();
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
}

} // namespace

bool TForm::RunOnCloseQuietly()
{
    return RunCloseHandler(*this, [this](const std::exception& e) {
        SayOnStderr(*this, SettingsNotSavedMessage(e.what()));
        return false;
    });
}

bool TForm::HandleClose()
{
    return RunCloseHandler(*this, [this](const std::exception& e) {
        // The first failure keeps the window open so the user can mend what
        // the message names. One asked to close again has read it and wants
        // out: a window that can never close would only be killed, and
        // every unsaved setting lost with it.
        if (!closeFailed_) {
            closeFailed_ = true;
            if (Application)
                Application->ShowException(e);
            return false;
        }
        SayOnStderr(*this, ClosedWithoutSavingMessage(e.what()));
        return true;
    });
}

void TForm::DoCreate()
{
    if (!OnCreate)
        return;
    try {
        OnCreate(this);
    } catch (const std::exception& e) {
        if (Application)
            Application->ShowException(e);
    }
}

void TForm::ApplyTabOrder()
{
    std::vector<TWinControl*> controls = winControls_;
    std::stable_sort(controls.begin(), controls.end(),
                     [](TWinControl* a, TWinControl* b) { return a->TabOrder < b->TabOrder; });
    QWidget* previous = nullptr;
    for (TWinControl* c : controls) {
        if (!c->TabStop || c->TabOrder < 0) {
            for (QWidget* w : c->FocusWidgets())
                w->setFocusPolicy(Qt::NoFocus);
            continue;
        }
        for (QWidget* w : c->FocusWidgets()) {
            if (previous)
                QWidget::setTabOrder(previous, w);
            previous = w;
        }
    }
}

void TForm::ClickDefaultButton()
{
    // Enter on a focused button clicks that button, anywhere else the default one.
    TWinControl* target = nullptr;
    if (auto* b = dynamic_cast<TButton*>(active_))
        target = b;
    if (!target)
        for (TWinControl* c : winControls_)
            if (auto* b = dynamic_cast<TButton*>(c); b && b->Default())
                target = b;
    auto* button = dynamic_cast<TButton*>(target);
    if (button && button->Enabled())
        FireFromUser(button->OnClick, button);
}
