#include "tests/support/tcprelay.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <memory>
#include <vector>

#include "tests/support/loopback.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Segment {
    Clock::time_point due;
    QByteArray bytes;
};

// One way through a connection: what came from one socket and waits to go out of the other.
struct Direction {
    int from;
    int to;
    std::deque<Segment> pending;
    Clock::time_point lastDue;
    bool ended = false;  // nothing more is read from `from`
};

struct Connection {
    Connection(int client, int server) : up{client, server, {}, {}}, down{server, client, {}, {}} {}
    ~Connection()
    {
        ::close(up.from);
        ::close(down.from);
    }
    // Done once a side has ended and what it sent is passed on, or a write failed.
    bool Done() const
    {
        return broken || (up.ended && up.pending.empty()) || (down.ended && down.pending.empty());
    }

    Direction up;           // client to server
    Direction down;         // server to client
    qint64 passedDown = 0;  // server bytes let through, for DropAfter
    bool broken = false;
};

// A new socket connected to 127.0.0.1:port, non-blocking; -1 when it could not connect.
int ConnectTo(quint16 port)
{
    const sockaddr_in address = LoopbackAddress(port);
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return -1;
    // On the loopback a blocking connect ends at once.
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::fcntl(socket, F_SETFL, O_NONBLOCK) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// Segments go out as they are written, not gathered by Nagle's rule.
void SendAtOnce(int socket)
{
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// What came on direction's socket since the last read; empty when nothing did.
QByteArray Read(Direction &direction)
{
    if (direction.ended) return QByteArray();
    char buffer[4096];
    const ssize_t got = ::recv(direction.from, buffer, sizeof buffer, 0);
    if (got == 0 || (got < 0 && errno != EAGAIN)) direction.ended = true;
    return got > 0 ? QByteArray(buffer, int(got)) : QByteArray();
}

// The server's bytes on their way to the client, with the faults that act on them.
void QueueFromServer(Connection &connection, QByteArray bytes, const TcpRelayFaults &faults,
                     Clock::time_point now)
{
    Direction &direction = connection.down;
    if (faults.dropAfter >= 0) {
        const qint64 room = std::max<qint64>(0, faults.dropAfter - connection.passedDown);
        if (bytes.size() >= room) {
            bytes.truncate(int(room));
            direction.ended = true;
        }
    }
    connection.passedDown += bytes.size();
    if (bytes.isEmpty()) return;
    // Not into a segment that starts with a Telnet command: inside a subnegotiation the server
    // may send nothing but its value.
    if (!faults.insertion.isEmpty() && bytes.size() > faults.insertAfter &&
        quint8(bytes.at(0)) != 0xFF)
        bytes.insert(faults.insertAfter, faults.insertion);
    const Clock::time_point due = now + std::chrono::milliseconds(faults.delayMs);
    if (!faults.singleBytes) {
        direction.pending.push_back({due, bytes});
        return;
    }
    const auto pause = std::chrono::milliseconds(TcpRelay::SingleBytePauseMs);
    for (char byte : bytes) {
        direction.lastDue = std::max(due, direction.lastDue + pause);
        direction.pending.push_back({direction.lastDue, QByteArray(1, byte)});
    }
}

// Sends the segments that are due, in order, as far as the socket takes them; the segments
// written. A failed write breaks the connection.
int Send(Connection &connection, Direction &direction, Clock::time_point now)
{
    int written = 0;
    while (!direction.pending.empty() && direction.pending.front().due <= now) {
        QByteArray &bytes = direction.pending.front().bytes;
        const ssize_t sent =
            ::send(direction.to, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
        if (sent < 0) {
            connection.broken = errno != EAGAIN;
            break;
        }
        ++written;
        if (sent < bytes.size()) {
            bytes.remove(0, int(sent));
            break;
        }
        direction.pending.pop_front();
    }
    return written;
}

}  // namespace

TcpRelay::TcpRelay(quint16 targetPort) : targetPort_(targetPort) {}

TcpRelay::~TcpRelay()
{
    if (thread_.joinable()) {
        const char stop = 0;
        if (::write(wake_[1], &stop, 1) != 1) qFatal("the relay's thread cannot be stopped");
        thread_.join();
    }
    for (int socket : {listener_, wake_[0], wake_[1]}) {
        if (socket >= 0) ::close(socket);
    }
}

bool TcpRelay::Start(QString *error)
{
    listener_ = BoundLoopbackSocket(port_);
    if (listener_ < 0 || ::fcntl(listener_, F_SETFL, O_NONBLOCK) != 0 ||
        ::fcntl(listener_, F_SETFD, FD_CLOEXEC) != 0 || ::listen(listener_, 16) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
        if (error)
            *error = QStringLiteral("the relay cannot listen: %1").arg(qt_error_string(errno));
        return false;
    }
    thread_ = std::thread([this] { Serve(); });
    return true;
}

QString TcpRelay::Target(const QString &scheme) const
{
    return LoopbackTarget(scheme, port_);
}

void TcpRelay::SetDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.delayMs = ms;
}

void TcpRelay::SetSingleBytes(bool single)
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.singleBytes = single;
}

void TcpRelay::SetInsertion(const QByteArray &bytes, int afterBytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.insertion = bytes;
    faults_.insertAfter = afterBytes;
}

void TcpRelay::DropAfter(int bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.dropAfter = bytes;
}

TcpRelayFaults TcpRelay::CurrentFaults() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
}

void TcpRelay::Serve()
{
    std::vector<std::unique_ptr<Connection>> connections;
    for (;;) {
        // Wait for the stop, a new connection, bytes to read, or room for a segment that is due.
        std::vector<pollfd> waits = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        int timeoutMs = -1;
        Clock::time_point now = Clock::now();
        for (const auto &connection : connections) {
            for (const Direction *direction : {&connection->up, &connection->down}) {
                if (!direction->ended) waits.push_back({direction->from, POLLIN, 0});
                if (direction->pending.empty()) continue;
                const Clock::time_point due = direction->pending.front().due;
                if (due <= now) {
                    waits.push_back({direction->to, POLLOUT, 0});
                } else {
                    const int ms =
                        int(std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
                    timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
                }
            }
        }
        if (::poll(waits.data(), waits.size(), timeoutMs) < 0 && errno != EINTR) return;
        if (waits[0].revents != 0) return;

        if (waits[1].revents & POLLIN) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (client >= 0) {
                ++connections_;
                const int server = ConnectTo(targetPort_);
                if (server < 0) {
                    ::close(client);
                } else {
                    SendAtOnce(client);
                    SendAtOnce(server);
                    connections.push_back(std::make_unique<Connection>(client, server));
                }
            }
        }

        // Every socket is non-blocking: one with nothing to give, or no room, says so.
        const TcpRelayFaults faults = CurrentFaults();
        now = Clock::now();
        for (const auto &connection : connections) {
            const QByteArray fromClient = Read(connection->up);
            fromClient_ += fromClient.size();
            if (!fromClient.isEmpty())
                connection->up.pending.push_back(
                    {now + std::chrono::milliseconds(faults.delayMs), fromClient});
            const QByteArray fromServer = Read(connection->down);
            fromServer_ += fromServer.size();
            if (!fromServer.isEmpty()) QueueFromServer(*connection, fromServer, faults, now);
            Send(*connection, connection->up, now);
            segmentsToClient_ += Send(*connection, connection->down, now);
        }
        connections.erase(std::remove_if(connections.begin(), connections.end(),
                                         [](const auto &connection) { return connection->Done(); }),
                          connections.end());
    }
}
