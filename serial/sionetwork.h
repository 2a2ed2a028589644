#pragma once
// The sio_ calls on a serial device server over TCP (Qt Network's QTcpSocket): raw, where the
// server relays the line's bytes and its line settings are set in the server, or with RFC 2217,
// where sio_ioctl sets them over the connection.
// - The same contract as the serial adapters: reads never block, writes are bounded by the write
//   time-out, the buffers are bounded, and a connection that ends is a lost port.
// - An open and the settings wait for the server: they answer SIO_PENDING and end in
//   sio_pending, which the window's event loop polls and a command line blocks in.
// - It only ever connects; it listens on no socket.

#include <QByteArray>
#include <QElapsedTimer>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "serial/porttable.h"
#include "serial/rfc2217.h"
#include "serial/sio.h"

class QTcpSocket;

// How long an open waits for the connection, and for the server's answers to the options and
// settings the client asks for.
constexpr int NetworkConnectTimeoutMs = 3000;
constexpr int Rfc2217AnswerTimeoutMs = 2000;

class SioNetwork : public SioLibrary
{
public:
    SioNetwork();
    ~SioNetwork() override;

    // The device server that port n opens from now on.
    void SetTarget(int port, const PortTarget &target) { targets_[port] = target; }

    int sio_open(int port) override;
    int sio_close(int port) override;
    int sio_ioctl(int port, int baudcode, int mode) override;
    int sio_pending(int port, int ms) override;
    int sio_flowctrl(int port, int mode) override;
    int sio_DTR(int port, int state) override;
    int sio_RTS(int port, int state) override;
    qint32 sio_getbaud(int port) override;
    int sio_GetWriteTimeouts(int port, qint32 &ms) override;
    int sio_SetWriteTimeouts(int port, qint32 ms) override;
    int sio_read(int port, char *buffer, int length) override;
    int sio_waitinput(int port, int ms) override;
    int sio_write(int port, const char *buffer, int length) override;
    int sio_flush(int port, int func) override;

private:
    // The line's settings as COM-PORT-OPTION commands, each with its value.
    using ComPortLine = std::array<std::pair<ComPortSetting, quint32>, 4>;
    // What a call that answered SIO_PENDING waits for.
    enum class Awaiting { Nothing, Connection, ComPortOption, LineSettings };

    struct Port {
        std::unique_ptr<QTcpSocket> socket;
        bool rfc2217 = false;
        Rfc2217Client telnet;
        QByteArray input;  // the line's bytes received, not yet handed over
        qint32 rate = 0;
        qint32 writeTimeoutMs = 100;
        Awaiting awaiting = Awaiting::Nothing;
        QElapsedTimer awaitingSince;
        ComPortLine line{};  // asked for, while LineSettings are awaited
        qint32 lineRate = 0;
    };

    Port *Find(int port);
    // Takes in what the socket holds, waiting up to ms for it when nothing is there: the line's
    // bytes go to input, the server's negotiation is answered. False once the connection is gone.
    bool Receive(Port &p, int ms);
    // Sends bytes as they are, within ms; false when they did not all go out.
    bool Send(Port &p, const QByteArray &bytes, int ms);
    void Await(Port &p, Awaiting what);
    // One step of what p awaits, waiting at most ms: SIO_PENDING, or how it ended.
    int Step(Port &p, int ms);
    // The connection: SIO_OK once it is up (and COM Port Control asked for on RFC 2217).
    int StepConnection(Port &p, int ms);
    // Takes in what comes for at most ms while done() is false: true once it is, false once it
    // cannot be any more (the answer time-out since the wait began, a lost connection, a
    // buffer's worth of the line's bytes instead), nothing while it still may.
    template <typename Done>
    std::optional<bool> AwaitServer(Port &p, Done done, int ms);
    // The server's answer to COM Port Control: SIO_OK when it takes it, SIO_NOTRFC2217 when it
    // refuses or its answer does not come.
    int StepComPortOption(Port &p, int ms);
    // The server's confirmation of each line setting: SIO_OK; SIO_NOTRFC2217 when its replies
    // do not come; SIO_RATEREFUSED or SIO_FAIL when it set another rate or setting.
    int StepLineSettings(Port &p, int ms);
    // A SET-CONTROL whose reply is not waited for: a server may leave it unanswered on a device
    // without modem lines.
    int Control(int port, quint8 value);
    // The bytes of input for a read of length, SIO_LOST once the connection is gone and input
    // is empty.
    int Hand(Port &p, char *buffer, int length, bool connected);

    std::map<int, PortTarget> targets_;
    std::map<int, Port> ports_;
};
