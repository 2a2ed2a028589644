#include "device/requests.h"

#include "codec/frame.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <optional>

#include "device/registermap.h"

namespace {

// A row per request, read as a table.
// clang-format off
const QList<RequestSpec> kCatalogue = {
    // request, caption;
    //  awaited answer, register, request, fields cleared, lists that need a selection
    {RequestId::EnterSettings, "进入设置",
     Pending::WriteOnly, Reg::EnterSettings, "A 06 R 00 01", {}, {}},
    {RequestId::ReadCh1Temp, "实时温度(℃) / CH1 读取",
     Pending::ReadCh1, Reg::Ch1Temp, "A 03 R 00 01", {Field::Ch1Temp}, {}},
    {RequestId::ReadCh2Temp, "实时温度(℃) / CH2 读取",
     Pending::ReadCh2, Reg::Ch2Temp, "A 03 R 00 01", {Field::Ch2Temp}, {}},
    {RequestId::ReadTemps, "实时温度(℃) / 读取所有",
     Pending::ReadTemps, Reg::Ch1Temp, "A 03 R 00 02", {Field::Ch1Temp, Field::Ch2Temp}, {}},
    {RequestId::ReadOffset1, "偏移值设置 / CH1 读取",
     Pending::ReadOffset1, Reg::Ch1Offset, "A 03 R 00 01", {Field::Ch1Offset}, {}},
    {RequestId::ReadOffset2, "偏移值设置 / CH2 读取",
     Pending::ReadOffset2, Reg::Ch2Offset, "A 03 R 00 01", {Field::Ch2Offset}, {}},
    {RequestId::ReadOffsets, "偏移值设置 / 读取所有",
     Pending::ReadOffsets, Reg::Ch1Offset, "A 03 R 00 02", {Field::Ch1Offset, Field::Ch2Offset}, {}},
    {RequestId::WriteOffset1, "偏移值设置 / CH1 设置",
     Pending::WriteOnly, Reg::Ch1Offset, "A 06 R H(offset1) L(offset1)", {}, {}},
    {RequestId::WriteOffset2, "偏移值设置 / CH2 设置",
     Pending::WriteOnly, Reg::Ch2Offset, "A 06 R H(offset2) L(offset2)", {}, {}},
    {RequestId::WriteOffsets, "偏移值设置 / 设置所有",
     Pending::WriteOnly, Reg::Ch1Offset, "A 10 R 00 02 04 H(offset1) L(offset1) H(offset2) L(offset2)", {}, {}},
    {RequestId::ReadType1, "传感器类型设置 / 读取CH1",
     Pending::ReadType1, Reg::Ch1Type, "A 03 R 00 01", {Field::Ch1Type}, {}},
    {RequestId::ReadType2, "传感器类型设置 / 读取CH2",
     Pending::ReadType2, Reg::Ch2Type, "A 03 R 00 01", {Field::Ch2Type}, {}},
    {RequestId::ReadTypes, "传感器类型设置 / 读取所有",
     Pending::ReadTypes, Reg::Ch1Type, "A 03 R 00 02", {Field::Ch1Type, Field::Ch2Type}, {}},
    {RequestId::WriteType1, "传感器类型设置 / CH1 设置",
     Pending::WriteOnly, Reg::Ch1Type, "A 06 R 00 X(type1)", {}, {Field::Ch1Type}},
    {RequestId::WriteType2, "传感器类型设置 / CH2 设置",
     Pending::WriteOnly, Reg::Ch2Type, "A 06 R 00 X(type2)", {}, {Field::Ch2Type}},
    {RequestId::WriteTypes, "传感器类型设置 / 设置所有",
     Pending::WriteOnly, Reg::Ch1Type, "A 10 R 00 02 04 00 X(type1) 00 X(type2)", {},
     {Field::Ch1Type, Field::Ch2Type}},
    {RequestId::ReadModuleTemp, "模块温度 / 读取",
     Pending::ReadModuleTemp, Reg::ModuleTemp, "A 03 R 00 01", {}, {}},
    {RequestId::ReadStationAddress, "站地址设置 / 读取",
     Pending::ReadStationAddress, Reg::StationAddress, "A 03 R 00 01", {Field::StationAddress}, {}},
    {RequestId::WriteStationAddress, "站地址设置 / 设置",
     Pending::WriteOnly, Reg::StationAddress, "A 06 R H16(stationaddress) L16(stationaddress)", {}, {}},
    {RequestId::ReadBaudRate, "波特率 / 读取",
     Pending::ReadBaudRate, Reg::BaudRate, "A 03 R 00 01", {}, {}},
    {RequestId::WriteBaudRate, "波特率 / 设置",
     Pending::WriteOnly, Reg::BaudRate, "A 06 R 00 X(baudrate)", {}, {Field::BaudRate}},
    {RequestId::ReadStopBits, "停止位 / 读取",
     Pending::ReadStopBits, Reg::StopBits, "A 03 R 00 01", {Field::StopBits}, {}},
    {RequestId::WriteStopBits, "停止位 / 设置",
     Pending::WriteOnly, Reg::StopBits, "A 06 R 00 X(stopbits)", {}, {Field::StopBits}},
    {RequestId::ReadParity, "校验 / 读取",
     Pending::ReadParity, Reg::Parity, "A 03 R 00 01", {Field::Parity}, {}},
    {RequestId::WriteParity, "校验 / 设置",
     Pending::WriteOnly, Reg::Parity, "A 06 R 00 X(parity)", {}, {Field::Parity}},
    {RequestId::ReadId, "ID / 读取",
     Pending::ReadId, Reg::RandomId, "A 03 R 00 01", {Field::Id}, {}},
};
// clang-format on

QString HexByte(qint64 value)
{
    // Two's complement, low 8 bits: 256 gives 00, -1 gives FF.
    return QStringLiteral("%1").arg(quint8(value & 0xFF), 2, 16, QLatin1Char('0')).toUpper();
}

// A number rounded to an integer, halves to even; false when it is none or too large to be a
// value the module could hold in any register.
bool RoundedValue(const QString &text, qint64 &value)
{
    double number = 0;
    if (!ReadNumber(text, number)) return false;
    const double rounded = std::nearbyint(number);
    if (std::fabs(rounded) > double(std::numeric_limits<qint32>::max())) return false;
    value = qint64(rounded);
    return true;
}

// The whole numbers a field may send: the address byte of every request (a wider number would
// lose its high bits and reach another station), and a new station address.
struct FieldRange {
    Field field;
    qint64 lowest;
    qint64 highest;
};
constexpr FieldRange kRanges[] = {
    {Field::Station, 0, 255},
    {Field::StationAddress, MinStationAddress, MaxStationAddress},
};

// A field's whole number within its range; otherwise the refusal that names the field.
std::optional<ComposedRequest> ReadWholeField(const PanelValues &values, Field field, qint64 &value)
{
    if (!RoundedValue(values.texts.value(field), value)) return ComposedRequest{{}, field};
    for (const FieldRange &range : kRanges) {
        if (field == range.field && (value < range.lowest || value > range.highest))
            return ComposedRequest{{}, field, true};
    }
    return std::nullopt;
}

// The tenths of an offset text as a signed 16-bit value.
bool Tenths(const QString &text, qint64 &tenths)
{
    double number = 0;
    if (!ReadNumber(text, number)) return false;
    const double rounded = std::nearbyint(number * 10);
    if (rounded < -32768 || rounded > 32767) return false;
    tenths = qint64(rounded);
    return true;
}

}  // namespace

const QList<RequestSpec> &RequestCatalogue()
{
    return kCatalogue;
}

const RequestSpec &FindRequest(RequestId id)
{
    for (const RequestSpec &request : kCatalogue) {
        if (request.id == id) return request;
    }
    Q_ASSERT(false);  // every request has its row
    return kCatalogue.first();
}

QByteArray RegisterRequest(int station, quint8 function, quint16 reg, quint16 value)
{
    const char head[] = {char(station), char(function),   char(reg >> 8),
                         char(reg),     char(value >> 8), char(value)};
    return WithCRC(QByteArray(head, sizeof head));
}

bool ReadNumber(const QString &text, double &value)
{
    const QString trimmed = text.trimmed();
    // Plain decimal notation with one separator at most: the locales would also take "inf",
    // "nan", exponents and group separators ("1,000" as a thousand).
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
    if (!decimal.match(trimmed).hasMatch()) return false;
    // A comma is a decimal separator in every locale: "1,5" and "1,500" are both 1.5.
    bool ok = false;
    QString dotted = trimmed;
    value = QLocale::c().toDouble(dotted.replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    if (!ok) {
        // Digits of another script, as the user's locale writes them.
        QLocale locale;
        locale.setNumberOptions(QLocale::RejectGroupSeparator);
        value = locale.toDouble(trimmed, &ok);
    }
    return ok && std::isfinite(value);
}

ComposedRequest ComposeRequest(const RequestSpec &request, const PanelValues &values)
{
    static const QRegularExpression pair(QStringLiteral("^(X|H|L|H16|L16)\\((\\w+)\\)$"));
    QStringList bytes;
    int station = -1;
    for (const QString &token : QString::fromLatin1(request.text).split(QLatin1Char(' '))) {
        if (token == QLatin1String("R")) {
            bytes << HexByte(request.reg >> 8) << HexByte(request.reg);
            continue;
        }
        if (token == QLatin1String("A")) {
            qint64 address = 0;
            if (const auto refused = ReadWholeField(values, Field::Station, address))
                return *refused;
            bytes << HexByte(address);
            station = int(address);
            continue;
        }
        const QRegularExpressionMatch match = pair.match(token);
        if (!match.hasMatch()) {
            bytes << token;
            continue;
        }
        const QString kind = match.captured(1);
        const std::optional<Field> named = FindField(match.captured(2));
        Q_ASSERT(named);
        const Field field = *named;
        qint64 value = 0;
        if (kind == QLatin1String("X")) {
            bytes << HexByte(values.indexes.value(field, -1));
        } else if (kind == QLatin1String("H") || kind == QLatin1String("L")) {
            if (!Tenths(values.texts.value(field), value)) return {{}, field};
            bytes << HexByte(kind == QLatin1String("H") ? value >> 8 : value);
        } else {
            if (const auto refused = ReadWholeField(values, field, value)) return *refused;
            // The quotient truncates toward zero and the remainder keeps the value's sign.
            bytes << HexByte(kind == QLatin1String("H16") ? value / 256 : value % 256);
        }
    }
    ComposedRequest composed;
    composed.text = bytes.join(QLatin1Char(' '));
    composed.station = station;
    return composed;
}
