#include "tests/support/failingservers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in Loopback(quint16 port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A socket bound to a free port on 127.0.0.1; -1 when none could be made.
int BoundSocket(quint16 &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// A port on 127.0.0.1 at which nothing listens: a connection there is refused.
quint16 ClosedPort()
{
    quint16 port = 0;
    const int fd = BoundSocket(port);
    if (fd >= 0) ::close(fd);  // bound but never listening: closed again, nothing takes it
    return port;
}

}  // namespace

ListeningSocket::ListeningSocket(Mode mode)
{
    listener_ = BoundSocket(port_);
    // A queue of none holds one connection on Linux: the filler's.
    if (listener_ < 0 || ::listen(listener_, mode == Unanswering ? 0 : 8) != 0) {
        port_ = 0;
        return;
    }
    if (mode == Silent) return;
    if (mode == Refusing) {
        // Ends when the listener is shut down.
        refuser_ = std::thread([listener = listener_] {
            for (;;) {
                const int client = ::accept(listener, nullptr, nullptr);
                if (client < 0) return;
                const char dontComPort[] = {char(0xFF), char(0xFE), 44};
                if (::write(client, dontComPort, sizeof dontComPort) < 0) {
                }
                char buffer[256];
                while (::read(client, buffer, sizeof buffer) > 0) {
                }
                ::close(client);
            }
        });
        return;
    }
    filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(port_);
    if (filler_ < 0 ||
        ::connect(filler_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        port_ = 0;
}

ListeningSocket::~ListeningSocket()
{
    if (filler_ >= 0) ::close(filler_);
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
    if (refuser_.joinable()) refuser_.join();
    if (listener_ >= 0) ::close(listener_);
}

QString ListeningSocket::Target(const QString &scheme) const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port_);
}

QString FailingServers::Target(const QString &name) const
{
    if (name == "closed") return QStringLiteral("tcp://127.0.0.1:%1").arg(ClosedPort());
    if (name == "unanswering") return unanswering_.Target("tcp");
    if (name == "silent") return silent_.Target("rfc2217");
    if (name == "refusing") return refusing_.Target("rfc2217");
    return name;
}
