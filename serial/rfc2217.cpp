#include "serial/rfc2217.h"

#include <initializer_list>

using namespace Telnet;

namespace {
// Bounds what a server can make the client hold: a longer subnegotiation is dropped whole.
constexpr int kMaxSubnegotiation = 64;
// The server replies to a client's command with the command + 100.
constexpr quint8 kServerReply = 100;

QByteArray Bytes(std::initializer_list<quint8> bytes)
{
    QByteArray array;
    for (const quint8 byte : bytes) array += char(byte);
    return array;
}

QByteArray Command(quint8 verb, quint8 option)
{
    return Bytes({IAC, verb, option});
}
}  // namespace

QByteArray Rfc2217Client::Greeting()
{
    return Command(WILL, ComPortOption) + Command(WILL, Binary) + Command(DO, Binary) +
           Command(WILL, SuppressGoAhead) + Command(DO, SuppressGoAhead);
}

QByteArray Rfc2217Client::SetCommand(ComPortSetting setting, quint32 value)
{
    const QByteArray bytes =
        setting == ComPortSetting::BaudRate
            ? Bytes({quint8(value >> 24), quint8(value >> 16), quint8(value >> 8), quint8(value)})
            : Bytes({quint8(value)});
    return Bytes({IAC, SB, ComPortOption, quint8(setting)}) + EncodeData(bytes) + Bytes({IAC, SE});
}

QByteArray Rfc2217Client::EncodeData(const QByteArray &data)
{
    QByteArray encoded;
    encoded.reserve(data.size() + data.count(char(IAC)));
    for (const char byte : data) {
        encoded += byte;
        if (quint8(byte) == IAC) encoded += byte;
    }
    return encoded;
}

QByteArray Rfc2217Client::Decode(const QByteArray &incoming)
{
    QByteArray data;
    const auto keepInSub = [this](char byte) {
        if (sub_.size() <= kMaxSubnegotiation) sub_ += byte;
    };
    for (const char signedByte : incoming) {
        const quint8 byte = quint8(signedByte);
        switch (state_) {
            case State::Data:
                if (byte == IAC) state_ = State::Command;
                else data += signedByte;
                break;
            case State::Command:
                CommandByte(byte, data);
                break;
            case State::Option:
                Negotiated(verb_, byte);
                state_ = State::Data;
                break;
            case State::Sub:
                if (byte == IAC) state_ = State::SubCommand;
                else keepInSub(signedByte);
                break;
            case State::SubCommand:
                if (byte == IAC) {
                    keepInSub(signedByte);
                    state_ = State::Sub;
                } else if (byte == SE) {
                    SubnegotiationEnded();
                    state_ = State::Data;
                } else {
                    // A server that never ends its subnegotiation must not swallow the line: the
                    // command ends it, unheard.
                    CommandByte(byte, data);
                }
                break;
        }
    }
    return data;
}

void Rfc2217Client::CommandByte(quint8 byte, QByteArray &data)
{
    if (byte == IAC) {
        data += char(IAC);
        state_ = State::Data;
    } else if (byte == WILL || byte == WONT || byte == DO || byte == DONT) {
        verb_ = byte;
        state_ = State::Option;
    } else if (byte == SB) {
        sub_.clear();
        state_ = State::Sub;
    } else {
        state_ = State::Data;  // NOP, GA, BRK and the rest mean nothing on a serial line
    }
}

void Rfc2217Client::Negotiated(quint8 verb, quint8 option)
{
    if (option == ComPortOption) {
        // Only DO/DONT answer the client's WILL; the server's WILL/WONT speak of its notifications.
        // After the first answer, a change is agreed to once.
        if (verb == DO) {
            if (comPort_ == Answer::Refused) replies_ += Command(WILL, ComPortOption);
            comPort_ = Answer::Accepted;
        } else if (verb == DONT) {
            if (comPort_ == Answer::Accepted) replies_ += Command(WONT, ComPortOption);
            comPort_ = Answer::Refused;
        }
        return;
    }
    // BINARY and SGA were asked for both ways: the server's yes needs no reply, and its no is
    // taken as it is, since the line's bytes pass either way.
    if (option == Binary || option == SuppressGoAhead) return;
    // Any other option is refused once per request: a request repeated before the server's
    // DONT/WONT closes it is not answered again, so two parties that both refuse cannot loop.
    switch (verb) {
        case DO:
            if (!refusedDo_[option]) replies_ += Command(WONT, option);
            refusedDo_[option] = true;
            break;
        case DONT:
            refusedDo_[option] = false;
            break;
        case WILL:
            if (!refusedWill_[option]) replies_ += Command(DONT, option);
            refusedWill_[option] = true;
            break;
        case WONT:
            refusedWill_[option] = false;
            break;
    }
}

void Rfc2217Client::SubnegotiationEnded()
{
    if (sub_.size() > kMaxSubnegotiation || sub_.size() < 2) return;
    if (quint8(sub_[0]) != ComPortOption) return;
    const int command = quint8(sub_[1]) - kServerReply;
    if (command < int(ComPortSetting::BaudRate) || command > int(ComPortSetting::Control))
        return;  // the notifications and flow control: nothing the client waits for
    const QByteArray value = sub_.mid(2);
    const auto setting = ComPortSetting(command);
    if (value.size() != (setting == ComPortSetting::BaudRate ? 4 : 1)) return;
    quint32 number = 0;
    for (const char byte : value) number = (number << 8) | quint8(byte);
    confirmed_[command] = number;
}

QByteArray Rfc2217Client::TakeReplies()
{
    QByteArray replies;
    replies.swap(replies_);
    return replies;
}

std::optional<quint32> Rfc2217Client::Confirmed(ComPortSetting setting) const
{
    return confirmed_[size_t(setting)];
}

void Rfc2217Client::Forget(ComPortSetting setting)
{
    confirmed_[size_t(setting)].reset();
}
