#pragma once
// A network between the tool and a device server that misbehaves on demand: it listens on
// 127.0.0.1 and relays each connection to the target, delaying, splitting, adding to or
// cutting what passes. It serves from a thread of its own on plain sockets, so that it keeps
// relaying while a test's thread waits for a program. Faults may be set while it runs. Linux
// only.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

// What the relay does to the stream, as TcpRelay's setters say.
struct TcpRelayFaults {
    int delayMs = 0;
    bool singleBytes = false;
    QByteArray insertion;
    int insertAfter = 0;
    int dropAfter = -1;
};

class TcpRelay
{
public:
    // Relays to 127.0.0.1:targetPort.
    explicit TcpRelay(quint16 targetPort);
    ~TcpRelay();
    TcpRelay(const TcpRelay &) = delete;
    TcpRelay &operator=(const TcpRelay &) = delete;

    // Starts listening on a free port; false with the reason in error.
    bool Start(QString *error = nullptr);

    quint16 Port() const { return port_; }
    // SCHEME://127.0.0.1:Port(), such as Target("rfc2217").
    QString Target(const QString &scheme) const;

    // Each segment, either way, is passed on ms after it came (in order: a segment is never
    // held for the delay of the one before it).
    void SetDelayMs(int ms);
    // The server's bytes are passed on one a segment, a few ms apart.
    void SetSingleBytes(bool single);
    // bytes go into the server's stream after afterBytes bytes of each segment longer than
    // that which starts with a line byte, not a Telnet command (0xFF), so inside an answer;
    // empty bytes insert nothing.
    void SetInsertion(const QByteArray &bytes, int afterBytes);
    // Once a connection has passed on bytes of the server's, both its sides are closed; later
    // connections are relayed until the same. A negative count never drops.
    void DropAfter(int bytes);

    int Connections() const { return connections_; }               // accepted so far
    qint64 BytesFromClient() const { return fromClient_; }         // as they came, before faults
    qint64 BytesFromServer() const { return fromServer_; }         // as they came, before faults
    qint64 SegmentsToClient() const { return segmentsToClient_; }  // writes toward clients

    // The pause between the server's bytes with SetSingleBytes.
    static constexpr int SingleBytePauseMs = 3;

private:
    TcpRelayFaults CurrentFaults() const;
    void Serve();

    quint16 targetPort_;
    quint16 port_ = 0;
    int listener_ = -1;
    int wake_[2] = {-1, -1};  // a byte on the pipe ends Serve
    std::thread thread_;
    mutable std::mutex mutex_;
    TcpRelayFaults faults_;  // under mutex_
    std::atomic<int> connections_{0};
    std::atomic<qint64> fromClient_{0};
    std::atomic<qint64> fromServer_{0};
    std::atomic<qint64> segmentsToClient_{0};
};
