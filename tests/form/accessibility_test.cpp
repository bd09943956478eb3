// What a screen reader announces: each number field by its label's caption,
// the clock picture by the time it shows.
#include "tests/form/window_fixture.h"

#include <QAccessible>

namespace {

std::string AccessibleText(TControl* control, QAccessible::Text which)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control->Widget());
    return iface ? iface->text(which).toStdString() : "(not accessible)";
}

TEST_F(WindowTest, EachNumberFieldIsNamedByItsLabel)
{
    EXPECT_EQ(AccessibleText(form->Edit1, QAccessible::Name), "Minutes");
    EXPECT_EQ(AccessibleText(form->Edit2, QAccessible::Name), "Ticks per Minute");
    EXPECT_EQ(AccessibleText(form->Edit3, QAccessible::Name), "Warn at");
    EXPECT_EQ(AccessibleText(form->Edit2, QAccessible::Value), "60");

    // The signal field's label follows the mode, and so does its name.
    form->CheckBox5->SetChecked(false);
    EXPECT_EQ(AccessibleText(form->Edit3, QAccessible::Name), "Signal every");
    form->CheckBox5->SetChecked(true);
    EXPECT_EQ(AccessibleText(form->Edit3, QAccessible::Name), "Warn at");
}

TEST_F(WindowTest, TheClockPictureSaysTheTimeItShows)
{
    EXPECT_EQ(AccessibleText(form->PaintBox1, QAccessible::Name), "Clock");
    State().DisplayText() = "05:00";
    State().UpdateDisplay();
    EXPECT_EQ(AccessibleText(form->PaintBox1, QAccessible::Description), "05:00");

    State().DisplayText() = "07:45";
    State().Running() = true;
    State().UpdateDisplay();
    EXPECT_EQ(AccessibleText(form->PaintBox1, QAccessible::Description), "07:45");

    // A text the clock cannot show leaves the picture, and what is said of it.
    State().DisplayText() = "1x:00";
    try {
        State().UpdateDisplay();
    } catch (const std::exception&) {
    }
    EXPECT_EQ(AccessibleText(form->PaintBox1, QAccessible::Description), "07:45");
}

} // namespace
