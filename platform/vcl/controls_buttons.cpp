/*
 * Wraps Qt's push button, check box and radio buttons as controls that report through OnClick. A
 * user's click arrives by Qt's clicked signal and goes out through FireFromUser, so a handler's
 * failure reaches the error report; a change made by code uses Fire, and the failure returns to
 * the caller. The radio group keeps its buttons in its Qt widget and the selection in itemIndex_,
 * and both user and code changes pass through Select, which brings the two into step.
 */
#include "platform/vcl/controls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

#include "platform/vcl/controls_qt.h"
#include "platform/base/messages.h"
#include "platform/base/sysutils.h"

// The controls the user clicks: button, check box, radio group.

using namespace vcl_qt;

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

// Raises the event directly, without going through the Qt button, so it works the same whether or
// not the button is enabled.
void TButton::Click() { Fire(OnClick, this); }

// ---- TCheckBox -------------------------------------------------------------------

TCheckBox::TCheckBox(TWinControl* parent) : TWinControl(parent, new QCheckBox)
{
    auto* b = static_cast<QCheckBox*>(Widget());
    b->setFocusPolicy(Qt::StrongFocus);
    // Qt emits clicked for a user's click but not for setChecked, so SetChecked has to raise
    // OnClick itself and the event still comes once per change.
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
    // Setting the state it already has raises no event.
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
        // Without items the division by their number below would be a division by zero.
        if (buttons.empty())
            return;
        const int top = fontMetrics().height();
        const int inner = std::max(1, height() - top - 4);
        // With height 100, a font height of 16 and three items, inner is 80 and row 26, so the
        // 17-pixel buttons start at 22, 48 and 74.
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
    // The pointers are dangling after the deletes, so they must go before Layout or Select walks
    // the list.
    g->buttons.clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(Q(items[i]), g);
        b->setAutoExclusive(true);
        // Qt leaves a child hidden when it is added to a parent already on screen.
        b->show();
        TrackFocus(b);
        const int index = int(i);
        // Qt has already checked the button by now, but itemIndex_ still holds the old choice, so
        // a click on the selected item raises nothing.
        QObject::connect(b, &QRadioButton::clicked, Context(), [this, index] {
            if (index != itemIndex_)
                Select(index, true);
        });
        g->buttons.push_back(b);
    }
    g->Layout();
    itemIndex_ = -1;
    // Raises no event; it gives every new button the focus policy for a group with no selection.
    Select(-1, false);
}

int TRadioGroup::ItemCount() const { return int(static_cast<TRadioGroupWidget*>(Widget())->buttons.size()); }

void TRadioGroup::SetItemIndex(int index)
{
    // -1 means no selection; with three items, -1 to 2 are accepted.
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
    // Compared before itemIndex_ is overwritten, which in turn happens before the event, so a
    // handler already sees the new index.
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
    // Clearing the selection is silent, even when an item was selected before.
    if (!changed || index < 0)
        return;
    if (fromUser)
        FireFromUser(OnClick, this);
    else
        Fire(OnClick, this);
}
