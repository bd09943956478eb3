#pragma once
// A window in its first-start state, with recorders for the cues it plays and
// the errors it reports. Handlers are driven directly; no real time passes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

class LogicTest : public ::testing::Test {
protected:
    LogicTest()
    {
        sound = &services.Recorder();
        reports = &FreshReportRecorder();
        form = std::make_unique<TForm1>(services);
        sound->played.clear();
    }

    TForm1& f() { return *form; }
    TForm1Access state() { return TForm1Access(*form); }

    void Tick() { form->SuperTimer2Timer(form->SuperTimer2); }
    void Step() { form->SuperTimer1Timer(form->SuperTimer1); }
    void Click() { form->StartStopButtonClick(form->StartStopButton); }

    // The cue names played since the last call, and forget them.
    std::vector<std::string> TakeCues()
    {
        std::vector<std::string> names;
        for (const auto& e : sound->played)
            names.push_back(e.fileName);
        sound->played.clear();
        return names;
    }

    // Count-up mode, as the mode box sets it.
    void CountUpMode() { form->CheckBox5->SetChecked(false); }

    TTestServices services;
    TRecordingSoundService* sound = nullptr;
    TRecordingReporter* reports = nullptr;
    std::unique_ptr<TForm1> form;
};

using Cues = std::vector<std::string>;
