/*
 * Runs serial calls over one TCP socket per port number, with no thread of its own. An open or a
 * change of RFC 2217 settings writes its request, notes what it awaits and when, and is then
 * advanced step by step through sio_pending. Incoming bytes pass through Receive, which strips
 * Telnet commands on RFC 2217 ports and collects the line's bytes in the port's input, from which
 * reads are served. Outgoing bytes pass through Send, which either hands everything over in time
 * or drops the connection. A port needs SetTarget before sio_open, and after a loss its entry
 * stays until sio_close.
 */
#include "serial/sionetwork.h"

#include <QTcpSocket>
#include <algorithm>
#include <cstring>

#include "serial/commtables.h"

namespace {

int ConnectFailure(QAbstractSocket::SocketError error)
{
    switch (error) {
        case QAbstractSocket::HostNotFoundError:
            return SIO_NOHOST;
        case QAbstractSocket::ConnectionRefusedError:
            return SIO_REFUSED;
        case QAbstractSocket::SocketTimeoutError:
        case QAbstractSocket::NetworkError:
            return SIO_UNREACHABLE;
        case QAbstractSocket::SocketAccessError:
            return SIO_NOPERM;
        default:
            return SIO_OPENFAIL;
    }
}

// A socket still looking up, connecting or closing counts as not connected.
bool Connected(const QTcpSocket &socket)
{
    return socket.state() == QAbstractSocket::ConnectedState;
}

}  // namespace

// Defined here, where QTcpSocket is a complete type: the header only declares it, and destroying
// the unique_ptr in a Port needs the full class.
SioNetwork::SioNetwork() = default;
SioNetwork::~SioNetwork() = default;

// The pointer stays good while other ports open and close, since std::map does not move its
// entries; closing this port ends it.
SioNetwork::Port *SioNetwork::Find(int port)
{
    auto it = ports_.find(port);
    return it == ports_.end() ? nullptr : &it->second;
}

// A port that is still opening already has its entry, so a second open gets SIO_BUSY. The target
// is checked before the entry is made, so these early failures leave nothing to close.
int SioNetwork::sio_open(int port)
{
    if (Find(port)) return SIO_BUSY;
    const auto target = targets_.find(port);
    if (target == targets_.end() || target->second.kind == PortKind::Device) return SIO_NODEVICE;
    if (target->second.host.isEmpty() || target->second.port == 0) return SIO_BADADDRESS;

    Port &p = ports_[port];
    p.socket = std::make_unique<QTcpSocket>();
    // With the socket's own buffer bounded, a flooding server is held back by TCP instead of
    // filling memory.
    p.socket->setReadBufferSize(SioBufferBytes);
    p.rfc2217 = target->second.kind == PortKind::Rfc2217;
    p.socket->connectToHost(target->second.host, target->second.port);
    Await(p, Awaiting::Connection);
    return sio_pending(port, 0);
}

void SioNetwork::Await(Port &p, Awaiting what)
{
    p.awaiting = what;
    p.awaitingSince.start();
}

// Makes at least one step, even with ms 0, and goes on until a step ends the call or ms have
// passed. One call can thus carry an open from the connection through the COM Port Control answer.
int SioNetwork::sio_pending(int port, int ms)
{
    Port *p = Find(port);
    if (!p || p->awaiting == Awaiting::Nothing) return SIO_BADPORT;
    QElapsedTimer clock;
    clock.start();
    int result = SIO_PENDING;
    do {
        // Noted before the step, because awaiting is reset below. A failed open removes the port,
        // so p must not be used after sio_close; failed line settings leave the port open.
        const bool opening = p->awaiting != Awaiting::LineSettings;
        result = Step(*p, int(qMax<qint64>(0, ms - clock.elapsed())));
        if (result == SIO_PENDING) continue;
        p->awaiting = Awaiting::Nothing;
        if (result != SIO_OK && opening) sio_close(port);
        return result;
    } while (clock.elapsed() < ms);
    return result;
}

int SioNetwork::Step(Port &p, int ms)
{
    switch (p.awaiting) {
        case Awaiting::Connection:
            return StepConnection(p, ms);
        case Awaiting::ComPortOption:
            return StepComPortOption(p, ms);
        case Awaiting::LineSettings:
            return StepLineSettings(p, ms);
        case Awaiting::Nothing:
            break;
    }
    return SIO_BADPORT;
}

int SioNetwork::StepConnection(Port &p, int ms)
{
    QTcpSocket &s = *p.socket;
    // Counted from sio_open, not from this step, so polling cannot stretch the time-out: 1200 ms
    // after the open, 1800 ms are left.
    const qint64 left = NetworkConnectTimeoutMs - p.awaitingSince.elapsed();
    // Not without a wait asked for: a host name still being looked up would be looked up here,
    // blocking; the event loop looks it up meanwhile.
    if (ms > 0 && left > 0 && !Connected(s) && s.state() != QAbstractSocket::UnconnectedState)
        s.waitForConnected(int(qMin<qint64>(ms, left)));
    // Checked before the time-out, so that a refused connection or an unknown host is reported as
    // such and not as unreachable.
    if (s.state() == QAbstractSocket::UnconnectedState) return ConnectFailure(s.error());
    if (!Connected(s)) return left <= 0 ? SIO_UNREACHABLE : SIO_PENDING;
    // A request goes out as soon as it is written, not when the next one fills a segment.
    s.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (!p.rfc2217) return SIO_OK;
    if (!Send(p, Rfc2217Client::Greeting(), Rfc2217AnswerTimeoutMs)) return SIO_NOTRFC2217;
    // Restarts the clock: the answer gets its own 2000 ms, however long the connection took.
    Await(p, Awaiting::ComPortOption);
    return SIO_PENDING;
}

int SioNetwork::StepComPortOption(Port &p, int ms)
{
    // A server that is not one (a raw port) never answers; one that is may refuse the option.
    const std::optional<bool> answered = AwaitServer(
        p, [&] { return p.telnet.ComPort() != Rfc2217Client::Answer::None; }, ms);
    if (!answered) return SIO_PENDING;
    // An answer alone is not enough: DONT also ends the wait with true, and only Accepted opens
    // the port.
    return *answered && p.telnet.ComPort() == Rfc2217Client::Answer::Accepted ? SIO_OK
                                                                              : SIO_NOTRFC2217;
}

int SioNetwork::sio_close(int port)
{
    auto it = ports_.find(port);
    if (it == ports_.end()) return SIO_BADPORT;
    // Abort closes at once and discards unsent bytes, where a graceful disconnect would first try
    // to write them.
    it->second.socket->abort();
    ports_.erase(it);
    return SIO_OK;
}

bool SioNetwork::Receive(Port &p, int ms)
{
    QTcpSocket &s = *p.socket;
    // Once input holds a buffer's worth, the rest waits in the socket until it is taken.
    const qint64 room = SioBufferBytes - p.input.size();
    if (room <= 0) return Connected(s);
    // Waits only when nothing is buffered. With ms 0 this still lets the socket pick up what has
    // arrived, without the event loop running.
    if (s.bytesAvailable() == 0 && Connected(s)) s.waitForReadyRead(ms);
    // Read even after the connection has ended, so the last bytes are kept. Decoding gives at most
    // one byte for each byte read, so input stays within its bound: with 20000 bytes held, at most
    // 480 are read.
    const QByteArray received = s.read(room);
    if (!received.isEmpty()) p.input += p.rfc2217 ? p.telnet.Decode(received) : received;
    if (p.rfc2217) {
        const QByteArray replies = p.telnet.TakeReplies();
        // The result is not needed here: a send that times out aborts the socket, and the return
        // below then reports the loss.
        if (!replies.isEmpty()) Send(p, replies, p.writeTimeoutMs);
    }
    return Connected(s);
}

bool SioNetwork::Send(Port &p, const QByteArray &bytes, int ms)
{
    QTcpSocket &s = *p.socket;
    if (!Connected(s) || s.write(bytes) != bytes.size()) return false;
    QElapsedTimer clock;
    clock.start();
    // One wait may see only part of the bytes go, so the loop repeats with the time that remains.
    while (s.bytesToWrite() > 0 && clock.elapsed() < ms) {
        if (!s.waitForBytesWritten(int(ms - clock.elapsed()))) break;
    }
    // Nothing left to write means the system has taken the bytes, not that the server has read
    // them.
    if (s.bytesToWrite() == 0) return true;
    // A server that takes nothing for the whole time-out is gone; what is left must not go out
    // later as part of the next request.
    s.abort();
    return false;
}

template <typename Done>
std::optional<bool> SioNetwork::AwaitServer(Port &p, Done done, int ms)
{
    // A buffer's worth of the line's bytes before the server's answer: a server that pours data
    // instead of answering is none to wait for (and what it poured answers nothing).
    const auto hopeless = [&] {
        return p.input.size() >= SioBufferBytes ||
               p.awaitingSince.elapsed() >= Rfc2217AnswerTimeoutMs;
    };
    if (!done() && !hopeless()) {
        const qint64 left = Rfc2217AnswerTimeoutMs - p.awaitingSince.elapsed();
        // The connection may close right after the awaited answer, so done() decides even then.
        if (!Receive(p, int(qMin<qint64>(ms, left)))) return done();
    }
    // Tested before hopeless(), so an answer that arrives just as the time runs out still counts.
    if (done()) return true;
    if (hopeless()) return false;
    return std::nullopt;
}

int SioNetwork::StepLineSettings(Port &p, int ms)
{
    const std::optional<bool> confirmed = AwaitServer(
        p,
        [&] {
            // Tests that a reply is there, not its value: a confirmed 0 counts as an answer, and
            // the values are compared below.
            return std::all_of(p.line.begin(), p.line.end(),
                               [&](const auto &set) { return p.telnet.Confirmed(set.first); });
        },
        ms);
    if (!confirmed) return SIO_PENDING;
    if (!*confirmed) return Connected(*p.socket) ? SIO_NOTRFC2217 : SIO_LOST;
    // The baud rate stands first in line, so when several settings differ the rate is the one
    // reported. Asked for 9600 and answered 9615, the call ends in SIO_RATEREFUSED.
    for (const auto &[setting, value] : p.line) {
        if (*p.telnet.Confirmed(setting) == value) continue;
        return setting == ComPortSetting::BaudRate ? SIO_RATEREFUSED : SIO_FAIL;
    }
    // Taken over only once all four settings match; until then sio_getbaud gives the earlier rate.
    p.rate = p.lineRate;
    return SIO_OK;
}

int SioNetwork::sio_ioctl(int port, int baudcode, int mode)
{
    Port *p = Find(port);
    if (!p) return SIO_BADPORT;
    const int rate = GetBaudRate(baudcode);
    if (rate <= 0) return SIO_BADPARM;
    const std::optional<LineMode> format = DecodeLineMode(mode);
    if (!format) return SIO_BADPARM;
    if (p->rfc2217) {
        // Indexed by the decoded parity, so the order here must follow the numbering that
        // DecodeLineMode uses.
        static constexpr quint8 kParities[] = {ComPortValue::ParityNone, ComPortValue::ParityOdd,
                                               ComPortValue::ParityEven};
        const ComPortLine line = {
            {{ComPortSetting::BaudRate, quint32(rate)},
             {ComPortSetting::DataSize, quint32(format->dataBits)},
             {ComPortSetting::Parity, kParities[format->parity]},
             {ComPortSetting::StopSize,
              format->twoStopBits ? ComPortValue::TwoStopBits : ComPortValue::OneStopBit}}};
        // All at once: the server's replies come back in one round trip, not one each.
        QByteArray commands;
        for (const auto &[setting, value] : line) {
            // Without this, the reply to an earlier sio_ioctl would pass for the confirmation of
            // this one.
            p->telnet.Forget(setting);
            commands += Rfc2217Client::SetCommand(setting, value);
        }
        if (!Send(*p, commands, Rfc2217AnswerTimeoutMs)) return SIO_LOST;
        p->line = line;
        p->lineRate = rate;
        Await(*p, Awaiting::LineSettings);
        return sio_pending(port, 0);
    }
    // Over a raw connection the rate is the server's; the one given times the line.
    p->rate = rate;
    return SIO_OK;
}

// On a raw port this succeeds without sending anything, as there is no command channel to carry
// the setting.
int SioNetwork::Control(int port, quint8 value)
{
    Port *p = Find(port);
    if (!p) return SIO_BADPORT;
    if (!p->rfc2217) return SIO_OK;
    return Send(*p, Rfc2217Client::SetCommand(ComPortSetting::Control, value), p->writeTimeoutMs)
               ? SIO_OK
               : SIO_LOST;
}

int SioNetwork::sio_flowctrl(int port, int mode)
{
    switch (DecodeFlowMode(mode)) {
        case FlowMode::Hardware:
            return Control(port, ComPortValue::HardwareFlowControl);
        case FlowMode::XonXoff:
            return Control(port, ComPortValue::XonXoffFlowControl);
        case FlowMode::None:
            break;
    }
    return Control(port, ComPortValue::NoFlowControl);
}

int SioNetwork::sio_DTR(int port, int state)
{
    return Control(port, state ? ComPortValue::DtrOn : ComPortValue::DtrOff);
}

int SioNetwork::sio_RTS(int port, int state)
{
    return Control(port, state ? ComPortValue::RtsOn : ComPortValue::RtsOff);
}

// The entry outlives a lost connection, so the socket is checked too. The rate is 0 until
// sio_ioctl has set one.
qint32 SioNetwork::sio_getbaud(int port)
{
    Port *p = Find(port);
    if (!p || !Connected(*p->socket)) return SIO_BADPORT;
    return p->rate;
}

int SioNetwork::sio_GetWriteTimeouts(int port, qint32 &ms)
{
    Port *p = Find(port);
    if (!p) return SIO_BADPORT;
    ms = p->writeTimeoutMs;
    return SIO_OK;
}

int SioNetwork::sio_SetWriteTimeouts(int port, qint32 ms)
{
    Port *p = Find(port);
    if (!p) return SIO_BADPORT;
    p->writeTimeoutMs = qMax(0, ms);
    return SIO_OK;
}

// Bytes already received go out before the loss is reported. With 300 bytes held and a length of
// 256, the first read gives 256, the next 44, and the one after that 0 or SIO_LOST.
int SioNetwork::Hand(Port &p, char *buffer, int length, bool connected)
{
    if (p.input.isEmpty()) return connected ? 0 : SIO_LOST;
    const int n = qMin(length, int(p.input.size()));
    memcpy(buffer, p.input.constData(), size_t(n));
    p.input.remove(0, n);
    return n;
}

int SioNetwork::sio_read(int port, char *buffer, int length)
{
    Port *p = Find(port);
    if (!p) return SIO_BADPORT;
    if (length <= 0) return 0;
    const bool connected = Receive(*p, 0);
    return Hand(*p, buffer, length, connected);
}

// Leaves the bytes in input for sio_read and returns how many there are, which may be more than
// arrived during this wait.
int SioNetwork::sio_waitinput(int port, int ms)
{
    Port *p = Find(port);
    if (!p) return SIO_BADPORT;
    QElapsedTimer clock;
    clock.start();
    // A Telnet command alone is no input: the wait goes on.
    bool connected = Receive(*p, 0);
    while (connected && p->input.isEmpty() && clock.elapsed() < ms)
        connected = Receive(*p, int(ms - clock.elapsed()));
    if (p->input.isEmpty() && !connected) return SIO_LOST;
    return int(p->input.size());
}

int SioNetwork::sio_write(int port, const char *buffer, int length)
{
    Port *p = Find(port);
    if (!p) return SIO_BADPORT;
    const QByteArray data(buffer, length);
    if (!Send(*p, p->rfc2217 ? Rfc2217Client::EncodeData(data) : data, p->writeTimeoutMs))
        return SIO_LOST;
    // Counts the caller's bytes, not those on the connection: 10 bytes with two 0xFF among them
    // travel as 12 on RFC 2217, and 10 is returned.
    return length;
}

int SioNetwork::sio_flush(int port, int func)
{
    Port *p = Find(port);
    if (!p) return SIO_BADPORT;
    if (func < 0 || func > 2) return SIO_BADPARM;
    // What the server sent so far is taken in, so that its commands are heard, and dropped.
    if (func != 1) {
        Receive(*p, 0);
        p->input.clear();
    }
    return SIO_OK;
}
