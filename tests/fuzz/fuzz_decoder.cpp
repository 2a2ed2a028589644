// The answer decoder over arbitrary frames for every awaited answer. The first byte picks the
// PendingRequest code, the second says whether to end the frame with its right CRC, so that
// the fuzzer reaches the decoding and not only the CRC check. The request is the code's own,
// sent to the station the answer comes from.

#include <QList>
#include <cstdint>
#include <cstdlib>

#include "codec/frame.h"
#include "device/requests.h"
#include "device/responses.h"

namespace {

// Every code, and two that no request has.
constexpr int kCodes[] = {
    Pending::Search,
    Pending::WriteOnly,
    Pending::ReadCh1,
    Pending::ReadCh2,
    Pending::ReadTemps,
    Pending::ReadModuleTemp,
    Pending::ReadStationAddress,
    Pending::ReadBaudRate,
    Pending::ReadId,
    Pending::ReadType1,
    Pending::ReadType2,
    Pending::ReadTypes,
    Pending::ReadOffset1,
    Pending::ReadOffset2,
    Pending::ReadOffsets,
    Pending::ReadStopBits,
    Pending::ReadParity,
    7,
    99,
};

int Entries(Field list)
{
    if (list == Field::BaudRate) return 12;
    if (list == Field::StopBits || list == Field::Parity) return 3;
    return 2;  // the sensor types
}

// The frame the window sends for the code to the station, or none for a code without a read.
QByteArray ReadRequest(int pending, quint8 station)
{
    for (const RequestSpec &request : RequestCatalogue()) {
        if (request.pendingCode != pending || pending == Pending::WriteOnly) continue;
        PanelValues values;
        values.texts.insert(Field::Station, QString::number(station));
        return MakeFrame(ComposeRequest(request, values).text);
    }
    return {};
}

bool IsNumberText(const QString &text)
{
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) return 0;
    const int pending = kCodes[data[0] % (sizeof kCodes / sizeof kCodes[0])];
    QByteArray frame(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    if (data[1] & 1) {
        quint8 crcL = 0;
        quint8 crcH = 0;
        GetCRC(frame, int(frame.size()), crcL, crcH);
        frame.append(char(crcL));
        frame.append(char(crcH));
    }

    const QByteArray request =
        frame.isEmpty() ? QByteArray() : ReadRequest(pending, quint8(frame[0]));
    const DecodedResponse decoded = DecodeResponse(pending, request, frame);
    // Fields come only from an answer of the length the request asks for.
    if (!decoded.updates.isEmpty() && frame.size() != 5 + 2 * quint8(request.at(5))) abort();
    if (decoded.valid != (frame.size() >= 2 && CheckCRC(frame, int(frame.size())))) abort();
    if ((!decoded.valid || decoded.exception) && !decoded.updates.isEmpty()) abort();
    static const QList<Field> texts = {Field::Ch1Temp,        Field::Ch2Temp, Field::ModuleTemp,
                                       Field::StationAddress, Field::Id,      Field::Ch1Offset,
                                       Field::Ch2Offset};
    static const QList<Field> lists = {Field::BaudRate, Field::StopBits, Field::Parity,
                                       Field::Ch1Type, Field::Ch2Type};
    for (const FieldUpdate &u : decoded.updates) {
        if (lists.contains(u.field)) {
            if (u.index < 0 || u.index >= Entries(u.field) || !u.text.isEmpty() || u.sensorFault)
                abort();
        } else if (texts.contains(u.field)) {
            if (u.index >= 0 || (u.sensorFault ? !u.text.isEmpty() : !IsNumberText(u.text)))
                abort();
        } else {
            abort();
        }
    }
    return 0;
}
