#include "tests/app/screen_user.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace {

// A live program answers within milliseconds; this bounds a test that fails.
constexpr int GenerousMs = 20000;

sockaddr_in Loopback(int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

int TScreenUser::FreePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(s);
    return port;
}

std::string TScreenUser::Platform(int port)
{
    return "vnc:size=" + std::to_string(ScreenWidth) + "x" + std::to_string(ScreenHeight) +
           ":port=" + std::to_string(port);
}

TScreenUser::~TScreenUser()
{
    if (socket_ >= 0)
        ::close(socket_);
}

bool TScreenUser::Connect(int port)
{
    const bool listening = ProcessUntil([&] {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = Loopback(port);
        if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return true;
        ::close(socket_);
        socket_ = -1;
        ::usleep(50'000);  // the program is still starting: ask again soon
        return false;
    });
    std::string bytes;
    // Version 3.3: the server names the security type (1: none), the client
    // shares the screen, the server describes it.
    if (!listening || !Receive(12, bytes) || bytes.rfind("RFB ", 0) != 0 || !Send("RFB 003.003\n") ||
        !Receive(4, bytes) || bytes != std::string("\0\0\0\1", 4) || !Send(std::string(1, '\1')) || !Receive(24, bytes))
        return false;
    const std::size_t nameLength = (std::uint32_t(std::uint8_t(bytes[20])) << 24) |
                                   (std::uint32_t(std::uint8_t(bytes[21])) << 16) |
                                   (std::uint32_t(std::uint8_t(bytes[22])) << 8) | std::uint8_t(bytes[23]);
    // Pixels of 32 bits, sent raw: the server sends nothing before it knows
    // an encoding.
    const char pixelFormat[] = {0, 0, 0, 0, 32, 24, 0, 1, 0, char(255), 0, char(255), 0, char(255), 16, 8, 0, 0, 0, 0};
    const char rawEncoding[] = {2, 0, 0, 1, 0, 0, 0, 0};
    return Receive(nameLength, bytes) && Send(std::string(pixelFormat, sizeof pixelFormat)) &&
           Send(std::string(rawEncoding, sizeof rawEncoding));
}

bool TScreenUser::Press(std::uint32_t keysym)
{
    const auto key = [keysym](bool down) {
        return std::string {4, char(down), 0, 0, char(keysym >> 24), char(keysym >> 16), char(keysym >> 8),
                            char(keysym)};
    };
    return Send(key(true)) && Send(key(false));
}

bool TScreenUser::Click(int x, int y)
{
    const auto pointer = [x, y](char buttons) {
        return std::string {5, buttons, char(x >> 8), char(x), char(y >> 8), char(y)};
    };
    return Send(pointer(1)) && Send(pointer(0));
}

bool TScreenUser::Sync()
{
    std::optional<std::uint32_t> pixel;
    return Update(0, 0, pixel);
}

std::optional<std::uint32_t> TScreenUser::Pixel(int x, int y)
{
    std::optional<std::uint32_t> pixel;
    if (!Update(x, y, pixel))
        return std::nullopt;
    return pixel;
}

namespace {

std::uint32_t BigEndian(const std::string& bytes, std::size_t at, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | std::uint8_t(bytes[at + std::size_t(i)]);
    return value;
}

} // namespace

bool TScreenUser::Update(int x, int y, std::optional<std::uint32_t>& pixel)
{
    // FramebufferUpdateRequest, whole (not incremental), of one pixel.
    const char request[] = {3, 0, char(x >> 8), char(x), char(y >> 8), char(y), 0, 1, 0, 1};
    if (!Send(std::string(request, sizeof request)))
        return false;
    // A bell or cut text may come first; the update holds every rectangle the
    // server has as changed (after a click or a key, more than the one asked
    // for), each read whole so that the next answer starts where it should.
    std::string bytes;
    for (;;) {
        if (!Receive(1, bytes))
            return false;
        const int type = std::uint8_t(bytes[0]);
        if (type == 0)
            break;
        if (type == 2)
            continue;  // Bell
        if (type != 3 || !Receive(7, bytes) || !Receive(BigEndian(bytes, 3, 4), bytes))
            return false;  // ServerCutText read past; anything else is not expected
    }
    if (!Receive(3, bytes))
        return false;
    const std::uint32_t rectangles = BigEndian(bytes, 1, 2);
    for (std::uint32_t r = 0; r < rectangles; ++r) {
        if (!Receive(12, bytes) || BigEndian(bytes, 8, 4) != 0)
            return false;  // only raw pixels were asked for
        const int left = int(BigEndian(bytes, 0, 2)), top = int(BigEndian(bytes, 2, 2));
        const int width = int(BigEndian(bytes, 4, 2)), height = int(BigEndian(bytes, 6, 2));
        if (!Receive(std::size_t(width) * std::size_t(height) * 4, bytes))
            return false;
        if (x >= left && x < left + width && y >= top && y < top + height) {
            // 32-bit pixels, little-endian: blue, green, red, unused.
            const std::size_t at = (std::size_t(y - top) * std::size_t(width) + std::size_t(x - left)) * 4;
            pixel = (std::uint32_t(std::uint8_t(bytes[at + 2])) << 16) |
                    (std::uint32_t(std::uint8_t(bytes[at + 1])) << 8) | std::uint8_t(bytes[at]);
        }
    }
    return true;
}

bool TScreenUser::WaitForWindow()
{
    // The window is centred on the screen, which is black around it.
    return ProcessUntil([&] { return Pixel(ScreenWidth / 2, ScreenHeight / 2).value_or(0) != 0; });
}

bool TScreenUser::Send(const std::string& bytes)
{
    return socket_ >= 0 && ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

bool TScreenUser::Receive(std::size_t count, std::string& bytes)
{
    bytes.assign(count, '\0');
    for (std::size_t got = 0; got < count;) {
        pollfd p {socket_, POLLIN, 0};
        if (::poll(&p, 1, GenerousMs) != 1)
            return false;
        const ssize_t n = ::recv(socket_, bytes.data() + got, count - got, 0);
        if (n <= 0)
            return false;
        got += std::size_t(n);
    }
    return true;
}
