/*
 * Finds out whether a bus daemon is responsive by speaking the first line of its protocol over a
 * raw socket. UnixSocketOf picks the socket out of the address, and ProbeBus connects, sends the
 * greeting and polls for a reply. A failed connect or send means Absent, and silence after the
 * greeting means Hung.
 */
#include "platform/desktop/bus_probe.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// D-Bus addresses escape bytes as %XX.
std::string Unescaped(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned value = 0;
        // An escape needs two characters after the "%": "%2f" becomes "/", while a "%" too near
        // the end is kept as it is.
        const bool escape = text[i] == '%' && i + 2 < text.size();
        if (escape && std::sscanf(std::string(text.substr(i + 1, 2)).c_str(), "%2x", &value) == 1) {
            out += char(value);
            i += 2;
        } else
            out += text[i];
    }
    return out;
}

// Owns the descriptor, so each return from ProbeBus closes it; a copy would close it twice.
class TSocket {
public:
    TSocket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~TSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace

std::string UnixSocketOf(const std::string& address)
{
    std::string_view rest = address;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        // Without a further ';' end is npos, and substr then takes the whole rest.
        const std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (entry.substr(0, 5) != "unix:")
            continue;
        std::string_view keys = entry.substr(5);
        while (!keys.empty()) {
            const std::size_t comma = keys.find(',');
            const std::string_view pair = keys.substr(0, comma);
            keys = comma == std::string_view::npos ? std::string_view() : keys.substr(comma + 1);
            if (pair.substr(0, 5) == "path=")
                return Unescaped(pair.substr(5));
            if (pair.substr(0, 9) == "abstract=")
                return std::string(1, '\0') + Unescaped(pair.substr(9));
        }
    }
    return {};
}

TBusProbe ProbeBus(const std::string& address, int timeoutMs)
{
    const std::string path = UnixSocketOf(address);
    sockaddr_un where {};
    // A path that exactly fills sun_path is refused too, which leaves room for the final zero.
    if (path.empty() || path.size() >= sizeof where.sun_path)
        return TBusProbe::Answers;  // not ours to ask: QtDBus finds out
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path, path.data(), path.size());
    const TSocket s;
    // A file path's length includes its final zero. An abstract name is its exact bytes, so one
    // zero more would name another socket.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + (path[0] == '\0' ? 0 : 1));
    if (s.fd() < 0 || ::connect(s.fd(), reinterpret_cast<const sockaddr*>(&where), length) != 0)
        return TBusProbe::Absent;
    // The greeting every client starts with: a zero byte, then the first
    // line of the authentication; any line back means the daemon lives.
    char uid[32];
    std::snprintf(uid, sizeof uid, "%u", unsigned(::getuid()));
    std::string greeting(1, '\0');
    greeting += "AUTH EXTERNAL ";
    // The user id goes out as the hex of its decimal digits: 1000 is sent as "31303030".
    for (const char* c = uid; *c; ++c) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", unsigned(static_cast<unsigned char>(*c)));
        greeting += hex;
    }
    greeting += "\r\n";
    // MSG_NOSIGNAL makes a closed connection an error here instead of a SIGPIPE, which would end
    // the program by default.
    if (::send(s.fd(), greeting.data(), greeting.size(), MSG_NOSIGNAL) != ssize_t(greeting.size()))
        return TBusProbe::Absent;
    pollfd answer {s.fd(), POLLIN, 0};
    int ready = 0;
    // An interrupted wait says nothing about the daemon, so it is repeated.
    do
        ready = ::poll(&answer, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    return ready > 0 ? TBusProbe::Answers : TBusProbe::Hung;
}
