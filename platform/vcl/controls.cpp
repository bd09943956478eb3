#include "platform/vcl/controls.h"
#include "platform/vcl/picture_presentation.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <QValidator>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/vcl/application.h"
#include "platform/vcl/messages.h"
#include "platform/vcl/sysutils.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

QColor ToQColor(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

void Fire(const TNotifyEvent& event, TObject* sender)
{
    if (event)
        event(sender);
}

// User and system events: a failure goes to the error report.
void FireFromUser(const TNotifyEvent& event, TObject* sender)
{
    if (!event)
        return;
    if (Application)
        Application->Dispatch([&] { event(sender); });
    else
        event(sender);
}

QColor FaceColour() { return QApplication::palette().color(QPalette::Button); }

// The contrast of two colours as the accessibility guidelines measure it,
// from 1 (none) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b)
{
    auto luminance = [](const QColor& c) {
        auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Below this a fixed text colour gives way to the palette's: the least
// contrast the guidelines allow for any text (3:1, large text). The gray
// credits line on a light face has 3.4:1.
constexpr double kReadableContrast = 3.0;

} // namespace

// ---- TComponent --------------------------------------------------------------

TComponent::TComponent(TComponent* owner) : owner_(owner)
{
    if (owner_)
        owner_->owned_.push_back(this);
}

TComponent::~TComponent()
{
    DestroyOwned();
    if (owner_) {
        auto& list = owner_->owned_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void TComponent::DestroyOwned()
{
    while (!owned_.empty()) {
        TComponent* last = owned_.back();
        delete last;  // removes itself from owned_
    }
}

// ---- TControl ----------------------------------------------------------------

TControl::TControl(TWinControl* parent, QWidget* widget)
    : TComponent(parent), parent_(parent), widget_(widget)
{
    if (parent_) {
        widget_->setParent(parent_->Widget());
        widget_->setVisible(true);
    }
}

TControl::~TControl()
{
    DestroyOwned();
    delete widget_;
}

TForm* TControl::Form() const
{
    for (const TControl* c = this; c; c = c->parent_)
        if (auto* f = dynamic_cast<const TForm*>(c))
            return const_cast<TForm*>(f);
    return nullptr;
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    widget_->setGeometry(left, top, width, height);
}

int TControl::Left() const { return widget_->x(); }
int TControl::Top() const { return widget_->y(); }
int TControl::Width() const { return widget_->width(); }
int TControl::Height() const { return widget_->height(); }

void TControl::SetAccessibleName(const std::string& name) { widget_->setAccessibleName(Q(name)); }

void TControl::SetAccessibleDescription(const std::string& description)
{
    // Every change is announced to assistive technology; an unchanged text is not one.
    if (widget_->accessibleDescription() != Q(description))
        widget_->setAccessibleDescription(Q(description));
}

bool TControl::Enabled() const { return widget_->isEnabled(); }
void TControl::SetEnabled(bool enabled) { widget_->setEnabled(enabled); }

void TControl::SetFont(const std::string& family, int pixelHeight, TColor colour)
{
    QFont font(Q(family));
    if (family == "MS Sans Serif") {
        // Not on Linux, and fontconfig would pick a much wider face; Liberation
        // Sans (Arial's metrics) at 95% width takes the same room, so the
        // captions fit the boxes they were laid out for.
        font.setFamily("Liberation Sans");
        font.setStretch(95);
    }
    font.setPixelSize(pixelHeight);
    widget_->setFont(font);
    if (IsSystemColour(colour))
        return;  // the palette's own colours, inherited as the theme changes them
    QPalette pal = widget_->palette();
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> textOn[] = {
        {QPalette::WindowText, QPalette::Window}, {QPalette::ButtonText, QPalette::Button}, {QPalette::Text, QPalette::Base}};
    for (const auto& [text, background] : textOn)
        for (auto group : {QPalette::Active, QPalette::Inactive})
            if (ContrastRatio(ToQColor(colour), pal.color(group, background)) >= kReadableContrast)
                pal.setColor(group, text, ToQColor(colour));
    widget_->setPalette(pal);
}

// ---- focus tracking ------------------------------------------------------------

// Watches a control's focus widgets: entering records the control as the
// window's active one, leaving it for another control runs its exit handler.
class TFocusTracker : public QObject {
public:
    explicit TFocusTracker(TWinControl* control) : control_(control) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            FocusIn();
        else if (event->type() == QEvent::FocusOut)
            FocusOut(static_cast<QFocusEvent*>(event)->reason());
        return QObject::eventFilter(watched, event);
    }

private:
    void FocusIn()
    {
        TForm* form = control_->Form();
        if (!form || form->active_ == control_)
            return;
        form->active_ = control_;
        FireFromUser(control_->OnEnter, control_);
    }

    void FocusOut(Qt::FocusReason reason)
    {
        // Switching windows or opening a menu keeps the field active.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return;
        TForm* form = control_->Form();
        if (!form || form->suppressExit_ || form->active_ != control_)
            return;
        // Focus moving between the items of one compound control is no exit.
        QWidget* next = QApplication::focusWidget();
        if (next) {
            for (QWidget* w : control_->FocusWidgets())
                if (w == next)
                    return;
        }
        form->active_ = nullptr;
        FireFromUser(control_->OnExit, control_);
    }

    TWinControl* control_;
};

// ---- TWinControl ---------------------------------------------------------------

TWinControl::TWinControl(TWinControl* parent, QWidget* widget)
    : TControl(parent, widget), tracker_(std::make_unique<TFocusTracker>(this))
{
    widget->installEventFilter(tracker_.get());
    if (TForm* form = Form(); form && form != this)
        form->winControls_.push_back(this);
}

TWinControl::~TWinControl()
{
    // Children first, while this control can still answer their questions.
    DestroyOwned();
    if (TForm* form = Form(); form && form != this) {
        if (form->active_ == this)
            form->active_ = nullptr;
        auto& list = form->winControls_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    tracker_.reset();  // no more focus events or connections from here on
}

std::vector<QWidget*> TWinControl::FocusWidgets() const { return {Widget()}; }

void TWinControl::TrackFocus(QWidget* w) { w->installEventFilter(tracker_.get()); }

QObject* TWinControl::Context() const { return tracker_.get(); }

bool TWinControl::Focused() const
{
    QWidget* f = QApplication::focusWidget();
    if (!f)
        f = Widget()->window()->focusWidget();
    for (QWidget* w : FocusWidgets())
        if (w == f)
            return true;
    return false;
}

void TWinControl::SetFocus()
{
    QWidget* target = FocusWidgets().front();
    for (QWidget* w : FocusWidgets())
        if (w->focusPolicy() & Qt::TabFocus)
            target = w;
    target->setFocus(Qt::OtherFocusReason);
    if (TForm* form = Form())
        if (form->active_ != this && form != this) {
            // An inactive window records the focus without telling the widget.
            form->active_ = this;
        }
}

void TWinControl::SetEnabled(bool enabled)
{
    TForm* form = Form();
    const bool wasActive = !enabled && form && form != this && form->active_ == this && TControl::Enabled();
    if (wasActive) {
        // The focus goes to the window itself, not to the next field, and
        // the exit handler runs here, nested in the caller.
        form->suppressExit_ = true;
        form->Widget()->setFocus(Qt::OtherFocusReason);
        form->suppressExit_ = false;
        form->active_ = nullptr;
    }
    TControl::SetEnabled(enabled);
    if (wasActive)
        Fire(OnExit, this);
}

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

// ---- TButton ---------------------------------------------------------------------

TButton::TButton(TWinControl* parent) : TWinControl(parent, new QPushButton)
{
    auto* b = static_cast<QPushButton*>(Widget());
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, Context(), [this] { FireFromUser(OnClick, this); });
}

std::string TButton::Caption() const { return S(static_cast<QPushButton*>(Widget())->text()); }

void TButton::SetCaption(const std::string& caption)
{
    auto* b = static_cast<QPushButton*>(Widget());
    if (b->text() != Q(caption))
        b->setText(Q(caption));
}

void TButton::SetDefault(bool isDefault)
{
    default_ = isDefault;
    static_cast<QPushButton*>(Widget())->setDefault(isDefault);
}

void TButton::Click() { Fire(OnClick, this); }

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
    QObject::connect(w, &QLineEdit::textEdited, Context(), [this] { FireFromUser(OnChange, this); });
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

// ---- TCheckBox -------------------------------------------------------------------

TCheckBox::TCheckBox(TWinControl* parent) : TWinControl(parent, new QCheckBox)
{
    auto* b = static_cast<QCheckBox*>(Widget());
    b->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(b, &QCheckBox::clicked, Context(), [this] { FireFromUser(OnClick, this); });
}

std::string TCheckBox::Caption() const { return S(static_cast<QCheckBox*>(Widget())->text()); }

void TCheckBox::SetCaption(const std::string& caption)
{
    auto* b = static_cast<QCheckBox*>(Widget());
    if (b->text() != Q(caption))
        b->setText(Q(caption));
}

bool TCheckBox::Checked() const { return static_cast<QCheckBox*>(Widget())->isChecked(); }

void TCheckBox::SetChecked(bool checked)
{
    auto* b = static_cast<QCheckBox*>(Widget());
    if (b->isChecked() == checked)
        return;
    b->setChecked(checked);
    Fire(OnClick, this);
}

// ---- TRadioGroup -----------------------------------------------------------------

namespace {

class TRadioGroupWidget : public QGroupBox {
public:
    std::vector<QRadioButton*> buttons;

protected:
    void resizeEvent(QResizeEvent*) override { Layout(); }

public:
    // Items share the space below the caption evenly, one a row.
    void Layout()
    {
        if (buttons.empty())
            return;
        const int top = fontMetrics().height();
        const int inner = std::max(1, height() - top - 4);
        const int row = inner / int(buttons.size());
        for (std::size_t i = 0; i < buttons.size(); ++i)
            buttons[i]->setGeometry(8, top + int(i) * row + (row - 17) / 2 + 2, width() - 12, 17);
    }
};

} // namespace

TRadioGroup::TRadioGroup(TWinControl* parent) : TWinControl(parent, new TRadioGroupWidget)
{
    Widget()->setFocusPolicy(Qt::NoFocus);
}

std::string TRadioGroup::Caption() const { return S(static_cast<QGroupBox*>(Widget())->title()); }

void TRadioGroup::SetCaption(const std::string& caption)
{
    static_cast<QGroupBox*>(Widget())->setTitle(Q(caption));
}

void TRadioGroup::SetItems(const std::vector<std::string>& items)
{
    auto* g = static_cast<TRadioGroupWidget*>(Widget());
    for (QRadioButton* b : g->buttons)
        delete b;
    g->buttons.clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(Q(items[i]), g);
        b->setAutoExclusive(true);
        b->show();
        TrackFocus(b);
        const int index = int(i);
        QObject::connect(b, &QRadioButton::clicked, Context(), [this, index] {
            if (index != itemIndex_)
                Select(index, true);
        });
        g->buttons.push_back(b);
    }
    g->Layout();
    itemIndex_ = -1;
    Select(-1, false);
}

int TRadioGroup::ItemCount() const { return int(static_cast<TRadioGroupWidget*>(Widget())->buttons.size()); }

void TRadioGroup::SetItemIndex(int index)
{
    if (index < -1 || index >= ItemCount())
        throw Exception(IndexOutOfRangeMessage);
    if (index != itemIndex_)
        Select(index, false);
}

QWidget* TRadioGroup::ItemWidget(int index) const
{
    return static_cast<TRadioGroupWidget*>(Widget())->buttons.at(index);
}

std::vector<QWidget*> TRadioGroup::FocusWidgets() const
{
    auto& buttons = static_cast<TRadioGroupWidget*>(Widget())->buttons;
    return std::vector<QWidget*>(buttons.begin(), buttons.end());
}

void TRadioGroup::Select(int index, bool fromUser)
{
    const bool changed = index != itemIndex_;
    itemIndex_ = index;
    auto& buttons = static_cast<TRadioGroupWidget*>(Widget())->buttons;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        QRadioButton* b = buttons[i];
        const bool on = int(i) == index;
        if (b->isChecked() != on) {
            // Auto-exclusive buttons refuse to uncheck themselves directly.
            b->setAutoExclusive(false);
            b->setChecked(on);
            b->setAutoExclusive(true);
        }
        // The Tab key enters the group at its selected item only.
        b->setFocusPolicy(on || index < 0 ? Qt::StrongFocus : Qt::ClickFocus);
    }
    if (!changed || index < 0)
        return;
    if (fromUser)
        FireFromUser(OnClick, this);
    else
        Fire(OnClick, this);
}

// ---- TPanel ----------------------------------------------------------------------

namespace {

class TPanelWidget : public QWidget {
public:
    int bevelWidth = 1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), FaceColour());
        const QColor shadow = palette().color(QPalette::Dark);
        const QColor light = palette().color(QPalette::Light);
        // Lowered: shadow along the top and left, highlight along the bottom and right.
        for (int i = 0; i < bevelWidth; ++i) {
            const int r = width() - 1 - i, b = height() - 1 - i;
            p.setPen(shadow);
            p.drawLine(i, i, r, i);
            p.drawLine(i, i, i, b);
            p.setPen(light);
            p.drawLine(i + 1, b, r, b);
            p.drawLine(r, i + 1, r, b);
        }
    }
};

} // namespace

TPanel::TPanel(TWinControl* parent) : TWinControl(parent, new TPanelWidget)
{
    TabStop = false;
    Widget()->setFocusPolicy(Qt::NoFocus);
    Widget()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPanel::SetBevelWidth(int width)
{
    bevelWidth_ = width;
    static_cast<TPanelWidget*>(Widget())->bevelWidth = width;
    Widget()->update();
}

// ---- TPaintBox -------------------------------------------------------------------

namespace {

class TPaintBoxWidget : public QWidget {
public:
    QImage* picture = nullptr;
    std::unique_ptr<TPicturePresentation> presentation;  // what of the picture is shown, and when

    TPaintBoxWidget()
    {
        // Paints every pixel itself, so a repaint here never repaints the
        // window beneath it.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Keeps the picture as large as the box, whether shown yet or not (a hidden
    // box gets its resize event only when shown): what is drawn stays, new
    // parts show the face colour.
    void FitPicture()
    {
        if (picture->size() == size())
            return;
        QImage next(size(), QImage::Format_RGB32);
        next.fill(FaceColour());
        QPainter p(&next);
        p.drawImage(0, 0, *picture);
        p.end();
        *picture = next;
    }

protected:
    void resizeEvent(QResizeEvent*) override { FitPicture(); }

    // Always the kept picture, so the clock shows whenever the box is
    // repainted, also when only the panel around it is.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QImage& shown = presentation->Shown();
        const qreal ratio = devicePixelRatioF();
        if (ratio == 1.0) {
            p.drawImage(0, 0, shown);
            return;
        }
        // At the screen's own resolution, every edge on a whole screen pixel,
        // so the clock fills its box and stays crisp at any ratio (125 %,
        // 150 %, 200 %); what the picture leaves uncovered shows the face.
        p.fillRect(rect(), FaceColour());
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(0, 0, DeviceScaled(shown, ratio));
    }
};

} // namespace

TPaintBox::TPaintBox(TWinControl* parent)
    : TControl(parent, new TPaintBoxWidget), picture_(std::make_unique<QImage>())
{
    auto* w = static_cast<TPaintBoxWidget*>(Widget());
    w->picture = picture_.get();
    w->presentation = std::make_unique<TPicturePresentation>(w, picture_.get());
    QPointer<TPaintBoxWidget> guard(w);
    canvas_ = std::make_unique<TCanvas>(
        picture_.get(),
        [guard] {
            if (guard)
                guard->presentation->Changed();
        },
        [guard] {
            if (guard) {
                guard->FitPicture();
                guard->presentation->BeforeChange();
            }
        });
}

TPaintBox::~TPaintBox() = default;

const QImage& TPaintBox::Picture() const { return *picture_; }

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

bool TForm::RunOnCloseQuietly()
{
    if (!OnClose)
        return true;
    try {
        OnClose(this);
        return true;
    } catch (const std::exception& e) {
        const std::string title = Application ? Application->Title() : Caption();
        std::fprintf(stderr, "%s: the settings could not be saved: %s\n", title.c_str(), e.what());
        std::fflush(stderr);
        return false;
    }
}

bool TForm::HandleClose()
{
    if (!OnClose)
        return true;
    try {
        OnClose(this);
        return true;
    } catch (const std::exception& e) {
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
        const std::string title = Application ? Application->Title() : Caption();
        std::fprintf(stderr, "%s: closed without saving the remaining settings: %s\n", title.c_str(), e.what());
        std::fflush(stderr);
        return true;
    }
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
