#include "device/responses.h"

#include <QLocale>

#include "codec/frame.h"
#include "device/registermap.h"
#include "device/requests.h"

namespace {

enum class Rule {
    Temperature,  // tenths of a degree, or SensorFault
    Tenths,       // tenths, no fault marker
    Unsigned,     // the unsigned value in decimal
    WordIndex,    // a list selection from the unsigned value of two bytes
    ByteIndex,    // a list selection from one byte
};

struct FieldRule {
    Pending::Code pendingRequest;
    const char *field;
    Rule rule;
    int at;       // first byte of the field in the frame
    int entries;  // of the target list for the index rules, 0 for the text rules
};

constexpr FieldRule kRules[] = {
    {Pending::ReadCh1, "CH1", Rule::Temperature, 3, 0},
    {Pending::ReadCh2, "CH2", Rule::Temperature, 3, 0},
    {Pending::ReadTemps, "CH1", Rule::Temperature, 3, 0},
    {Pending::ReadTemps, "CH2", Rule::Temperature, 5, 0},
    {Pending::ReadModuleTemp, "NtcTemp", Rule::Temperature, 3, 0},
    {Pending::ReadStationAddress, "fhGPRSaddr", Rule::Unsigned, 3, 0},
    {Pending::ReadBaudRate, "bt", Rule::ByteIndex, 4, ModuleBaudRateCount},
    {Pending::ReadId, "random_ID", Rule::Unsigned, 3, 0},
    {Pending::ReadType1, "Array_type_CH1", Rule::WordIndex, 3, SensorTypeCount},
    {Pending::ReadType2, "Array_type_CH2", Rule::WordIndex, 3, SensorTypeCount},
    {Pending::ReadTypes, "Array_type_CH1", Rule::ByteIndex, 4, SensorTypeCount},
    {Pending::ReadTypes, "Array_type_CH2", Rule::ByteIndex, 6, SensorTypeCount},
    {Pending::ReadOffset1, "just1", Rule::Tenths, 3, 0},
    {Pending::ReadOffset2, "just2", Rule::Tenths, 3, 0},
    {Pending::ReadOffsets, "just1", Rule::Tenths, 3, 0},
    {Pending::ReadOffsets, "just2", Rule::Tenths, 5, 0},
    {Pending::ReadStopBits, "usart_stop", Rule::ByteIndex, 4, StopBitsCount},
    {Pending::ReadParity, "usart_PS", Rule::ByteIndex, 4, ParityCount},
};

quint8 At(const QByteArray &frame, int i)
{
    return quint8(frame.at(i));
}

quint16 WordAt(const QByteArray &frame, int i)
{
    return quint16(At(frame, i) * 256 + At(frame, i + 1));
}

// A read request: address, function, first register, count, CRC; its answer: address,
// function, byte count, two bytes per register, CRC.
constexpr int kReadRequestBytes = 8;

}  // namespace

int ReadAnswerBytes(const QByteArray &request)
{
    if (request.size() != kReadRequestBytes || At(request, 1) != Fn::ReadRegisters) return 0;
    return ReadAnswerOverheadBytes + 2 * WordAt(request, 4);
}

bool FitsReadRequest(const QByteArray &request, const QByteArray &answer)
{
    const int length = ReadAnswerBytes(request);
    if (length == 0 || answer.size() != length) return false;
    const bool fromAsked = At(request, 0) == 0 || At(answer, 0) == At(request, 0);
    return fromAsked && At(answer, 1) == Fn::ReadRegisters &&
           At(answer, 2) == length - ReadAnswerOverheadBytes;
}

namespace {

// A request or answer of the writes' common shape: address, function, register, value or
// count, CRC.
constexpr int kWriteHeadBytes = 6;
static_assert(WriteEchoBytes == kWriteHeadBytes + 2);

}  // namespace

float byte_to_Integer(quint8 high, quint8 low)
{
    int value = high * 256 + low;
    if (high >= 0x80) value -= 65536;
    return float(value);
}

QString TenthsText(float v)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(double(v / 10.0f), 'g', 7);
}

DecodedResponse DecodeResponse(int pendingRequest, const QByteArray &request,
                               const QByteArray &frame)
{
    DecodedResponse decoded;
    const int size = int(frame.size());
    if (size < 2 || !CheckCRC(frame, size)) return decoded;
    decoded.valid = true;
    const quint8 function = At(frame, 1);
    if (function & Fn::ExceptionFlag) {
        decoded.exception = true;
        if (size >= 5) decoded.exceptionCode = At(frame, 2);
        return decoded;
    }

    if (!FitsReadRequest(request, frame)) return decoded;

    const int dataEnd = size - 2;  // never the CRC
    for (const FieldRule &r : kRules) {
        if (r.pendingRequest != pendingRequest) continue;
        const int last = r.rule == Rule::ByteIndex ? r.at : r.at + 1;
        if (last >= dataEnd) continue;  // each field stands alone
        FieldUpdate update{QString::fromLatin1(r.field), {}, -1};
        const float value = byte_to_Integer(At(frame, r.at), At(frame, r.at + 1));
        const int unsignedValue = WordAt(frame, r.at);
        switch (r.rule) {
            case Rule::Temperature:
                if (value == SensorFault) update.sensorFault = true;
                else update.text = TenthsText(value);
                break;
            case Rule::Tenths:
                update.text = TenthsText(value);
                break;
            case Rule::Unsigned:
                update.text = QString::number(unsignedValue);
                break;
            case Rule::WordIndex:
                update.index = unsignedValue;
                break;
            case Rule::ByteIndex:
                update.index = At(frame, r.at);
                break;
        }
        if (r.entries > 0 && update.index >= r.entries) continue;  // the list has no such entry
        decoded.updates.append(update);
    }
    return decoded;
}

bool IsWriteEcho(const QByteArray &request, const QByteArray &answer)
{
    if (request.size() < WriteEchoBytes || answer.size() != WriteEchoBytes) return false;
    if (!CheckCRC(request, int(request.size())) || !CheckCRC(answer, int(answer.size())))
        return false;
    const quint8 function = At(request, 1);
    if (function != Fn::WriteRegister && function != Fn::WriteRegisters) return false;
    if (function == Fn::WriteRegister && request.size() != WriteEchoBytes) return false;
    const bool fromAddressed = At(request, 0) == 0 || At(answer, 0) == At(request, 0);
    return fromAddressed &&
           answer.mid(1, kWriteHeadBytes - 1) == request.mid(1, kWriteHeadBytes - 1);
}

bool IsExceptionAnswer(const QByteArray &request, const QByteArray &answer)
{
    if (request.size() < 2 || answer.size() != ExceptionAnswerBytes) return false;
    const bool fromAddressed = At(request, 0) == 0 || At(answer, 0) == At(request, 0);
    return fromAddressed && At(answer, 1) == (At(request, 1) | Fn::ExceptionFlag) &&
           CheckCRC(answer, int(answer.size()));
}

bool AnswersRequest(const QByteArray &request, const QByteArray &answer)
{
    if (!CheckCRC(answer, int(answer.size()))) return false;
    return FitsReadRequest(request, answer) || IsWriteEcho(request, answer) ||
           IsExceptionAnswer(request, answer);
}

quint16 ReadAnswerRegister(const QByteArray &answer, int index)
{
    return WordAt(answer, 3 + 2 * index);
}

std::optional<RegisterWrite> SingleRegisterWrite(const QByteArray &request)
{
    if (request.size() != WriteEchoBytes || At(request, 1) != Fn::WriteRegister) return {};
    return RegisterWrite{WordAt(request, 2), WordAt(request, 4)};
}
