#include "tests/support/failingservers.h"

#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/loopback.h"

namespace {

// A port on 127.0.0.1 at which nothing listens: a connection there is refused.
quint16 ClosedPort()
{
    quint16 port = 0;
    const int fd = BoundLoopbackSocket(port);
    if (fd >= 0) ::close(fd);  // bound but never listening: closed again, nothing takes it
    return port;
}

// Answers COM-PORT-OPTION with verb (Telnet's DO or DONT), then reads without a word.
void AnswerComPort(int client, char verb)
{
    const char answer[] = {char(0xFF), verb, 44};
    if (::write(client, answer, sizeof answer) < 0) return;
    char buffer[256];
    while (::read(client, buffer, sizeof buffer) > 0) {
    }
}

// Until the client goes (a write to it then fails, and raises no SIGPIPE); after 100 MB the
// connection is held open without a word.
void Pour(int client)
{
    char junk[64 * 1024];
    for (size_t i = 0; i < sizeof junk; ++i) junk[i] = char(i % 255);
    for (qint64 sent = 0; sent < 100'000'000;) {
        const ssize_t n = ::send(client, junk, sizeof junk, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += n;
    }
    while (::read(client, junk, sizeof junk) > 0) {
    }
}

}  // namespace

ListeningSocket::ListeningSocket(Mode mode)
{
    listener_ = BoundLoopbackSocket(port_);
    // A queue of none holds one connection on Linux: the filler's.
    if (listener_ < 0 || ::listen(listener_, mode == Unanswering ? 0 : 8) != 0) {
        port_ = 0;
        return;
    }
    if (mode == Silent) return;
    if (mode != Unanswering) {
        // Ends when the listener is shut down.
        server_ = std::thread([listener = listener_, mode] {
            for (;;) {
                const int client = ::accept(listener, nullptr, nullptr);
                if (client < 0) return;
                if (mode == Pouring) Pour(client);
                else AnswerComPort(client, mode == Refusing ? char(0xFE) : char(0xFD));
                ::close(client);
            }
        });
        return;
    }
    filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = LoopbackAddress(port_);
    if (filler_ < 0 ||
        ::connect(filler_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        port_ = 0;
}

ListeningSocket::~ListeningSocket()
{
    if (filler_ >= 0) ::close(filler_);
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
    if (server_.joinable()) server_.join();
    if (listener_ >= 0) ::close(listener_);
}

QString ListeningSocket::Target(const QString &scheme) const
{
    return LoopbackTarget(scheme, port_);
}

QString FailingServers::Target(const QString &name) const
{
    if (name == "closed") return LoopbackTarget(QStringLiteral("tcp"), ClosedPort());
    if (name == "unanswering") return unanswering_.Target("tcp");
    if (name == "silent") return silent_.Target("rfc2217");
    if (name == "refusing") return refusing_.Target("rfc2217");
    if (name == "unconfirming") return unconfirming_.Target("rfc2217");
    if (name.startsWith("pouring ")) return pouring_.Target(name.mid(8));
    return name;
}
