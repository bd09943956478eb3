/*
 * Runs the connection and stream steps the sound servers' backends share: Open does nothing until
 * Connect has once found a server, and it clears the loss flags that MarkLost and MarkFellBehind
 * raise from the server's thread.
 */
#include "platform/audio/audio_server_backend.h"

#include <cstdio>

#include "platform/base/messages.h"

TServerAnswer TServerAudioBackend::Connect()
{
    const TServerAnswer answer = ConnectToServer();
    if (answer != TServerAnswer::Answered)
        Disconnect();
    // Still on its way when given up on: the server is there, and hangs.
    if (answer != TServerAnswer::Absent)
        connectedOnce_.store(true, std::memory_order_release);
    return answer;
}

std::optional<TStreamFormat> TServerAudioBackend::Open()
{
    if (!connectedOnce_.load(std::memory_order_acquire))
        return std::nullopt;
    Close();
    if (!StillConnected()) {
        // The server went away: reach it afresh, quietly while it does not answer.
        Disconnect();
        // Connect has already disconnected on Silent or Absent, so nothing is left to undo here.
        if (Connect() != TServerAnswer::Answered)
            return std::nullopt;
    }
    // Cleared before OpenStream, so that a loss marked while the new stream opens is kept.
    lost_.store(false, std::memory_order_release);
    serverGone_.store(false, std::memory_order_release);
    fellBehind_.store(false, std::memory_order_release);
    std::string whyNot;
    const std::optional<TStreamFormat> format = OpenStream(whyNot);
    if (!format) {
        Close();
        if (!reportedNoStream_)
            std::fprintf(stderr, "tockwise: %s\n", NoAudioStreamMessage(whyNot).c_str());
        reportedNoStream_ = true;
        return std::nullopt;
    }
    reportedNoStream_ = true;
    format_ = *format;
    return format_;
}

void TServerAudioBackend::MarkFellBehind()
{
    // Stored before lost_: whoever sees Lost() true then sees the reason too.
    fellBehind_.store(true, std::memory_order_release);
    lost_.store(true, std::memory_order_release);
}

void TServerAudioBackend::MarkLost(bool serverGone)
{
    // False leaves the flag as it was, so a device's loss never hides the server's.
    if (serverGone)
        serverGone_.store(true, std::memory_order_release);
    lost_.store(true, std::memory_order_release);
}
