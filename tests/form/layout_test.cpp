// The window against its layout: every control's place, size, caption,
// initial settings and tab order; the window itself; fonts, icon and timers.

#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

#include <optional>

#include "tests/form/window_fixture.h"

namespace {

// Compares the window, as it stands after start-up, with fixed expected values. A table row per
// control feeds LayoutTest, which finds the control by name and checks its place, size, state,
// parent and tab order. The other tests read the same form for what the table cannot hold: window
// flags, up-down links, timers, fonts, icon colours and whether texts fit. Nothing is clicked or
// typed here, so a changed default in the window must be changed in these expectations too. The
// text measurements use the fonts really found on the machine.
struct ControlRow {
    const char* name;
    // Relative to the parent. PaintBox1 sits in Panel2 at 3, 3 and measures 139 by 55, which is
    // the panel's 145 by 61 less its bevel of 3 on each side.
    int x, y, width, height;
    // Left empty, the caption is not compared at all; Label7 is such a row, and its text has a
    // test of its own.
    std::optional<std::string> caption;  // caption or text, where the control has one
    std::optional<bool> checked;         // check boxes
    bool enabled;
    int tab;  // -1: not in the tab order
};

// The layout's table, as the window stands after the first start's
// creation event, which checks "Count Down" (so Label5 reads "Warn at") and
// unchecks "Play Signal"; FirstStartTest covers those.
const ControlRow kControls[] = {
    {"Label2", 12, 64, 37, 13, "Minutes", {}, true, -1},
    {"Label3", 64, 104, 79, 13, "Ticks per Minute", {}, true, -1},
    {"Label4", 64, 156, 81, 13, "Emphasize Beat", {}, true, -1},
    {"Label5", 87, 128, 58, 13, "Warn at", {}, true, -1},
    {"Label6", 196, 128, 17, 13, "sec", {}, true, -1},
    {"Label7", 0, 0, 214, 13, {}, {}, true, -1},
    {"Bevel1", 0, 16, 373, 2, {}, {}, true, -1},
    {"Bevel2", -15, 92, 373, 2, {}, {}, true, -1},
    {"StartStopButton", 228, 100, 109, 45, "START", {}, true, 0},
    {"Edit1", 56, 60, 33, 21, "5", {}, true, 2},
    {"UpDown1", 89, 60, 12, 21, {}, {}, true, 13},
    {"Edit2", 148, 100, 33, 21, "60", {}, true, 7},
    {"UpDown2", 181, 100, 12, 21, {}, {}, true, 14},
    {"CheckBox1", 156, 156, 33, 17, "1", true, true, 9},
    {"CheckBox2", 194, 156, 33, 17, "2", false, true, 10},
    {"CheckBox3", 232, 156, 33, 17, "3", false, true, 11},
    {"CheckBox4", 270, 156, 35, 17, "4", false, false, 12},
    {"RadioGroup1", 8, 104, 49, 69, "Time", {}, true, 6},
    {"CheckBox5", 12, 24, 89, 17, "Count Down", true, true, 1},
    {"Edit3", 148, 124, 33, 21, "60", {}, true, 8},
    {"UpDown3", 181, 124, 12, 21, {}, {}, true, 15},
    {"CheckBox6", 112, 24, 73, 17, "Play Ticks", true, true, 3},
    {"CheckBox7", 112, 44, 77, 17, "Play Signal", false, true, 4},
    {"Panel2", 196, 24, 145, 61, {}, {}, true, 16},
    {"PaintBox1", 3, 3, 139, 55, {}, {}, true, -1},
    {"CheckBox8", 112, 68, 77, 17, "Stay on Top", false, true, 5},
};

void PrintTo(const ControlRow& row, std::ostream* os) { *os << row.name; }

// Gives the text of an edit field as its caption, and nullopt for kinds without either. A row that
// expects a caption from such a control therefore fails instead of passing unnoticed.
std::optional<std::string> CaptionOf(TControl* c)
{
    if (auto* l = dynamic_cast<TLabel*>(c))
        return l->Caption();
    if (auto* b = dynamic_cast<TButton*>(c))
        return b->Caption();
    if (auto* b = dynamic_cast<TCheckBox*>(c))
        return b->Caption();
    if (auto* g = dynamic_cast<TRadioGroup*>(c))
        return g->Caption();
    if (auto* e = dynamic_cast<TEdit*>(c))
        return e->Text();
    return std::nullopt;
}

class LayoutTest : public WindowTest, public ::testing::WithParamInterface<ControlRow> {};

TEST_P(LayoutTest, ControlMatchesTheLayout)
{
    const ControlRow& row = GetParam();
    TControl* c = ControlNamed(*form, row.name);
    // Stops here if the name finds no control, because the checks below dereference the pointer.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Left(), row.x);
    EXPECT_EQ(c->Top(), row.y);
    EXPECT_EQ(c->Width(), row.width);
    EXPECT_EQ(c->Height(), row.height);
    if (row.caption) {
        EXPECT_EQ(CaptionOf(c), row.caption);
    }
    if (row.checked) {
        // The cast is to a reference, so a row that gives a checked state to something other than
        // a check box throws std::bad_cast and fails.
        EXPECT_EQ(dynamic_cast<TCheckBox&>(*c).Checked(), *row.checked);
    }
    EXPECT_EQ(c->Enabled(), row.enabled);
    // Qt reports a widget as visible only when its ancestors are shown too, so this needs the
    // window to be on screen already.
    EXPECT_TRUE(c->Widget()->isVisible());
    // The paint box is the only control inside the panel; the rest belong directly to the form.
    EXPECT_EQ(c->Parent(), std::string(row.name) == "PaintBox1" ? static_cast<TWinControl*>(form->Panel2)
                                                                 : static_cast<TWinControl*>(form.get()));
    // Labels, bevels and the paint box are not TWinControls and have no TabOrder to read, so the
    // row itself must say -1 for them.
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
        EXPECT_EQ(w->TabOrder, row.tab);
    } else {
        EXPECT_EQ(row.tab, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Window, LayoutTest, ::testing::ValuesIn(kControls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, WindowIsFixedCentredWithMinimiseOnly)
{
    QWidget* w = form->Widget();
    EXPECT_EQ(form->Caption(), "Tockwise");
    EXPECT_EQ(form->ClientWidth(), 346);
    EXPECT_EQ(form->ClientHeight(), 180);
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(w->minimumSize(), QSize(346, 180));
    EXPECT_EQ(w->maximumSize(), QSize(346, 180));
    const Qt::WindowFlags flags = w->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowStaysOnTopHint);
    const QPoint screenCentre = w->screen()->availableGeometry().center();
    // Both centres are whole pixels, so rounding may shift each axis by one. The Manhattan length
    // adds the two, 1 + 1 = 2, and anything beyond that fails.
    EXPECT_LE((w->frameGeometry().center() - screenCentre).manhattanLength(), 2);
}

TEST_F(WindowTest, ControlsHoldTheirDescribedSettings)
{
    EXPECT_TRUE(form->StartStopButton->Default());
    // The minutes field is the exception, which is why entering it by Tab selects nothing while
    // the other two fields select their whole text.
    EXPECT_FALSE(form->Edit1->AutoSelect());
    EXPECT_TRUE(form->Edit2->AutoSelect());
    EXPECT_TRUE(form->Edit3->AutoSelect());

    struct UpDownRow {
        TUpDown* upDown;
        TEdit* field;
        int min, max, position;
    };
    // The limits are the same ones that the fields' exit checks enforce, and each position equals
    // the number its field shows at the start. Changing a range means changing the keyboard test's
    // expected corrections as well.
    for (const UpDownRow& r : {UpDownRow{form->UpDown1, form->Edit1, 1, 60, 5},
                               UpDownRow{form->UpDown2, form->Edit2, 30, 240, 60},
                               UpDownRow{form->UpDown3, form->Edit3, 1, 120, 60}}) {
        EXPECT_EQ(r.upDown->Associate(), r.field);
        EXPECT_EQ(r.upDown->Min(), r.min);
        EXPECT_EQ(r.upDown->Max(), r.max);
        EXPECT_EQ(r.upDown->Position(), r.position);
        // The buttons have places 13 to 15 in the tab order, but with TabStop off the Tab key does
        // not reach them.
        EXPECT_FALSE(r.upDown->TabStop);
    }

    // Both items are fetched by index next, so a wrong count has to end the test here.
    ASSERT_EQ(form->RadioGroup1->ItemCount(), 2);
    EXPECT_EQ(static_cast<QRadioButton*>(form->RadioGroup1->ItemWidget(0))->text(), "3/4");
    EXPECT_EQ(static_cast<QRadioButton*>(form->RadioGroup1->ItemWidget(1))->text(), "4/4");
    EXPECT_EQ(form->RadioGroup1->ItemIndex(), 0);

    EXPECT_FALSE(form->Panel2->TabStop);
    EXPECT_EQ(form->Panel2->BevelWidth(), 3);

    // These labels stand before their fields and end close to them: Label5 ends at 87 + 58 = 145,
    // three pixels short of Edit3 at 148. The alignment value also carries vertical flags, so a
    // single bit is tested instead of the whole value.
    for (TLabel* l : {form->Label2, form->Label3, form->Label4, form->Label5})
        EXPECT_TRUE(static_cast<QLabel*>(l->Widget())->alignment() & Qt::AlignRight) << l->Caption();
    // "sec" follows its field and up-down button, which end at 181 + 12 = 193, so it is aligned
    // towards them.
    EXPECT_TRUE(static_cast<QLabel*>(form->Label6->Widget())->alignment() & Qt::AlignLeft);
}

// All three timers are already enabled in the idle window, so a run is not what switches them on.
// SuperTimer1 steps twice a second, and SuperTimer2's 1000 is 60000 / 60, the interval for the
// default tempo.
TEST_F(WindowTest, TimersAreSetUpAsDescribed)
{
    EXPECT_TRUE(form->SuperTimer1->Enabled());
    EXPECT_EQ(form->SuperTimer1->Interval(), 500);
    EXPECT_EQ(form->SuperTimer1->ThreadPriority(), TThreadPriority::TimeCritical);
    EXPECT_TRUE(form->SuperTimer2->Enabled());
    EXPECT_EQ(form->SuperTimer2->Interval(), 1000);
    EXPECT_EQ(form->SuperTimer2->ThreadPriority(), TThreadPriority::TimeCritical);
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_EQ(form->Timer1->Interval(), 100u);
}

// Reads both the controls and the form's internal state, because the two must agree after
// start-up: 5 in the minutes field, 5 minutes held inside and "05:00" on the display.
TEST_F(WindowTest, FirstStartShowsTheDefaults)
{
    auto s = State();
    EXPECT_TRUE(form->CheckBox5->Checked());
    EXPECT_EQ(form->Label5->Caption(), "Warn at");
    EXPECT_TRUE(form->Edit1->Enabled());
    EXPECT_TRUE(form->UpDown1->Enabled());
    EXPECT_FALSE(form->CheckBox7->Checked());
    EXPECT_TRUE(s.CountDown());
    EXPECT_FALSE(s.Time44());
    EXPECT_EQ(s.Minutes(), 5);
    EXPECT_EQ(s.DisplayText(), "05:00");
    EXPECT_EQ(form->FormStyle(), TFormStyle::Normal);
    EXPECT_FALSE(form->IsRunning());
}

TEST_F(WindowTest, CreditsAreOneGrayLineNamingTheProgram)
{
    const std::string text = form->Label7->Caption();
    EXPECT_NE(text.find("Tockwise"), std::string::npos);
    // The label is 13 pixels high, room for one line only, so the text may neither contain a line
    // break nor be wider than the label's 214 pixels.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const QColor colour = form->Label7->Widget()->palette().color(QPalette::WindowText);
    EXPECT_EQ(colour, QColor(128, 128, 128));
    EXPECT_LE(QFontMetrics(form->Label7->Widget()->font()).horizontalAdvance(QString::fromStdString(text)),
              form->Label7->Width());
}

// "MS Sans Serif" is not on Linux; its stand-in is Liberation Sans, narrowed
// to take the same room. Arial is Liberation Sans by fontconfig's aliases.
TEST_F(WindowTest, FontsAreTheDescribedOnesOrTheirStandIns)
{
    const QFont windowFont = form->Widget()->font();
    const QFontInfo window(windowFont);
    EXPECT_EQ(window.family(), "Liberation Sans");
    EXPECT_EQ(window.pixelSize(), 11);
    // The stretch is a percentage of the normal width and is read from the requested font: 95
    // narrows the text by a twentieth.
    EXPECT_EQ(windowFont.stretch(), 95);
    EXPECT_EQ(QFontInfo(form->Edit1->Widget()->font()).family(), "Liberation Sans");

    const QFontInfo button(form->StartStopButton->Widget()->font());
    EXPECT_EQ(button.family(), "Liberation Sans");
    EXPECT_EQ(button.pixelSize(), 19);
    EXPECT_EQ(form->StartStopButton->Widget()->palette().color(QPalette::ButtonText), QColor(Qt::black));
}

// Every caption fits the room its control leaves for text.
TEST_F(WindowTest, CaptionsFitTheirBoxes)
{
    for (TLabel* l : {form->Label2, form->Label3, form->Label4, form->Label5, form->Label6}) {
        const QFontMetrics fm(l->Widget()->font());
        EXPECT_LE(fm.horizontalAdvance(QString::fromStdString(l->Caption())), l->Width()) << l->Caption();
        // One pixel of excess is accepted: a label 13 high may hold a font whose height is 14.
        EXPECT_LE(fm.height(), l->Height() + 1) << l->Caption();
    }
    // Label5's caption in count-up mode.
    EXPECT_LE(QFontMetrics(form->Label5->Widget()->font()).horizontalAdvance("Signal every"), form->Label5->Width());

    // Asks the current style how much width is left for text once the box or radio circle and its
    // spacing are taken off. The full width would be too generous: CheckBox1 is 33 wide, but its
    // caption does not get all of that.
    auto textRoom = [](QWidget* w, QStyle::SubElement element) {
        QStyleOptionButton opt;
        opt.initFrom(w);
        return w->style()->subElementRect(element, &opt, w).width();
    };
    for (TCheckBox* c : {form->CheckBox1, form->CheckBox2, form->CheckBox3, form->CheckBox4, form->CheckBox5,
                         form->CheckBox6, form->CheckBox7, form->CheckBox8}) {
        const QFontMetrics fm(c->Widget()->font());
        EXPECT_LE(fm.horizontalAdvance(QString::fromStdString(c->Caption())),
                  textRoom(c->Widget(), QStyle::SE_CheckBoxContents))
            << c->Caption();
    }
    for (int i = 0; i < form->RadioGroup1->ItemCount(); ++i) {
        auto* item = static_cast<QRadioButton*>(form->RadioGroup1->ItemWidget(i));
        EXPECT_LE(QFontMetrics(item->font()).horizontalAdvance(item->text()),
                  textRoom(item, QStyle::SE_RadioButtonContents))
            << item->text().toStdString();
        // The item's whole height must lie inside the group, from 0 to 69, or its lower edge would
        // be cut off.
        EXPECT_GE(item->y(), 0);
        EXPECT_LE(item->y() + item->height(), form->RadioGroup1->Height());
    }
    const QFontMetrics buttonFont(form->StartStopButton->Widget()->font());
    // Only START shows in an idle window, so STOP is measured from its text. With the button 109
    // wide and 12 kept free, a caption must stay below 97 pixels.
    for (const char* caption : {"START", "STOP"})
        EXPECT_LT(buttonFont.horizontalAdvance(caption), form->StartStopButton->Width() - 12) << caption;
}

TEST_F(WindowTest, WindowIconIsTheMetronomeInBothSizes)
{
    const QIcon icon = form->Widget()->windowIcon();
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));

    // Taken at a size the icon is known to contain, so no scaling should blend its colours, and
    // converted to one fixed format before the pixels are compared.
    const QImage image = icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
    // True as soon as one pixel matches the colour exactly; a near shade does not count. This
    // shows that the colours are present, not where they are in the picture.
    auto has = [&](QColor colour) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == colour)
                    return true;
        return false;
    };
    EXPECT_TRUE(has(QColor(0, 255, 255))) << "cyan body";
    EXPECT_TRUE(has(QColor(0, 0, 255))) << "blue rod";
    EXPECT_TRUE(has(QColor(255, 0, 0))) << "red weight";
}

} // namespace
