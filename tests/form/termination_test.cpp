// Logout, shutdown and `kill`: SIGTERM, SIGHUP and SIGINT close the window
// as its close box does, saving the settings; a save that cannot be done is
// said on standard error and the program ends all the same.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <string>

#include "tests/support/os_support.h"
#include "tests/form/settings_window.h"

namespace {

class TerminationTest : public SettingsWindowTest, public ::testing::WithParamInterface<int> {
protected:
    // Runs the message loop with `form` as the main window; the signal comes
    // once the loop runs. True when the loop ended by itself.
    bool RunUntilTheSignalEndsIt(TForm1& form)
    {
        Application->SetMainForm(&form);
        const int signal = GetParam();
        QTimer::singleShot(100, [signal] { ::raise(signal); });
        bool hung = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            hung = true;
            form.Widget()->hide();
            QCoreApplication::exit(1);
        });
        watchdog.start(20'000);
        Application->Run();
        return !hung;
    }
};

TEST_P(TerminationTest, DuringARunSavesTheSettingsAndEnds)
{
    TTestServices services;
    TForm1 f(services);
    f.CheckBox2->SetChecked(true);
    f.Edit2->SetText("200");
    f.StartStopButton->Click();
    ASSERT_TRUE(f.IsRunning());

    ASSERT_TRUE(RunUntilTheSignalEndsIt(f)) << "the window did not close";
    EXPECT_FALSE(f.Widget()->isVisible());
    EXPECT_TRUE(reports->reports.empty());
    EXPECT_EQ(ReadFileBytes(SettingsPath()),
              Replaced(Replaced(DefaultSettingsFile, "Beat2=0\n", "Beat2=1\n"), "Ticks=60\n", "Ticks=200\n"));
}

TEST_P(TerminationTest, ASaveThatFailsIsSaidOnStandardErrorAndTheProgramEndsAnyway)
{
    TTestServices services;
    TForm1 f(services);
    f.CheckBox2->SetChecked(true);
    f.Edit2->SetText("abc");

    testing::internal::CaptureStderr();
    const bool ended = RunUntilTheSignalEndsIt(f);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended) << "the window did not close";
    EXPECT_FALSE(f.Widget()->isVisible());
    EXPECT_TRUE(reports->reports.empty()) << "no message box at the end of a session";
    EXPECT_NE(said.find("'abc' ist kein gültiger Integerwert"), std::string::npos) << said;
    // The keys before the failure are saved, as a failed close saves them.
    const std::string keys = Replaced(DefaultSettingsFile, "Beat2=0\n", "Beat2=1\n");
    EXPECT_EQ(ReadFileBytes(SettingsPath()), keys.substr(0, keys.find("Ticks=")));
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

} // namespace
