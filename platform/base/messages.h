#pragma once
// The texts the program shows or prints for a user to read: first the
// component library's failure texts, then the program's own.

#include <string>

// ---- The component library's ------------------------------------------------
// German because they are the component library's own message set, kept word
// for word.

// A text that is not an integer (EConvertError).
inline std::string InvalidIntegerMessage(const std::string& text)
{
    return "'" + text + "' ist kein gültiger Integerwert";
}

// A settings file that cannot be written (EIniFileException).
inline std::string CannotWriteMessage(const std::string& path)
{
    return "Nach " + path + " kann nicht geschrieben werden";
}

// An item index outside a list's items.
inline const std::string IndexOutOfRangeMessage = "Index außerhalb des gültigen Bereichs";

// ---- The program's own ------------------------------------------------------

// A second launch that would change what a run has locked.
inline const std::string RunLockedMessage = "a run is going, and its settings are locked: press STOP first";

// The desktop notice when a count-down ends out of sight, and the action on
// it that brings the window to the front.
inline const std::string CountDownEndedSummary = "Time is up";
inline std::string CountDownEndedMessage(int minutes)
{
    return "The count-down of " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes") + " has ended.";
}
inline const std::string ShowWindowAction = "Show Tockwise";
// The notice's action that starts a run again, as START does.
inline const std::string StartAgainAction = "Start again";

// Said once on standard error when the session bus takes a connection but
// does not answer: the window opens without the desktop session.
inline const std::string BusHungMessage =
    "the session bus does not answer; running without media keys, notices and one window per session";

// Said once on standard error when neither the desktop portal nor the
// ScreenSaver service holds the session awake during a run.
inline const std::string NoIdleHoldMessage =
    "the desktop would not keep the session awake (neither the portal nor the ScreenSaver service): "
    "the screen may blank during a run";

// Printed on standard error, after the program's title, when closing cannot
// save the settings: for the session's end, and for the second close after a
// failed one.
inline std::string SettingsNotSavedMessage(const std::string& why) { return "the settings could not be saved: " + why; }
inline std::string ClosedWithoutSavingMessage(const std::string& why)
{
    return "closed without saving the remaining settings: " + why;
}

// The command line's refusals.
inline std::string UnknownOptionMessage(const std::string& argument) { return "unknown option '" + argument + "'"; }
inline std::string TakesNoValueMessage(const std::string& option) { return option + " takes no value"; }
inline std::string NeedsValueMessage(const std::string& option) { return option + " needs a value"; }
inline std::string TimeRefusedMessage(const std::string& value)
{
    return "--time takes 3 (for 3/4) or 4 (for 4/4), not '" + value + "'";
}
inline std::string NumberRefusedMessage(const std::string& option, const std::string& unit, int min, int max,
                                        const std::string& value)
{
    return option + " takes a whole number of " + unit + " from " + std::to_string(min) + " to " +
           std::to_string(max) + ", not '" + value + "'";
}
inline const std::string CountDownAndUpMessage = "--count-down and --count-up cannot go together";
// Said after a refusal.
inline const std::string TryHelpMessage = "Try 'tockwise --help' for the options.";

// ---- Sound and timers -------------------------------------------------------

// Printed on standard error, after "tockwise: ", when the sound goes or
// comes back; the program goes on without it meanwhile.
inline std::string NoAudioMessage(const std::string& why) { return "no audio (" + why + "); running without sound"; }
inline std::string NoAudioDeviceMessage(const std::string& why)
{
    return "no audio device (" + why + "); running without sound";
}
inline std::string NoAudioStreamMessage(const std::string& why)
{
    return "no audio stream (" + why + "); running without sound";
}
inline std::string SilentUntilBackMessage(const std::string& why)
{
    return why + "; running without sound until it is back";
}
inline const std::string SoundIsBackMessage = "sound is back";
inline std::string PlayingThroughMessage(const std::string& system) { return system + " answers; playing through it"; }
// Why there is no sound, in those lines.
inline const std::string SoundSystemSilentReason = "the sound system does not answer";
inline const std::string SoundServerGoneReason = "the sound server has gone";
inline const std::string SoundDeviceGoneReason = "the sound device has gone";
inline const std::string ServerSilentReason = "the server did not answer";
inline const std::string PipeWireRefusedReason = "PipeWire did not accept it";
inline std::string OpeningFailedReason(const std::string& what)
{
    return "the sound output could not be opened (" + what + ")";
}
inline std::string SoundCloseFailedMessage(const std::string& what)
{
    return "the sound output could not be closed (" + what + ")";
}

// Printed on standard error, after "tockwise: ", once for each version of a
// cue file that cannot be played; the default sound plays for it meanwhile.
inline std::string CueFileRefusedMessage(const std::string& path, const std::string& why)
{
    return "the cue file " + path + " cannot be played (" + why + "); playing the default sound instead";
}
// Why, in that line.
inline std::string CueFileTooLargeReason(unsigned long long limitBytes)
{
    return "it is larger than " + std::to_string(limitBytes >> 20) + " MB";
}
inline std::string CueFileUnreadableReason(const std::string& why) { return "it cannot be read: " + why; }
inline const std::string CueFileNotWaveReason = "it is not a wave file";
inline std::string CueFileUndecodableReason(const std::string& why)
{
    return "its wave data cannot be decoded: " + why;
}
inline std::string CueFileRateReason(int rate)
{
    return "its rate of " + std::to_string(rate) + " samples per second is out of range";
}
inline std::string CueFileChannelsReason(int channels) { return "it has " + std::to_string(channels) + " channels"; }
inline std::string CueFileTooLongReason(int maxSeconds)
{
    return "it lasts longer than " + std::to_string(maxSeconds) + " seconds";
}
inline const std::string CueFileSilentReason = "it holds no sound";
inline const std::string CueFileTooBigToConvertReason = "converting it would take too much memory";

// A precision timer the system would not make (shown as a failure).
inline std::string TimerNotCreatedMessage(const std::string& why)
{
    return "The precision timer could not be created: " + why;
}
