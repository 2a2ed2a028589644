/*
 * Answers request frames from registers held in memory, like a two-channel temperature module with
 * faults that can be switched on. HandleRequest checks length, CRC and station, serves a register
 * read, a single write or a block write, and returns its result through Answer or Exception.
 * CheckWrite must approve a value before Write stores it, since Write does no checks. Station
 * address, baud rate, stop bits and parity wait in pendingLine_ until the caller runs
 * ApplyPendingLineSettings; until then reads show the old values.
 */
#include "sim/simmodulecore.h"

#include <QElapsedTimer>
#include <algorithm>

#include "codec/frame.h"
#include "device/registermap.h"
#include "device/responses.h"

namespace {

// Both limits keep the byte count within its one-byte field: 125 registers take 250 bytes and 123
// take 246.
constexpr int kMaxReadCount = 125;
constexpr int kMaxWriteCount = 123;

quint16 Word(const QByteArray &frame, int at)
{
    // High byte first, so 00 FD reads as 253. The casts to quint8 matter where char is signed: FD
    // would otherwise turn negative and overwrite the high byte.
    return quint16(quint8(frame.at(at)) << 8 | quint8(frame.at(at + 1)));
}

void AppendWord(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
}

bool IsLineRegister(quint16 reg)
{
    return reg == Reg::StationAddress || reg == Reg::BaudRate || reg == Reg::StopBits ||
           reg == Reg::Parity;
}

}  // namespace

SimModuleCore::SimModuleCore()
{
    // Tenths of a degree: 25.3 and -20.0.
    ch1_.measured = 253;
    ch2_.measured = -200;
    QElapsedTimer sinceStart;
    sinceStart.start();
    // The lambda holds a copy of the started timer, so this clock counts from construction, also
    // in copies of the module.
    clock_ = [sinceStart] { return sinceStart.elapsed(); };
}

void SimModuleCore::SetNoiseSeed(quint32 seed)
{
    noiseSource_.seed(seed);
    standardNormal_.reset();  // it may hold a value drawn from the old sequence
}

// The measured value with the probe's errors, to a tenth, then the offset register on top.
quint16 SimModuleCore::Temperature(const ChannelState &ch) const
{
    // An open probe reads as the fault value itself, with no errors or offset added.
    if (ch.open) return quint16(SensorFault);
    // Drift is per minute and the clock in milliseconds: 0.5 over 120000 ms adds 1 degree, 10
    // tenths, so 253 becomes 263.
    double degrees = ch.bias + driftPerMinute_ * double(clock_()) / 60000;
    if (noiseSd_ > 0) degrees += noiseSd_ * standardNormal_(noiseSource_);
    // Clamped while still a double, so a huge bias cannot overflow the rounding.
    const double tenths = std::clamp(ch.measured + 10 * degrees, -32768.0, 32767.0);
    return quint16(qint16(qRound(tenths) + ch.offset));
}

int SimModuleCore::Rate() const
{
    return ModuleBaudRate(baudIndex_);
}

bool SimModuleCore::SetRate(int rate)
{
    const int index = ModuleBaudIndex(rate);
    if (index < 0) return false;
    baudIndex_ = index;
    return true;
}

std::optional<quint16> SimModuleCore::ReadRegister(quint16 reg) const
{
    switch (reg) {
        case 0x0000:
            return ModelCode;
        case Reg::StationAddress:
            return quint16(address_);
        case Reg::BaudRate:
            return quint16(baudIndex_);
        case Reg::ModuleTemp:
            return quint16(moduleTemp_);
        case Reg::StopBits:
            return quint16(stopIndex_);
        case Reg::Parity:
            return quint16(parityIndex_);
        case 0x0002:  // reserved words inside the configuration block read as 0
        case 0x0004:
        case 0x0006:
        case 0x0007:
            return 0;
        case Reg::RandomId:
            return id_;
        case Reg::Ch1Temp:
            return Temperature(ch1_);
        case Reg::Ch2Temp:
            return Temperature(ch2_);
        case Reg::EnterSettings:
            return quint16(settingsMode_ ? 1 : 0);
        case Reg::Ch1Offset:
            return quint16(ch1_.offset);
        case Reg::Ch2Offset:
            return quint16(ch2_.offset);
        case Reg::Ch1Type:
            return ch1_.type;
        case Reg::Ch2Type:
            return ch2_.type;
        default:
            return std::nullopt;
    }
}

quint8 SimModuleCore::CheckWrite(quint16 reg, quint16 value) const
{
    const auto within = [value](int low, int high) {
        return int(value) >= low && int(value) <= high ? 0 : Exc::IllegalValue;
    };
    switch (reg) {
        case Reg::StationAddress:
            return within(1, 247);
        case Reg::BaudRate:  // the module has no 43000
            return value == 8 ? Exc::IllegalValue : within(0, ModuleBaudRateCount - 1);
        case Reg::StopBits:
        case Reg::Parity:
            return within(0, 2);
        case Reg::EnterSettings:
            // Only 1 passes, so a request can enter settings mode but not leave it.
            return within(1, 1);
        case Reg::Ch1Offset:
        case Reg::Ch2Offset: {
            // Read as signed: FFF6 is -10, an offset of -1.0 degree.
            const qint16 tenths = qint16(value);
            return tenths >= MinOffsetTenths && tenths <= MaxOffsetTenths ? 0 : Exc::IllegalValue;
        }
        case Reg::Ch1Type:
        case Reg::Ch2Type:
            return within(0, 1);
        default:  // read-only or absent
            return Exc::IllegalAddress;
    }
}

void SimModuleCore::Write(quint16 reg, quint16 value)
{
    if (IsLineRegister(reg)) {
        pendingLine_[reg] = value;
        return;
    }
    switch (reg) {
        case Reg::EnterSettings:
            settingsMode_ = true;
            break;
        case Reg::Ch1Offset:
            ch1_.offset = qint16(value);
            break;
        case Reg::Ch2Offset:
            ch2_.offset = qint16(value);
            break;
        case Reg::Ch1Type:
            ch1_.type = value;
            break;
        case Reg::Ch2Type:
            ch2_.type = value;
            break;
        default:
            break;
    }
}

void SimModuleCore::ApplyPendingLineSettings()
{
    for (const auto &[reg, value] : pendingLine_) {
        if (reg == Reg::StationAddress) address_ = value;
        else if (reg == Reg::BaudRate) baudIndex_ = value;
        else if (reg == Reg::StopBits) stopIndex_ = value;
        else if (reg == Reg::Parity) parityIndex_ = value;
    }
    // Without this, the next call would apply the old values again, over a rate set through
    // SetRate since.
    pendingLine_.clear();
}

QByteArray SimModuleCore::Answer(QByteArray body) const
{
    // With answerAs at 0 the module gives its own address, even to a request sent to address 0. A
    // false address goes in before the CRC is computed, so the frame still checks out.
    body.prepend(char(faults.answerAs != 0 ? faults.answerAs : address_));
    QByteArray frame = WithCRC(body);
    // Flipping bits after the CRC is computed makes sure it no longer matches.
    if (faults.damageCrc) frame.back() = char(frame.back() ^ 0x5A);
    return frame;
}

QByteArray SimModuleCore::Exception(quint8 function, quint8 code) const
{
    QByteArray body;
    body.append(char(function | Fn::ExceptionFlag));
    body.append(char(code));
    return Answer(body);
}

QByteArray SimModuleCore::HandleRequest(const QByteArray &frame)
{
    // The shortest frame is station, function and two CRC bytes. A frame that fails here gets
    // silence, not an exception.
    if (faults.noAnswer || frame.size() < 4 || !CheckCRC(frame, int(frame.size()))) return {};
    const int station = quint8(frame.at(0));
    if (station != 0 && station != address_) return {};
    const quint8 function = quint8(frame.at(1));
    // Comes before any register is touched, so a forced exception never stores a write.
    if (faults.exception != 0) return Exception(function, faults.exception);

    QByteArray body;
    body.append(char(function));
    switch (function) {
        case Fn::ReadRegisters: {
            if (frame.size() != ReadRequestBytes) return Exception(function, Exc::IllegalValue);
            const quint16 start = Word(frame, 2);
            const quint16 count = Word(frame, 4);
            if (count < 1 || count > kMaxReadCount) return Exception(function, Exc::IllegalValue);
            body.append(char(count * 2));
            for (int i = 0; i < count; ++i) {
                const auto value = ReadRegister(quint16(start + i));
                // One absent register fails the whole read; the values gathered so far are
                // dropped.
                if (!value) return Exception(function, Exc::IllegalAddress);
                AppendWord(body, *value);
            }
            return Answer(body);
        }
        case Fn::WriteRegister: {
            if (frame.size() != WriteEchoBytes) return Exception(function, Exc::IllegalValue);
            const quint16 reg = Word(frame, 2);
            const quint16 value = Word(frame, 4);
            if (const quint8 code = CheckWrite(reg, value)) return Exception(function, code);
            // With forgetWrites the master gets a normal echo though nothing was stored.
            if (!faults.forgetWrites) Write(reg, value);
            return Answer(body + frame.mid(2, 4));
        }
        case Fn::WriteRegisters: {
            // Station, function, start, count, byte count and CRC take 9 bytes, so reading the
            // byte count at 6 stays in range. Two registers make byteCount 4 and a frame of 13.
            if (frame.size() < 9) return Exception(function, Exc::IllegalValue);
            const quint16 start = Word(frame, 2);
            const quint16 count = Word(frame, 4);
            const int byteCount = quint8(frame.at(6));
            if (count < 1 || count > kMaxWriteCount || byteCount != count * 2 ||
                frame.size() != 9 + byteCount)
                return Exception(function, Exc::IllegalValue);
            // All or nothing: every value is checked before any is written.
            for (int i = 0; i < count; ++i) {
                const quint8 code = CheckWrite(quint16(start + i), Word(frame, 7 + 2 * i));
                if (code) return Exception(function, code);
            }
            for (int i = 0; i < count; ++i) Write(quint16(start + i), Word(frame, 7 + 2 * i));
            // The reply repeats start and count, not the values.
            return Answer(body + frame.mid(2, 4));
        }
        default:
            return Exception(function, Exc::IllegalFunction);
    }
}
