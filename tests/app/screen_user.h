#pragma once
// A user at the program's keyboard: the program shows its window through
// Qt's VNC platform, and this client types into it over the RFB protocol
// (version 3.3, no authentication), as any VNC viewer would.

#include <cstdint>
#include <optional>
#include <string>

class TScreenUser {
public:
    // Picks a free port on the loopback for the program's screen.
    static int FreePort();
    // The QT_QPA_PLATFORM value that shows the program's screen there.
    static std::string Platform(int port);

    ~TScreenUser();
    // Connects once the program's screen listens (within a generous bound)
    // and greets it; false when it never did.
    bool Connect(int port);
    // Presses and releases a key (an X keysym, as RFB names keys).
    bool Press(std::uint32_t keysym);
    // Clicks the left button at a point of the screen.
    bool Click(int x, int y);

    // Returns once the program has taken the keys pressed so far: it answers
    // a request for one pixel of its screen after handling them.
    bool Sync();
    // The colour (0xRRGGBB) of a pixel of the screen.
    std::optional<std::uint32_t> Pixel(int x, int y);
    // Waits until the window is on the screen (and so has the focus).
    bool WaitForWindow();

    static constexpr int ScreenWidth = 640;
    static constexpr int ScreenHeight = 480;

    static constexpr std::uint32_t Tab = 0xff09;
    static constexpr std::uint32_t End = 0xff57;
    static constexpr std::uint32_t BackSpace = 0xff08;

private:
    // Asks for the pixel at (x, y) and reads the whole answer; `pixel` is set
    // when the answer holds it. False when the answer could not be read.
    bool Update(int x, int y, std::optional<std::uint32_t>& pixel);
    bool Send(const std::string& bytes);
    bool Receive(std::size_t count, std::string& bytes);
    int socket_ = -1;
};
