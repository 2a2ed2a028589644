#pragma once
// The client's side of Telnet COM Port Control (RFC 2217), without a socket: what to send to
// take the option and to set a line, the line's bytes as they go over the connection, and what
// comes back taken apart into the line's bytes and the server's replies. A device server that
// speaks it sets its serial line as the client asks, so its port is set as a local one is.

#include <QByteArray>
#include <array>
#include <optional>

namespace Telnet {
constexpr quint8 IAC = 255;
constexpr quint8 DONT = 254;
constexpr quint8 DO = 253;
constexpr quint8 WONT = 252;
constexpr quint8 WILL = 251;
constexpr quint8 SB = 250;
constexpr quint8 SE = 240;
// The options the client takes: 8-bit data both ways, no go-ahead, and COM Port Control.
constexpr quint8 Binary = 0;
constexpr quint8 SuppressGoAhead = 3;
constexpr quint8 ComPortOption = 44;
}  // namespace Telnet

// The client's COM-PORT-OPTION commands that the client checks the server's reply to; the server
// replies with the command + 100 and the value it has set.
enum class ComPortSetting : quint8 {
    BaudRate = 1,
    DataSize = 2,
    Parity = 3,
    StopSize = 4,
    Control = 5,
};

// Values of SET-PARITY, SET-STOPSIZE and SET-CONTROL as the RFC numbers them.
namespace ComPortValue {
constexpr quint8 ParityNone = 1;
constexpr quint8 ParityOdd = 2;
constexpr quint8 ParityEven = 3;
constexpr quint8 OneStopBit = 1;
constexpr quint8 TwoStopBits = 2;
constexpr quint8 NoFlowControl = 1;
constexpr quint8 XonXoffFlowControl = 2;
constexpr quint8 HardwareFlowControl = 3;
constexpr quint8 DtrOn = 8;
constexpr quint8 DtrOff = 9;
constexpr quint8 RtsOn = 11;
constexpr quint8 RtsOff = 12;
}  // namespace ComPortValue

class Rfc2217Client
{
public:
    // What the client says first: WILL COM-PORT-OPTION, then 8-bit data and no go-ahead both
    // ways (WILL/DO BINARY, WILL/DO SUPPRESS-GO-AHEAD).
    static QByteArray Greeting();
    // IAC SB COM-PORT-OPTION setting value IAC SE; the baud rate as four bytes, most
    // significant first, every other value as one byte; a 0xFF in the value doubled.
    static QByteArray SetCommand(ComPortSetting setting, quint32 value);
    // The line's bytes as they go over the connection: each 0xFF doubled.
    static QByteArray EncodeData(const QByteArray &data);

    // Takes what came over the connection, in whatever pieces TCP cut it into, and returns the
    // line's bytes in it: a doubled 0xFF is one data byte, and no Telnet command or server
    // notification is ever a data byte. A command cut between two pieces is completed by the
    // next piece.
    QByteArray Decode(const QByteArray &incoming);
    // What the client must send in answer to the server's negotiation so far (its refusal of an
    // option it does not take, its agreement when the server turns COM-PORT-OPTION off or on
    // again); empty when nothing. Each answer is given once.
    QByteArray TakeReplies();

    enum class Answer { None, Accepted, Refused };
    // The server's answer to WILL COM-PORT-OPTION: DO accepts it, DONT refuses it.
    Answer ComPort() const { return comPort_; }
    // The value the server last replied for setting; none before its first reply or after Forget.
    std::optional<quint32> Confirmed(ComPortSetting setting) const;
    // Forgets the server's last reply for setting: before the same command is sent again.
    void Forget(ComPortSetting setting);

private:
    enum class State { Data, Command, Option, Sub, SubCommand };
    void CommandByte(quint8 byte, QByteArray &data);
    void Negotiated(quint8 verb, quint8 option);
    void SubnegotiationEnded();

    State state_ = State::Data;
    quint8 verb_ = 0;
    QByteArray sub_;  // the subnegotiation's bytes so far, undoubled; one past the bound: dropped
    QByteArray replies_;
    Answer comPort_ = Answer::None;
    std::array<std::optional<quint32>, 6> confirmed_{};  // by ComPortSetting
    std::array<bool, 256> refusedDo_{};                  // options the client said WONT to
    std::array<bool, 256> refusedWill_{};                // options the client said DONT to
};
