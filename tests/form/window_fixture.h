#pragma once
// The real window, shown offscreen and active, driven as a user drives it:
// mouse clicks and key presses on the Qt widgets behind the controls.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>

#include "form/form.h"
#include "platform/vcl/application.h"
#include "tests/support/test_support.h"

// What a user does, on the Qt widgets behind the controls.

inline void Click(QWidget* w, QPoint at) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at); }
inline void Click(QWidget* w) { Click(w, w->rect().center()); }
inline void Click(TControl* c) { Click(c->Widget()); }

// A check box or radio button is clicked on its box, as a user aims.
inline void ClickBox(QWidget* w) { Click(w, QPoint(7, w->height() / 2)); }
inline void ClickBox(TControl* c) { ClickBox(c->Widget()); }

// Clicks into the field, selects all of its text and types over it.
inline void TypeInto(TEdit* edit, const std::string& text)
{
    QWidget* w = edit->Widget();
    Click(w);
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    if (text.empty())
        QTest::keyClick(w, Qt::Key_Backspace);
    else
        QTest::keyClicks(w, QString::fromStdString(text));
}

// A key pressed wherever the keyboard focus is now.
inline void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    QTest::keyClick(target, key, modifiers);
}

// One of the up-down control's two arrow buttons (+1 up, -1 down).
inline QWidget* Arrow(TUpDown* upDown, int direction)
{
    QWidget* w = upDown->Widget();
    const QPoint at(w->width() / 2, direction > 0 ? w->height() / 4 : w->height() * 3 / 4);
    QWidget* arrow = w->childAt(at);
    return arrow ? arrow : w;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts as a first start: no settings file.
        std::error_code ec;
        std::filesystem::remove_all(TestTempDir() + "/config", ec);
        sound = &services.Recorder();
        reports = &FreshReportRecorder();
        form = std::make_unique<TForm1>(services);
        form->Show();
        QWidget* w = form->Widget();
        QApplication::setActiveWindow(w);
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }

    void TearDown() override
    {
        form.reset();
        for (const TReport& r : reports->reports)
            ADD_FAILURE() << "unexpected error report: " << r.text;
    }

    TForm1Access State() { return TForm1Access(*form); }

    TTestServices services;
    std::unique_ptr<TForm1> form;
    TRecordingSoundService* sound = nullptr;
    TRecordingReporter* reports = nullptr;
};
