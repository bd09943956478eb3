/*
 * Checks how an exception escaping a handler run by Application->Dispatch is reported to the user,
 * down to its closing full stop. One test drives the real message box, the other reads the texts
 * kept by a recorder. Both go through the shared Application, so each sets up its reporter before
 * dispatching.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "platform/vcl/application.h"
#include "platform/base/messages.h"
#include "platform/base/sysutils.h"
#include "tests/support/test_support.h"

namespace {

// The real report: a modal box with the title as caption, the message and a
// full stop, a stop icon and one OK button.
TEST(ErrorReportTest, TheMessageBoxShowsTheMessageWithAFullStop)
{
    Application->SetErrorReporter(CreateMessageBoxReporter());
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    // Queued before Dispatch, which blocks while the box is open; the box's own event loop runs
    // this, and accept() lets Dispatch return.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            buttons << (box->standardButton(b) == QMessageBox::Ok ? QString("OK") : b->text());
        box->accept();
    });
    Application->Dispatch([] { StrToInt("5x"); });
    EXPECT_EQ(title.toStdString(), "Tockwise");
    EXPECT_EQ(text.toStdString(), InvalidIntegerMessage("5x") + ".");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, QStringList{"OK"});
    // Puts a recorder back, so a later test's report opens no modal box.
    FreshReportRecorder();
}

TEST(ErrorReportTest, AMessageThatEndsInAFullStopGetsNoSecond)
{
    auto& reports = FreshReportRecorder();
    Application->Dispatch([] { throw Exception("Done."); });
    Application->Dispatch([] { throw Exception(""); });
    ASSERT_EQ(reports.reports.size(), 2u);
    EXPECT_EQ(reports.reports[0].text, "Done.");
    // An empty message has no full stop at its end, so it gets one.
    EXPECT_EQ(reports.reports[1].text, ".");
}

} // namespace
