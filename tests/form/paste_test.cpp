// Pasting into a field with a length limit keeps as many of the pasted
// characters as there is room for, from the first, exactly as typing them
// one by one would; a field without a limit takes the whole paste.
#include "tests/form/window_fixture.h"

#include <QClipboard>
#include <QLineEdit>

namespace {

struct PasteCase {
    const char* name;
    TEdit* TForm1::*field;
    const char* before;
    int selectFrom;  // the selection (or the cursor, when it is empty) before the paste
    int selectLength;
    const char* pasted;
    const char* after;
};

std::ostream& operator<<(std::ostream& os, const PasteCase& c) { return os << c.name; }

class PasteTest : public WindowTest, public ::testing::WithParamInterface<PasteCase> {
protected:
    QLineEdit* Prepare(const PasteCase& c)
    {
        TEdit* edit = form.get()->*c.field;
        edit->SetText(c.before);
        auto* line = static_cast<QLineEdit*>(edit->Widget());
        Click(line);
        line->setSelection(c.selectFrom, c.selectLength);
        if (c.selectLength == 0)
            line->setCursorPosition(c.selectFrom);
        return line;
    }
};

TEST_P(PasteTest, KeepsWhatTypingWouldKeep)
{
    const PasteCase& c = GetParam();
    QLineEdit* line = Prepare(c);
    QTest::keyClicks(line, c.pasted);
    const QString typed = line->text();
    EXPECT_EQ(typed.toStdString(), c.after) << "typing";

    line = Prepare(c);
    QApplication::clipboard()->setText(c.pasted);
    ASSERT_EQ(QApplication::clipboard()->text().toStdString(), c.pasted);
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(line->text().toStdString(), c.after) << "pasting";
    EXPECT_EQ(line->text(), typed);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, PasteTest,
    ::testing::Values(PasteCase{"MinutesOverTheWholeText", &TForm1::Edit1, "5", 0, 1, "123", "12"},
                      PasteCase{"MinutesAfterTheText", &TForm1::Edit1, "5", 1, 0, "123", "51"},
                      PasteCase{"MinutesBeforeTheText", &TForm1::Edit1, "5", 0, 0, "123", "15"},
                      PasteCase{"MinutesOverTheLastCharacter", &TForm1::Edit1, "12", 1, 1, "345", "13"},
                      PasteCase{"MinutesIntoAFullField", &TForm1::Edit1, "12", 2, 0, "3", "12"},
                      PasteCase{"TempoHasNoLimit", &TForm1::Edit2, "60", 0, 2, "12345", "12345"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, PastedMinutesReachTheMinutesCheck)
{
    auto* line = static_cast<QLineEdit*>(form->Edit1->Widget());
    Click(line);
    line->selectAll();
    QApplication::clipboard()->setText("123");
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form->Edit1->Text(), "12");
    EXPECT_EQ(State().MinutesText(), "12");
    EXPECT_EQ(State().Minutes(), 12);
}

} // namespace
