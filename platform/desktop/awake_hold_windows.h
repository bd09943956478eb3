#pragma once
// Keeps Windows from sleeping or turning the display off while a run goes:
// the thread's execution state, held continuously with the system and the
// display required, and put back to the continuous state alone after. The
// state belongs to the thread that set it: the window's.

#include <functional>

class TAwakeHold {
public:
    // The flags of SetThreadExecutionState (ES_CONTINUOUS and the others).
    static constexpr unsigned long Continuous = 0x80000000ul;
    static constexpr unsigned long SystemRequired = 0x00000001ul;
    static constexpr unsigned long DisplayRequired = 0x00000002ul;

    // How the state is set: SetThreadExecutionState, or a test's recorder.
    using TSetState = std::function<void(unsigned long flags)>;

    // On the calling thread, through SetThreadExecutionState.
    TAwakeHold();
    explicit TAwakeHold(TSetState setState);
    // Lets go of a hold still taken.
    ~TAwakeHold();
    TAwakeHold(const TAwakeHold&) = delete;
    TAwakeHold& operator=(const TAwakeHold&) = delete;

    // Sets the state only when this changes it.
    void Want(bool wanted);
    bool Held() const { return held_; }

private:
    TSetState setState_;
    bool held_ = false;
};
