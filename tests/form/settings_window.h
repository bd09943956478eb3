#pragma once
// A real window over a settings file in the test's configuration folder.

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

#include "tests/support/test_support.h"

// What the window shows of the stored settings.
struct TWindowState {
    bool countDown = true;
    bool time44 = false;
    std::array<bool, 4> beats {true, false, false, false};
    bool beat4Enabled = false;
    bool tickSound = true;
    bool signalSound = false;
    bool onTop = false;
    std::string minutes = "5";
    std::string ticks = "60";
    std::string signal = "60";
    std::string display = "05:00";

    bool operator==(const TWindowState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TWindowState& s);

TWindowState StateOf(TForm1& form);

// What must hold between the controls and the run state after loading:
// the mode and the time agree with their controls and what they enable, the
// window's style follows "Stay on Top", the minutes agree with their field.
void ExpectConsistent(TForm1& form);

// The file that closing the window with all defaults writes.
extern const std::string DefaultSettingsFile;

// `text` with the first `from` in it replaced by `to`; a `from` that is not
// there fails the test.
std::string Replaced(std::string text, const std::string& from, const std::string& to);

// Starts every test without a configuration folder and with fresh recorders.
class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    TRecordingReporter* reports = nullptr;
};
