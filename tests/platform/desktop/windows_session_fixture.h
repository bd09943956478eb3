#pragma once
// A claimed desktop session on Windows, for a settings file of the test's
// own, serving a window that records what the session asks of it.

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/desktop_session.h"
#include "platform/desktop/desktop_window.h"

class TRecordingDesktopWindow : public TDesktopWindow {
public:
    void BringToFront() override { ++raised; }
    bool Focused() const override { return focused; }
    void ReportLater(const std::exception& failure) override { reported.push_back(failure.what()); }

    int raised = 0;
    bool focused = false;
    std::vector<std::string> reported;
};

class WindowsSessionTest : public ::testing::Test {
protected:
    // Claims the session for `settingsFile`, as the first launch with it.
    void Claim(const std::string& settingsFile)
    {
        session = std::make_unique<TDesktopSession>();
        std::string refusal;
        ASSERT_EQ(session->Claim({{}, settingsFile, {}, {}}, refusal), TLaunch::First) << refusal;
        session->SetWindow(&window);
        session->OnPlayPause = [this](TObject*) { ran.push_back("PlayPause"); };
        session->OnPlay = [this](TObject*) { ran.push_back("Play"); };
        session->OnPause = [this](TObject*) { ran.push_back("Pause"); };
        session->OnStop = [this](TObject*) { ran.push_back("Stop"); };
        session->OnCommandLine = [this](const std::vector<std::string>& arguments) { laterLaunches.push_back(arguments); };
    }

    void TearDown() override
    {
        if (session)
            session->SetWindow(nullptr);
    }

    TRecordingDesktopWindow window;
    std::unique_ptr<TDesktopSession> session;
    std::vector<std::string> ran;
    std::vector<std::vector<std::string>> laterLaunches;
};
