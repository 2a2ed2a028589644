/*
 * Judges a received frame against the request that went out and turns a fitting read answer into
 * texts and list selections for fields. DecodeResponse checks the CRC, has JudgeFrame sort the
 * frame, then walks kRules for the pending request and formats each value by its register's kind.
 * The functions keep no state between calls, so the request has to be passed in again with each
 * frame. The byte helpers test no bounds; their callers settle the frame's length first.
 */
#include "device/responses.h"

#include <QCoreApplication>
#include <QLocale>

#include "codec/frame.h"
#include "device/registermap.h"
#include "device/requests.h"

namespace {

constexpr ExceptionMeaningText kExceptionMeanings[] = {
    {Exc::IllegalFunction, QT_TRANSLATE_NOOP("Responses", "非法功能"), "illegal function"},
    {Exc::IllegalAddress, QT_TRANSLATE_NOOP("Responses", "非法数据地址"), "illegal data address"},
    {Exc::IllegalValue, QT_TRANSLATE_NOOP("Responses", "非法数据值"), "illegal data value"},
    {Exc::DeviceFailure, QT_TRANSLATE_NOOP("Responses", "设备故障"), "device failure"},
};

// How a field takes its register's value: by the register's kind, and a list's selection from
// the whole word or from its low byte alone, as each read has always done.
enum class ListRead { Word, LowByte };

// Ties a pending request to one field and the register that fills it. listRead counts only for
// registers of kind List.
struct FieldRule {
    Pending::Code pendingRequest;
    Field field;
    quint16 reg;
    ListRead listRead = ListRead::Word;
};

// A request that fills several fields has a row for each. The same register may be read in two
// ways: a Ch1Type word of 0x0102 gives index 258 for ReadType1 but 2 for ReadTypes, before the
// check against the list's length.
constexpr FieldRule kRules[] = {
    {Pending::ReadCh1, Field::Ch1Temp, Reg::Ch1Temp},
    {Pending::ReadCh2, Field::Ch2Temp, Reg::Ch2Temp},
    {Pending::ReadTemps, Field::Ch1Temp, Reg::Ch1Temp},
    {Pending::ReadTemps, Field::Ch2Temp, Reg::Ch2Temp},
    {Pending::ReadModuleTemp, Field::ModuleTemp, Reg::ModuleTemp},
    {Pending::ReadStationAddress, Field::StationAddress, Reg::StationAddress},
    {Pending::ReadBaudRate, Field::BaudRate, Reg::BaudRate, ListRead::LowByte},
    {Pending::ReadId, Field::Id, Reg::RandomId},
    {Pending::ReadType1, Field::Ch1Type, Reg::Ch1Type},
    {Pending::ReadType2, Field::Ch2Type, Reg::Ch2Type},
    {Pending::ReadTypes, Field::Ch1Type, Reg::Ch1Type, ListRead::LowByte},
    {Pending::ReadTypes, Field::Ch2Type, Reg::Ch2Type, ListRead::LowByte},
    {Pending::ReadOffset1, Field::Ch1Offset, Reg::Ch1Offset},
    {Pending::ReadOffset2, Field::Ch2Offset, Reg::Ch2Offset},
    {Pending::ReadOffsets, Field::Ch1Offset, Reg::Ch1Offset},
    {Pending::ReadOffsets, Field::Ch2Offset, Reg::Ch2Offset},
    {Pending::ReadStopBits, Field::StopBits, Reg::StopBits, ListRead::LowByte},
    {Pending::ReadParity, Field::Parity, Reg::Parity, ListRead::LowByte},
};

quint8 At(const QByteArray &frame, int i)
{
    // The cast keeps a byte of 0x80 or more from turning negative where char is signed.
    return quint8(frame.at(i));
}

quint16 WordAt(const QByteArray &frame, int i)
{
    // High byte first: 0x01 0x2C gives 1 * 256 + 44 = 300.
    return quint16(At(frame, i) * 256 + At(frame, i + 1));
}

// A read answer's first register value: after address, function and byte count.
constexpr int kReadDataAt = 3;

}  // namespace

int ReadAnswerBytes(const QByteArray &request)
{
    if (request.size() != ReadRequestBytes || At(request, 1) != Fn::ReadRegisters) return 0;
    // Bytes 4 and 5 hold the register count: 2 registers give 5 + 2 * 2 = 9 bytes.
    return ReadAnswerOverheadBytes + 2 * WordAt(request, 4);
}

namespace {

// From the station asked, or from any station for address 0, which every module answers.
bool FromAsked(const QByteArray &request, const QByteArray &answer)
{
    return At(request, 0) == 0 || At(answer, 0) == At(request, 0);
}

// Its length, function and byte count fit the read request (function 03).
bool FitsReadRequest(const QByteArray &request, const QByteArray &answer)
{
    const int length = ReadAnswerBytes(request);
    // A length of 0 means the request is no read, so nothing fits it. Comparing the sizes first
    // keeps At(answer, 2) inside the frame, as any other length is at least 5. A count above 127
    // never fits, because its byte count exceeds what one byte holds.
    return length != 0 && answer.size() == length && At(answer, 1) == Fn::ReadRegisters &&
           At(answer, 2) == length - ReadAnswerOverheadBytes;
}

// A request or answer of the writes' common shape: address, function, register, value or
// count, CRC.
constexpr int kWriteHeadBytes = WriteEchoBytes - 2;

// The echo of the write request (06 or 10): its function, its register and its value (06) or
// first register and count (10).
bool EchoesWrite(const QByteArray &request, const QByteArray &answer)
{
    const quint8 function = At(request, 1);
    const bool write = (function == Fn::WriteRegister && request.size() == WriteEchoBytes) ||
                       (function == Fn::WriteRegisters && request.size() > WriteEchoBytes);
    // Compares bytes 1 to 5 only. The address is left to FromAsked: after a request to station 0
    // it may differ, and the CRC with it.
    return write && answer.size() == WriteEchoBytes &&
           answer.mid(1, kWriteHeadBytes - 1) == request.mid(1, kWriteHeadBytes - 1);
}

}  // namespace

FrameFit JudgeFrame(const QByteArray &request, const QByteArray &frame)
{
    // An empty request makes every frame a misfit. The size tests also come first because the
    // checks below read bytes 0 and 1 of both.
    if (request.size() < 2 || frame.size() < 2 || !FromAsked(request, frame))
        return FrameFit::Misfit;
    if (frame.size() == ExceptionAnswerBytes &&
        At(frame, 1) == (At(request, 1) | Fn::ExceptionFlag))
        return FrameFit::Exception;
    return FitsReadRequest(request, frame) || EchoesWrite(request, frame) ? FrameFit::Answer
                                                                          : FrameFit::Misfit;
}

float byte_to_Integer(quint8 high, quint8 low)
{
    // Two's complement: 0xFF 0xFB is 65531, less 65536 gives -5. A float holds every 16-bit value
    // exactly, so DecodeResponse can cast the result back to qint16 without loss.
    int value = high * 256 + low;
    if (high >= 0x80) value -= 65536;
    return float(value);
}

const ExceptionMeaningText *FindExceptionMeaning(quint8 code)
{
    for (const ExceptionMeaningText &meaning : kExceptionMeanings) {
        if (meaning.code == code) return &meaning;
    }
    return nullptr;
}

QString ShownExceptionMeaning(const ExceptionMeaningText &meaning)
{
    // The table's texts are only marked for translation, under this same context; with another one
    // the lookup would miss them.
    return QCoreApplication::translate("Responses", meaning.shown);
}

QString DegreesText(double degrees)
{
    return QString::number(degrees, 'f', 1);
}

QString FixedText(double value, int decimals)
{
    const QString text = QString::number(value, 'f', decimals);
    // Tests the rounded text, not the value: -0.004 with 2 decimals rounds to zero, so it is
    // written again from 0.0 and loses its sign.
    return text.toDouble() == 0 ? QString::number(0.0, 'f', decimals) : text;
}

QString TemperatureText(qint16 tenths, TenthsStyle style, const QString &faultText)
{
    if (IsSensorFault(tenths)) return faultText;
    return style == TenthsStyle::Locale ? TenthsText(tenths) : DegreesText(tenths / 10.0);
}

QString TenthsText(float v)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Seven digits hide the float's rounding error: 253 / 10.0f is about 25.2999992 and still
    // shows as 25.3.
    return locale.toString(double(v / 10.0f), 'g', 7);
}

DecodedResponse DecodeResponse(int pendingRequest, const QByteArray &request,
                               const QByteArray &frame)
{
    DecodedResponse decoded;
    const int size = int(frame.size());
    if (size < 2 || !CheckCRC(frame, size)) return decoded;
    decoded.valid = true;
    decoded.fit = JudgeFrame(request, frame);
    const quint8 function = At(frame, 1);
    // Goes by the flag alone, so an exception from another station is marked as one too, while its
    // fit stays Misfit.
    if (function & Fn::ExceptionFlag) {
        decoded.exception = true;
        // In a four-byte frame, byte 2 would already be part of the CRC.
        if (size >= ExceptionAnswerBytes) decoded.exceptionCode = At(frame, 2);
        return decoded;
    }

    // A write's echo is an Answer too, but it holds no registers to fill fields from.
    if (decoded.fit != FrameFit::Answer || At(frame, 1) != Fn::ReadRegisters) return decoded;

    const int dataEnd = size - 2;  // never the CRC
    const int firstReg = WordAt(request, 2);
    for (const FieldRule &r : kRules) {
        if (r.pendingRequest != pendingRequest || r.reg < firstReg) continue;
        const ModuleRegister &reg = RegisterAt(r.reg);
        // For a request that starts at register 2, register 3 begins at byte 3 + 2 * 1 = 5. Rows
        // below firstReg were skipped above, so the offset is never negative.
        const int at = kReadDataAt + 2 * (r.reg - firstReg);
        if (at + 1 >= dataEnd) continue;  // each field stands alone
        FieldUpdate update{r.field, {}, -1};
        const qint16 value = qint16(byte_to_Integer(At(frame, at), At(frame, at + 1)));
        switch (reg.kind) {
            case RegisterKind::Temperature:
                update.sensorFault = IsSensorFault(value);
                update.text = TemperatureText(value, TenthsStyle::Locale, QString());
                break;
            case RegisterKind::Tenths:
                update.text = TenthsText(value);
                break;
            case RegisterKind::Whole:
                update.text = QString::number(WordAt(frame, at));
                break;
            case RegisterKind::List:
                update.index =
                    r.listRead == ListRead::LowByte ? At(frame, at + 1) : WordAt(frame, at);
                // This continue belongs to the loop, not the switch: the update is never appended
                // and the field keeps what it shows.
                if (update.index >= reg.entries.size()) continue;  // the list has no such entry
                break;
        }
        decoded.updates.append(update);
    }
    return decoded;
}

quint16 ReadAnswerRegister(const QByteArray &answer, int index)
{
    return WordAt(answer, kReadDataAt + 2 * index);
}

std::optional<RegisterWrite> SingleRegisterWrite(const QByteArray &request)
{
    if (request.size() != WriteEchoBytes || At(request, 1) != Fn::WriteRegister) return {};
    return RegisterWrite{WordAt(request, 2), WordAt(request, 4)};
}
