#pragma once
// The request each button of the main window sends. A request is composed from plain values,
// the texts and list indexes of the fields (device/fields.h), so that the catalogue is tested
// without a window.

#include <QList>
#include <QMap>
#include <QString>

#include "device/responses.h"

// The codes of PendingRequest: which answer the window waits for, and so which fields an answer
// fills. The numbers are the window's own and kept as they are.
namespace Pending {
enum Code : int {
    Search = -1,    // a search runs or has run: received data is not taken
    WriteOnly = 0,  // a write or "进入设置": the answer is only logged
    ReadCh1 = 2,
    ReadCh2 = 3,
    ReadTemps = 6,  // CH1 and CH2
    ReadModuleTemp = 8,
    ReadStationAddress = 9,
    ReadBaudRate = 10,
    ReadId = 11,
    ReadType1 = 20,
    ReadType2 = 21,
    ReadTypes = 28,  // both channels
    ReadOffset1 = 31,
    ReadOffset2 = 32,
    ReadOffsets = 35,  // both channels
    ReadStopBits = 50,
    ReadParity = 51,
};
}  // namespace Pending

// The longest answer a request of the catalogue gets: a read of two registers.
constexpr int LongestAnswerBytes = ReadAnswerOverheadBytes + 2 * 2;

struct PanelValues {
    QMap<Field, QString> texts;  // station, offset1, offset2, stationaddress
    QMap<Field, int> indexes;    // baudrate, stopbits, parity, type1, type2
};

// The requests of the catalogue, each a button of the main window.
enum class RequestId {
    EnterSettings,
    ReadCh1Temp,
    ReadCh2Temp,
    ReadTemps,
    ReadOffset1,
    ReadOffset2,
    ReadOffsets,
    WriteOffset1,
    WriteOffset2,
    WriteOffsets,
    ReadType1,
    ReadType2,
    ReadTypes,
    WriteType1,
    WriteType2,
    WriteTypes,
    ReadModuleTemp,
    ReadStationAddress,
    WriteStationAddress,
    ReadBaudRate,
    WriteBaudRate,
    ReadStopBits,
    WriteStopBits,
    ReadParity,
    WriteParity,
    ReadId,
};

struct RequestSpec {
    RequestId id;
    // The panel and the button as a technician knows them, the row too where a panel has two:
    // "传感器类型设置 / 读取CH1", "实时温度(℃) / CH1 读取".
    const char *caption;
    Pending::Code pendingCode;
    quint16 reg;  // the register the request reads or writes, the first of several
    // The request without its CRC, as blank-separated pairs: a hex pair is sent as it stands,
    // and these stand for a pair composed from the fields (box and list by their FieldName):
    //   A         the station address: Field::Station rounded (halves to even), 0-255;
    //   R         the register: its two bytes, high first;
    //   X(list)   the list's selected index as one byte (no selection would be FF: the lists
    //             whose index is sent are required to have one);
    //   H(box)    the high byte of the box's number in tenths (-0.5 gives FF FB), signed 16-bit;
    //   L(box)    the low byte of the same;
    //   H16(box)  the high byte of the box's whole number (rounded, halves to even); in range of
    //             the field, a new station address 1-247;
    //   L16(box)  the low byte of the same.
    const char *text;
    QList<Field> cleared;             // fields blanked before the request goes out
    QList<Field> requiredSelections;  // lists that must have a selection
};

// Every request button, as the window offers them.
const QList<RequestSpec> &RequestCatalogue();
const RequestSpec &FindRequest(RequestId id);

struct ComposedRequest {
    QString text;                   // the request without its CRC
    std::optional<Field> badField;  // set instead when a field's text cannot be sent: no request
    bool outOfRange = false;        // the bad field holds a number, but one it cannot send
    int station = -1;               // the address it goes to, once composed
};

// Composes the row's request from the values. A field whose text is empty or not a number,
// an offset whose tenths leave the signed 16-bit range, an address outside 0-255 or a new
// station address outside MinStationAddress-MaxStationAddress is named in badField.
ComposedRequest ComposeRequest(const RequestSpec &request, const PanelValues &values);

// The frame (CRC included) of a request to station outside the catalogue: function 03 reads
// value registers from reg, function 06 writes value into reg.
QByteArray RegisterRequest(int station, quint8 function, quint16 reg, quint16 value);

// A field's text read as a number: plain decimal notation with one separator at most, a comma
// read as a decimal one in every locale ("1,5" is 1.5), finite; nothing else.
bool ReadNumber(const QString &text, double &value);
