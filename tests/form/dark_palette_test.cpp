// A dark desktop theme: every text of the window stays readable, as the
// window's text takes its colour from the palette; the clock keeps its own.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <memory>

#include "tests/support/glyph_model.h"
#include "tests/support/test_support.h"

namespace {

// Relative luminance as the WCAG contrast rule takes it, from 0 for black to 1 for white. The sRGB
// channels are made linear before they are weighted.
double Luminance(const QColor& c)
{
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// Runs from 1 for equal colours to 21 for black on white (1.05 / 0.05). The lighter colour goes on
// top, so the order of the arguments does not matter.
double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// As a dark KDE or GTK theme gives it.
QPalette DarkPalette()
{
    QPalette p;
    const QColor face(53, 53, 53), field(35, 35, 35), text(240, 240, 240);
    // Active and Inactive get the same colours, so the contrasts do not depend on whether the test
    // window has the focus. Disabled is filled in separately below, with dimmer text.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, face);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, field);
        p.setColor(group, QPalette::AlternateBase, face);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, face);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Light, QColor(90, 90, 90));
        p.setColor(group, QPalette::Dark, QColor(25, 25, 25));
    }
    p.setColor(QPalette::Disabled, QPalette::Window, face);
    p.setColor(QPalette::Disabled, QPalette::Base, field);
    p.setColor(QPalette::Disabled, QPalette::Button, face);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(150, 150, 150));
    return p;
}

class DarkPaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The palette belongs to the whole application: it is kept here and put back in TearDown,
        // or later tests in this process would run dark.
        light_ = QApplication::palette();
        // Set before the form is built, so that colours taken from the palette during construction
        // are dark ones too.
        QApplication::setPalette(DarkPalette());
        FreshReportRecorder();
        form_ = std::make_unique<TForm1>(services_);
        // Child widgets count as visible only once their window is shown, and the contrast test
        // skips the invisible ones.
        form_->Show();
    }
    void TearDown() override
    {
        form_.reset();
        QApplication::setPalette(light_);
    }

    QPalette light_;
    TTestServices services_;
    // Declared after services_, which it is built on, so it is also destroyed first.
    std::unique_ptr<TForm1> form_;
};

// The text colour a widget draws with, and what it draws it on.
struct TTextOn {
    QPalette::ColorRole text;
    QPalette::ColorRole background;
};

// Check boxes and radio buttons are no QPushButton, so they fall through to the window's colours
// along with labels and group boxes.
TTextOn RolesOf(QWidget* w)
{
    if (qobject_cast<QLineEdit*>(w))
        return {QPalette::Text, QPalette::Base};
    if (qobject_cast<QPushButton*>(w))
        return {QPalette::ButtonText, QPalette::Button};
    return {QPalette::WindowText, QPalette::Window};
}

TEST_F(DarkPaletteTest, EveryTextContrastsWithItsBackground)
{
    int checked = 0;
    for (QWidget* w : form_->Widget()->findChildren<QWidget*>()) {
        const bool hasText = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                             qobject_cast<QLineEdit*>(w) || qobject_cast<QGroupBox*>(w);
        if (!hasText || !w->isVisible())
            continue;
        const QPalette::ColorGroup group = w->isEnabled() ? QPalette::Active : QPalette::Disabled;
        const auto [text, background] = RolesOf(w);
        // Read from the widget's own palette, so a colour set on a single control is tested as
        // well.
        const QColor fore = w->palette().color(group, text);
        const QColor back = w->palette().color(group, background);
        // The credits line is gray by design, and disabled text dim: both
        // need the contrast of large text; everything else that of body text.
        const bool dimByDesign = w == form_->Label7->Widget() || !w->isEnabled();
        // Disabled text, 150 on a face of 53, comes to about 4.2: enough for 3.0 but not for 4.5.
        // Normal text, 240 on 53, reaches about 10.8.
        const double needed = dimByDesign ? 3.0 : 4.5;
        EXPECT_GE(Contrast(fore, back), needed)
            << w->metaObject()->className() << " " << w->property("text").toString().toStdString() << ": "
            << fore.name().toStdString() << " on " << back.name().toStdString();
        ++checked;
    }
    // Without this floor the test would pass with nothing checked, for instance if the window were
    // not shown.
    EXPECT_GE(checked, 20) << "labels, boxes, fields, the button and the time selection";
}

TEST_F(DarkPaletteTest, TheClockKeepsItsOwnColours)
{
    TForm1Access a(*form_);
    // Eights light every bar of all four digits. No run is started, so the colon is lit too, hence
    // the true passed to FramePixel.
    a.DisplayText() = "88:88";
    a.UpdateDisplay();
    const int digits[4] = {8, 8, 8, 8};
    int wrong = 0;
    for (int y = 0; y < 54; ++y)
        for (int x = 0; x < 137; ++x)
            wrong += a.FrameBitmap().Canvas().Pixel(x, y) != glyph_model::FramePixel(digits, true, x, y);
    EXPECT_EQ(wrong, 0);
}

} // namespace
