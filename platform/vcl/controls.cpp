#include "platform/vcl/controls.h"

#include <QApplication>
#include <QFocusEvent>

#include <algorithm>
#include <cmath>

#include "platform/vcl/controls_qt.h"
#include "platform/vcl/font_stand_ins.h"

// The base classes every control shares: ownership, geometry and fonts, and
// the focus rules of a control that can take the focus.

using namespace vcl_qt;

namespace {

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
    UseStandIn(font);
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
