#include "platform/vcl/controls.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QValidator>

#include <algorithm>

#include "platform/vcl/controls_qt.h"
#include "platform/base/sysutils.h"

// Labels and the entry fields: label, bevel, edit field, up-down.

using namespace vcl_qt;

// ---- TLabel, TBevel --------------------------------------------------------------

TLabel::TLabel(TWinControl* parent) : TControl(parent, new QLabel) {}

std::string TLabel::Caption() const { return S(static_cast<QLabel*>(Widget())->text()); }

void TLabel::SetCaption(const std::string& caption)
{
    static_cast<QLabel*>(Widget())->setText(Q(caption));
}

void TLabel::SetAlignment(TAlignment alignment)
{
    Qt::Alignment a = Qt::AlignTop;
    switch (alignment) {
    case TAlignment::LeftJustify: a |= Qt::AlignLeft; break;
    case TAlignment::RightJustify: a |= Qt::AlignRight; break;
    case TAlignment::Center: a |= Qt::AlignHCenter; break;
    }
    static_cast<QLabel*>(Widget())->setAlignment(a);
}

void TLabel::SetFocusControl(TWinControl* control)
{
    // Qt's accessibility names a field after the label whose buddy it is.
    static_cast<QLabel*>(Widget())->setBuddy(control ? control->Widget() : nullptr);
}

namespace {

class TBevelWidget : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(0, 0, width() - 1, 0);
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(0, 1, width() - 1, 1);
    }
};

} // namespace

TBevel::TBevel(TWinControl* parent) : TControl(parent, new TBevelWidget) {}

// ---- TEdit -----------------------------------------------------------------------

namespace {

// Limits what the user types or pastes; text set from code may be longer.
// An insertion that would pass the limit keeps as many of its first
// characters as there is room for, as typing them one by one would.
class TLengthValidator : public QValidator {
public:
    int maxLength = 0;
    // The text before the edit being checked (kept up to date by the field).
    QString previous;
    // Set while code sets the text, which the limit does not touch.
    bool settingFromCode = false;

    State validate(QString& input, int& pos) const override
    {
        if (maxLength <= 0 || input.size() <= maxLength)
            return Acceptable;
        if (settingFromCode)
            return Invalid;  // kept all the same: only an edit is undone
        // The inserted characters end at the cursor. Only when the text was
        // within the limit before is the excess all inserted text; a longer
        // text set from code stays as it is.
        const qsizetype excess = input.size() - maxLength;
        if (previous.size() > maxLength || pos < excess)
            return Invalid;
        input.remove(pos - excess, excess);
        pos -= int(excess);
        return Acceptable;
    }
};

class TEditWidget : public QLineEdit {
public:
    TEdit* edit = nullptr;
    TLengthValidator validatorObject;

    TEditWidget()
    {
        setValidator(&validatorObject);
        connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { validatorObject.previous = text; });
    }

protected:
    void focusInEvent(QFocusEvent* e) override
    {
        QLineEdit::focusInEvent(e);
        const bool byKeyboard = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
        if (byKeyboard && edit && !edit->AutoSelect())
            deselect();
    }
};

} // namespace

TEdit::TEdit(TWinControl* parent) : TWinControl(parent, new TEditWidget)
{
    auto* w = static_cast<TEditWidget*>(Widget());
    w->edit = this;
    QObject::connect(w, &QLineEdit::textEdited, Context(), [this] {
        FireFromUser(OnTextShown, this);
        FireFromUser(OnChange, this);
    });
}

std::string TEdit::Text() const { return S(static_cast<QLineEdit*>(Widget())->text()); }

void TEdit::SetText(const std::string& text)
{
    auto* w = static_cast<TEditWidget*>(Widget());
    if (w->text() == Q(text))
        return;
    w->validatorObject.settingFromCode = true;
    w->setText(Q(text));
    w->validatorObject.settingFromCode = false;
    Fire(OnTextShown, this);
    Fire(OnChange, this);
}

void TEdit::SetMaxLength(int length)
{
    static_cast<TEditWidget*>(Widget())->validatorObject.maxLength = length;
}

// ---- TUpDown ---------------------------------------------------------------------

namespace {

class TUpDownWidget : public QWidget {
public:
    QToolButton up;
    QToolButton down;

    TUpDownWidget()
    {
        for (QToolButton* b : {&up, &down}) {
            b->setParent(this);
            b->setFocusPolicy(Qt::NoFocus);
            b->setAutoRepeat(true);
        }
        up.setArrowType(Qt::UpArrow);
        down.setArrowType(Qt::DownArrow);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const int half = height() / 2;
        up.setGeometry(0, 0, width(), half);
        down.setGeometry(0, half, width(), height() - half);
    }
};

// Up and down arrow keys in the bound field step the up-down control.
class TArrowKeyFilter : public QObject {
public:
    explicit TArrowKeyFilter(TUpDown* upDown) : upDown_(upDown) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                if (upDown_->Enabled())
                    Application->Dispatch([&] { upDown_->Step(key == Qt::Key_Up ? 1 : -1); });
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TUpDown* upDown_;
};

} // namespace

TUpDown::TUpDown(TWinControl* parent) : TWinControl(parent, new TUpDownWidget)
{
    TabStop = false;
    auto* w = static_cast<TUpDownWidget*>(Widget());
    QObject::connect(&w->up, &QToolButton::clicked, Context(), [this] {
        Application->Dispatch([this] { Step(1); });
    });
    QObject::connect(&w->down, &QToolButton::clicked, Context(), [this] {
        Application->Dispatch([this] { Step(-1); });
    });
}

void TUpDown::SetAssociate(TEdit* edit)
{
    associate_ = edit;
    // Owned by the up-down's context, so it goes when the up-down does.
    auto* filter = new TArrowKeyFilter(this);
    filter->setParent(Context());
    edit->Widget()->installEventFilter(filter);
}

void TUpDown::SetRange(int min, int max)
{
    min_ = min;
    max_ = max;
    position_ = std::clamp(position_, min_, max_);
}

void TUpDown::SetPosition(int position) { position_ = std::clamp(position, min_, max_); }

void TUpDown::Step(int direction)
{
    int value = position_;
    std::int32_t typed = 0;
    if (associate_ && TryStrToInt(associate_->Text(), typed))
        value = std::clamp<int>(typed, min_, max_);
    int next = value + direction;
    if (next > max_)
        next = wrap_ ? min_ : max_;
    if (next < min_)
        next = wrap_ ? max_ : min_;
    position_ = next;
    if (associate_)
        associate_->SetText(IntToStr(next));
}
