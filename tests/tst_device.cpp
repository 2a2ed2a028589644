// Requests composed from field values, and answers turned into field updates: no window.

#include "codec/frame.h"
#include "device/records.h"
#include "device/registermap.h"
#include "device/requests.h"
#include "device/responses.h"
#include "tests/support/testenv.h"

namespace {

// "name=value" for a text, "name=#n" for a list index, by FieldName.
PanelValues Values(const QStringList &settings)
{
    // Every field the composer may read gets a value first, so a row names just what it changes.
    // Station 1 explains the leading 01 in most expected requests.
    PanelValues values;
    values.texts = {{Field::Station, "1"},
                    {Field::Ch1Offset, "0"},
                    {Field::Ch2Offset, "0"},
                    {Field::StationAddress, "1"}};
    // -1 is a list with nothing selected. WriteType1 without a setting therefore composes 00 FF,
    // the case "type without selection" below.
    for (Field list :
         {Field::BaudRate, Field::StopBits, Field::Parity, Field::Ch1Type, Field::Ch2Type})
        values.indexes.insert(list, -1);
    // Settings are applied in order over the defaults, so a field given twice keeps its last
    // value.
    for (const QString &setting : settings) {
        // The name ends at the first '='; the value is everything after it. "station=" thus sets
        // an empty text, which is how the rows for empty fields are written.
        const std::optional<Field> field = FindField(setting.section('=', 0, 0));
        const QString value = setting.section('=', 1);
        // A misspelt field name aborts the run. Skipped silently, it would leave the default in
        // place and the row would check something else.
        if (!field) qFatal("no field %s", qPrintable(setting));
        // '#' decides which map is filled: "type1=#1" stores index 1, "offset1=1" stores the text
        // "1". toInt() gives 0 for a malformed index, so a typing slip after '#' selects the first
        // entry.
        if (value.startsWith('#')) values.indexes[*field] = value.mid(1).toInt();
        else values.texts[*field] = value;
    }
    return values;
}

// The frame the window sends for a code: its catalogue row at address 1, a write for 0.
QByteArray RequestFor(Pending::Code pending)
{
    // A fixed write of -0.5 to register 01F4. The row "write answer only logged" answers with the
    // same bytes, as a module echoes a 06 request.
    if (pending == Pending::WriteOnly) return MakeFrame("01 06 01 F4 FF FB");
    // The first row with the code wins, composed with the defaults of Values(), hence station 1.
    // Answers in decode_data() start with 01 to match.
    for (const RequestSpec &request : RequestCatalogue()) {
        if (request.pendingCode == pending)
            return MakeFrame(ComposeRequest(request, Values({})).text);
    }
    // A code without a row gives an empty request, the same input as "-" in the asked column.
    return {};
}

// Flattens decoded updates to the notation of the data rows. The order is kept, so a row with two
// updates also checks which comes first.
QStringList Updates(const DecodedResponse &decoded)
{
    QStringList updates;
    for (const FieldUpdate &u : decoded.updates) {
        const QString field = FieldName(u.field);
        // The index is tested first: a list update reads "type1=#1" whatever its text holds. A
        // sensor fault comes before the text, so a fault cannot pass as a number.
        updates << (u.index >= 0    ? field + "=#" + QString::number(u.index)
                    : u.sensorFault ? field + "=sensor fault"
                                    : field + "=" + u.text);
    }
    return updates;
}

}  // namespace

// Registers the types with Qt's meta-type system, through which addColumn() and QFETCH store and
// fetch the cells of a data table.
Q_DECLARE_METATYPE(FrameFit)
Q_DECLARE_METATYPE(RequestId)

class TestDevice : public QObject
{
    Q_OBJECT
private slots:
    void catalogueIsComplete();
    // Qt Test runs the slots in the order declared here. A slot ending in _data is no test of its
    // own: it fills the table for the slot of the same name, which then runs once for each row.
    void compose_data();
    void compose();
    void decode_data();
    void decode();
    void readNumber_data();
    void readNumber();
    void numberText_data();
    void numberText();
    void temperatureText_data();
    void temperatureText();
    void listEntries_data();
    void listEntries();
    void exceptionMeaning_data();
    void exceptionMeaning();
    void judgeFrame_data();
    void judgeFrame();
    void singleRegisterWrite();
    void documentKeepsItsBytes();
};

// The row count equals ReadId + 1 as long as the ids count up from 0 and ReadId is the last of
// them. An id added behind it needs this line changed too.
void TestDevice::catalogueIsComplete()
{
    // One row for each request.
    QCOMPARE(RequestCatalogue().size(), int(RequestId::ReadId) + 1);
    // The set drops duplicates: two rows sharing an id would make it smaller than the catalogue.
    // Together with the count above, this shows that no id has two rows.
    QSet<int> ids;
    for (const RequestSpec &r : RequestCatalogue()) ids.insert(int(r.id));
    QCOMPARE(ids.size(), RequestCatalogue().size());
    // The lookup must return the row of the id asked for, not a neighbour.
    for (int id : ids) QCOMPARE(int(FindRequest(RequestId(id)).id), id);
}

// Rows give only the fields that differ from the defaults in Values(). A request that can be sent
// has its text and an empty badField; a refused one has an empty text and the name of the field.
void TestDevice::compose_data()
{
    QTest::addColumn<RequestId>("request");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("text");      // the request without CRC, or
    QTest::addColumn<QString>("badField");  // the field that stops it, " out of range" when
                                            // it holds a number it cannot send

    QTest::newRow("read CH1") << RequestId::ReadCh1Temp << QStringList{} << "01 03 00 28 00 01"
                              << "";
    // Address 0 is the Modbus broadcast address and may be used for sending. Writing 0 as a
    // module's own station address is refused further down.
    QTest::newRow("enter settings at address 0")
        << RequestId::EnterSettings << QStringList{"station=0"} << "00 06 01 0A 00 01"
        << "";
    QTest::newRow("address 10") << RequestId::ReadCh1Temp << QStringList{"station=10"}
                                << "0A 03 00 28 00 01"
                                << "";
    QTest::newRow("address 255") << RequestId::ReadCh2Temp << QStringList{"station=255"}
                                 << "FF 03 00 29 00 01"
                                 << "";
    // 256 is 0x0100. Cut to one byte it would become 00, the broadcast address, so it has to be
    // refused rather than truncated.
    QTest::newRow("address 256 would reach every module")
        << RequestId::ReadCh2Temp << QStringList{"station=256"} << ""
        << "station out of range";
    QTest::newRow("address -1") << RequestId::ReadCh2Temp << QStringList{"station=-1"} << ""
                                << "station out of range";
    // Rounding comes before the range check: 255.5 lies halfway, the even neighbour is 256, and
    // that is past 255.
    QTest::newRow("address 255.5 to even is 256")
        << RequestId::ReadCh2Temp << QStringList{"station=255.5"} << ""
        << "station out of range";
    // The same order at the lower end: -0.4 rounds to 0 and is accepted, while -1 stays below the
    // range.
    QTest::newRow("address -0.4 is 0")
        << RequestId::ReadCh2Temp << QStringList{"station=-0.4"} << "00 03 00 29 00 01"
        << "";
    // The comma is a decimal separator, not a thousands mark: 1,000 is 1.000. Read as a thousand,
    // the address would be out of range.
    QTest::newRow("address 1,000 is 1")
        << RequestId::ReadCh2Temp << QStringList{"station=1,000"} << "01 03 00 29 00 01"
        << "";
    // 1.000 degrees are ten tenths, 00 0A. Taken as a thousand it would be 10000 tenths, which
    // fits 16 bits and would be written without complaint.
    QTest::newRow("offset 1,000 is 1")
        << RequestId::WriteOffset1 << QStringList{"offset1=1,000"} << "01 06 01 F4 00 0A"
        << "";
    // Halves go to the even neighbour, 2.5 to 2 and 3.5 to 4. Rounding halves up would give 3
    // here, so it takes both rows to tell the two rules apart.
    QTest::newRow("address 2.5 to even")
        << RequestId::ReadCh2Temp << QStringList{"station=2.5"} << "02 03 00 29 00 01"
        << "";
    QTest::newRow("address 3.5 to even")
        << RequestId::ReadCh2Temp << QStringList{"station= 3.5 "} << "04 03 00 29 00 01"
        << "";
    // Offsets travel as signed tenths: -0.5 is -5, in two's complement FF FB.
    QTest::newRow("offset -0.5") << RequestId::WriteOffset1 << QStringList{"offset1=-0.5"}
                                 << "01 06 01 F4 FF FB"
                                 << "";
    QTest::newRow("offset 12.7") << RequestId::WriteOffset2 << QStringList{"offset2=12.7"}
                                 << "01 06 01 F5 00 7F"
                                 << "";
    // The rounding applies to the tenths: 0.25 is 2.5 tenths, which goes to the even 2.
    QTest::newRow("offset 0.25 to even")
        << RequestId::WriteOffset1 << QStringList{"offset1=0.25"} << "01 06 01 F4 00 02"
        << "";
    // -32768 tenths, 80 00, is the lowest value of a signed 16-bit register.
    QTest::newRow("offset -3276.8 fits")
        << RequestId::WriteOffset1 << QStringList{"offset1=-3276.8"} << "01 06 01 F4 80 00"
        << "";
    // Function 10 writes both registers at once: start 01F4, count 00 02, byte count 04, then 10
    // tenths as 00 0A and -10 tenths as FF F6.
    QTest::newRow("offsets 1 and -1")
        << RequestId::WriteOffsets << QStringList{"offset1=1", "offset2=-1"}
        << "01 10 01 F4 00 02 04 00 0A FF F6"
        << "";
    // The index -1 goes out as FF in the low byte, with 00 above it, and not as FF FF.
    QTest::newRow("type without selection")
        << RequestId::WriteType1 << QStringList{} << "01 06 02 58 00 FF"
        << "";
    QTest::newRow("types PT1000 and PT100")
        << RequestId::WriteTypes << QStringList{"type1=#1", "type2=#0"}
        << "01 10 02 58 00 02 04 00 01 00 00"
        << "";
    // 247, F7, is the highest station address Modbus gives to a single device, and 1 in the next
    // row is the lowest.
    QTest::newRow("station address 247") << RequestId::WriteStationAddress
                                         << QStringList{"stationaddress=247"} << "01 06 00 01 00 F7"
                                         << "";
    QTest::newRow("station address 1")
        << RequestId::WriteStationAddress << QStringList{"stationaddress=1"} << "01 06 00 01 00 01"
        << "";
    // Lists send the index of the entry, not its meaning: entry 11 goes out as 00 0B, not as a
    // rate of 115200.
    QTest::newRow("baud index") << RequestId::WriteBaudRate << QStringList{"baudrate=#11"}
                                << "01 06 00 03 00 0B"
                                << "";
    QTest::newRow("stop bits index")
        << RequestId::WriteStopBits << QStringList{"stopbits=#2"} << "01 06 00 08 00 02"
        << "";
    QTest::newRow("parity index") << RequestId::WriteParity << QStringList{"parity=#1"}
                                  << "01 06 00 09 00 01"
                                  << "";

    // From here on the request is refused: no text, and the field to blame. The suffix " out of
    // range" is expected for a number the range check turns down; text that is not accepted as a
    // number gives the name alone.
    QTest::newRow("empty address") << RequestId::ReadCh1Temp << QStringList{"station="} << ""
                                   << "station";
    QTest::newRow("address not a number")
        << RequestId::ReadCh1Temp << QStringList{"station=1a"} << ""
        << "station";
    // Hexadecimal, "inf" and exponents are forms that number parsers often take. Here a field must
    // hold a plain decimal number.
    QTest::newRow("address in hex") << RequestId::ReadCh1Temp << QStringList{"station=0x10"} << ""
                                    << "station";
    QTest::newRow("address inf") << RequestId::ReadCh1Temp << QStringList{"station=inf"} << ""
                                 << "station";
    QTest::newRow("address with exponent")
        << RequestId::ReadCh1Temp << QStringList{"station=1e3"} << ""
        << "station";
    // This value is expected under the field name alone, without " out of range", unlike 256. The
    // same goes for the offset 3276.8 below.
    QTest::newRow("address too large")
        << RequestId::ReadCh1Temp << QStringList{"station=99999999999"} << ""
        << "station";
    QTest::newRow("offset empty") << RequestId::WriteOffset1 << QStringList{"offset1="} << ""
                                  << "offset1";
    // 3276.8 is 32768 tenths, one more than a signed 16-bit register holds; the lower end,
    // -3276.8, still fits.
    QTest::newRow("offset past 16 bits")
        << RequestId::WriteOffset2 << QStringList{"offset2=3276.8"} << ""
        << "offset2";
    // One bad field stops the whole request, although the first offset is good; nothing is
    // composed for a part of it.
    QTest::newRow("second offset bad")
        << RequestId::WriteOffsets << QStringList{"offset1=1", "offset2=abc"} << ""
        << "offset2";
    // A lone space counts as empty, as spaces around a number are dropped.
    QTest::newRow("station address empty")
        << RequestId::WriteStationAddress << QStringList{"stationaddress= "} << ""
        << "stationaddress";
    QTest::newRow("station address nan")
        << RequestId::WriteStationAddress << QStringList{"stationaddress=nan"} << ""
        << "stationaddress";
    // The accepted range is 1 to 247. 0 and 248 are the values next to it; 256 and 70000 do not
    // fit one byte, and cut to their low byte they would become 0 and 112, another address than
    // the one typed.
    for (const char *station : {"0", "248", "256", "300", "-1", "70000"}) {
        QTest::addRow("station address %s", station)
            << RequestId::WriteStationAddress << QStringList{QString("stationaddress=") + station}
            << ""
            << "stationaddress out of range";
    }
}

void TestDevice::compose()
{
    QFETCH(RequestId, request);
    QFETCH(QStringList, fields);
    QFETCH(QString, text);
    QFETCH(QString, badField);

    const ComposedRequest composed = ComposeRequest(FindRequest(request), Values(fields));
    QCOMPARE(composed.text, text);
    // Joins the optional field and the range flag into one string, so that a failed row shows
    // both. The flag without a field would show as well.
    QCOMPARE(QString(composed.badField ? FieldName(*composed.badField) : "") +
                 (composed.outOfRange ? " out of range" : ""),
             badField);
    // Bytes are separated by single spaces, so there is one byte more than spaces, and the CRC
    // adds two: "01 03 00 28 00 01" has 5 spaces and makes 8 bytes. Refused rows have no text to
    // frame.
    if (!text.isEmpty()) QCOMPARE(MakeFrame(composed.text).size(), text.count(' ') + 3);
}

// valid speaks for the frame's CRC alone. Many rows below are valid and still expect no updates,
// because the answer does not fit the request that went out.
void TestDevice::decode_data()
{
    QTest::addColumn<Pending::Code>("pending");
    QTest::addColumn<QString>("answer");  // whole frame as hex text
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("updates");
    QTest::addColumn<int>("exceptionCode");  // -1: none
    QTest::addColumn<QString>("asked");      // the request without CRC; empty: the code's own

    // 00 FD is 253 tenths, shown as 25.3.
    QTest::newRow("CH1 25.3") << Pending::ReadCh1 << "01 03 02 00 FD 79 C5" << true
                              << QStringList{"ch1=25.3"} << -1 << "";
    // F8 00 is -2048, the marker for an open sensor in a temperature register. An offset with the
    // same word is an ordinary number, see "offset -2048 is a number".
    QTest::newRow("CH1 open sensor") << Pending::ReadCh1 << "01 03 02 F8 00 FB 84" << true
                                     << QStringList{"ch1=sensor fault"} << -1 << "";
    QTest::newRow("offset -0.5") << Pending::ReadOffset1 << "01 03 02 FF FB B8 37" << true
                                 << QStringList{"offset1=-0.5"} << -1 << "";
    // FF 38 is -200 tenths and appears as "-20": the text drops a zero after the decimal point.
    QTest::newRow("CH1 and CH2") << Pending::ReadTemps << "01 03 04 00 FD FF 38 2B E1" << true
                                 << QStringList{"ch1=25.3", "ch2=-20"} << -1 << "";
    QTest::newRow("baud index 8: the window's guard turns it")
        << Pending::ReadBaudRate << "01 03 02 00 08 B9 82" << true << QStringList{"baudrate=#8"}
        << -1 << "";
    QTest::newRow("write answer only logged")
        << Pending::WriteOnly << GetHEXString(MakeFrame("01 06 01 F4 FF FB")) << true
        << QStringList{} << -1 << "";
    // The last byte is C6 instead of C5. The data still reads 25.3, but nothing may be taken from
    // a frame whose CRC fails.
    QTest::newRow("changed CRC byte")
        << Pending::ReadCh1 << "01 03 02 00 FD 79 C6" << false << QStringList{} << -1 << "";
    QTest::newRow("one byte") << Pending::ReadCh1 << "01" << false << QStringList{} << -1 << "";
    QTest::newRow("CH1 and CH2 from a one-register answer")
        << Pending::ReadTemps << "01 03 02 00 FD 79 C5" << true << QStringList{} << -1 << "";
    // An exception answer carries the function with its top bit set, 03 becoming 83, followed by
    // the code, here 2.
    QTest::newRow("exception answer")
        << Pending::ReadTemps << "01 83 02 C0 F1" << true << QStringList{} << 2 << "";
    // The byte count says 2 while four data bytes follow. Going by the frame's length alone would
    // yield two temperatures.
    QTest::newRow("byte count shorter than the frame")
        << Pending::ReadTemps << GetHEXString(MakeFrame("01 03 02 00 FD FF 38")) << true
        << QStringList{} << -1 << "";
    QTest::newRow("two registers to a one-register read")
        << Pending::ReadCh1 << GetHEXString(MakeFrame("01 03 04 00 FD FF 38")) << true
        << QStringList{} << -1 << "";
    QTest::newRow("odd byte count")
        << Pending::ReadCh1 << GetHEXString(MakeFrame("01 03 03 00 FD 00")) << true << QStringList{}
        << -1 << "";
    // The request went to station 01 and station 21 answers. The next row has the same answer to a
    // request at address 0, where the station is left open.
    QTest::newRow("another station")
        << Pending::ReadCh1 << GetHEXString(MakeFrame("21 03 02 00 FD")) << true << QStringList{}
        << -1 << "";
    QTest::newRow("any station when asked at 0")
        << Pending::ReadCh1 << GetHEXString(MakeFrame("21 03 02 00 FD")) << true
        << QStringList{"ch1=25.3"} << -1 << "00 03 00 28 00 01";
    QTest::newRow("function 04") << Pending::ReadCh1 << GetHEXString(MakeFrame("01 04 02 00 FD"))
                                 << true << QStringList{} << -1 << "";
    // Three bytes of header, 0xF5 = 245 of data (122 pairs and one more) and two of CRC make 250.
    // The byte count agrees with the length, yet one register was asked for.
    QTest::newRow("250 bytes") << Pending::ReadCh1
                               << GetHEXString(MakeFrame("01 03 F5" +
                                                         QString(" 18 8F").repeated(122) + " 00"))
                               << true << QStringList{} << -1 << "";
    // "-" stands for an empty request: without one, even a perfect answer changes no field.
    QTest::newRow("nothing went out")
        << Pending::ReadCh1 << "01 03 02 00 FD 79 C5" << true << QStringList{} << -1 << "-";
    QTest::newRow("module temperature")
        << Pending::ReadModuleTemp << GetHEXString(MakeFrame("01 03 02 01 0C")) << true
        << QStringList{"moduletemp=26.8"} << -1 << "";
    // Addresses are unsigned and not in tenths: FF FF is 65535, where a temperature would read
    // -0.1.
    QTest::newRow("station address unsigned")
        << Pending::ReadStationAddress << GetHEXString(MakeFrame("01 03 02 FF FF")) << true
        << QStringList{"stationaddress=65535"} << -1 << "";
    QTest::newRow("identifier") << Pending::ReadId << GetHEXString(MakeFrame("01 03 02 5A 3C"))
                                << true << QStringList{"id=23100"} << -1 << "";
    QTest::newRow("type CH2 PT1000")
        << Pending::ReadType2 << GetHEXString(MakeFrame("01 03 02 00 01")) << true
        << QStringList{"type2=#1"} << -1 << "";
    // 01 00 is 256, whose low byte is 0. The whole word has to be checked against the list, or
    // this would select PT100.
    QTest::newRow("type index 256 is none")
        << Pending::ReadType1 << GetHEXString(MakeFrame("01 03 02 01 00")) << true << QStringList{}
        << -1 << "";
    QTest::newRow("both types") << Pending::ReadTypes
                                << GetHEXString(MakeFrame("01 03 04 00 01 00 00")) << true
                                << QStringList{"type1=#1", "type2=#0"} << -1 << "";
    // Each register is judged by itself: 5 is past the two sensor types and gives no update, while
    // the first channel keeps its own.
    QTest::newRow("both types, second past the list")
        << Pending::ReadTypes << GetHEXString(MakeFrame("01 03 04 00 00 00 05")) << true
        << QStringList{"type1=#0"} << -1 << "";
    QTest::newRow("both offsets") << Pending::ReadOffsets
                                  << GetHEXString(MakeFrame("01 03 04 00 7F FF 80")) << true
                                  << QStringList{"offset1=12.7", "offset2=-12.8"} << -1 << "";
    QTest::newRow("offset -2048 is a number")
        << Pending::ReadOffset2 << GetHEXString(MakeFrame("01 03 02 F8 00")) << true
        << QStringList{"offset2=-204.8"} << -1 << "";
    QTest::newRow("stop bits 2.0")
        << Pending::ReadStopBits << GetHEXString(MakeFrame("01 03 02 00 02")) << true
        << QStringList{"stopbits=#2"} << -1 << "";
    QTest::newRow("parity 3 is none")
        << Pending::ReadParity << GetHEXString(MakeFrame("01 03 02 00 03")) << true << QStringList{}
        << -1 << "";
    QTest::newRow("while searching nothing")
        << Pending::Search << "01 03 02 00 FD 79 C5" << true << QStringList{} << -1 << "";
    // The station matches and the CRC is good, but function 06 does not answer a read with 03.
    QTest::newRow("a write echo to a read")
        << Pending::ReadCh1 << GetHEXString(MakeFrame("01 06 00 28 04 00")) << true << QStringList{}
        << -1 << "";
    // The code is passed on as it came, 0B as 11, also when it has no text of its own.
    QTest::newRow("exception code 0B") << Pending::ReadCh1 << GetHEXString(MakeFrame("01 83 0B"))
                                       << true << QStringList{} << 11 << "";
}

void TestDevice::decode()
{
    QFETCH(Pending::Code, pending);
    QFETCH(QString, answer);
    QFETCH(bool, valid);
    QFETCH(QStringList, updates);
    QFETCH(int, exceptionCode);
    QFETCH(QString, asked);

    // An empty cell takes the catalogue's request for the code, "-" means that nothing was sent,
    // and other text is framed as it stands.
    const QByteArray request = asked.isEmpty() ? RequestFor(pending)
                               : asked == "-"  ? QByteArray()
                                               : MakeFrame(asked);
    const DecodedResponse decoded =
        DecodeResponse(pending, request, GetByteArrForHexString(answer));
    QCOMPARE(decoded.valid, valid);
    QCOMPARE(Updates(decoded), updates);
    // The optional code is mapped to -1 when absent, and the exception flag below must agree with
    // it, so neither can be set without the other.
    QCOMPARE(decoded.exceptionCode ? int(*decoded.exceptionCode) : -1, exceptionCode);
    QCOMPARE(decoded.exception, exceptionCode >= 0);
}

// Comma and point both count as the decimal separator, whatever the locale. A second separator or
// a space inside the number is refused; spaces around it are not.
void TestDevice::readNumber_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");

    struct Case {
        const char *text;
        bool ok;
        double value;
    };
    // "1,500" is the telling case: the C locale would read 1500 and German 1.5. For the refused
    // texts the value is a filler that is not compared.
    const Case cases[] = {
        {"1,5", true, 1.5},  {"1,500", true, 1.5},  {"-0,25", true, -0.25}, {"1.5", true, 1.5},
        {"1,2,3", false, 0}, {"1.000,5", false, 0}, {",5", true, 0.5},      {" 7 ", true, 7},
        {"1 000", false, 0}, {"", false, 0},
    };
    // The C locale groups with a comma, German uses it as its decimal separator.
    for (const char *locale : {"C", "de_DE"}) {
        for (const Case &c : cases)
            QTest::addRow("%s: \"%s\"", locale, c.text) << locale << c.text << c.ok << c.value;
    }
}

void TestDevice::readNumber()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);

    // A default-constructed QLocale is the current default. It is put back before the first check,
    // since a failing QCOMPARE leaves the function and later tests would run under the wrong
    // locale.
    const QLocale previous;
    QLocale::setDefault(QLocale(locale));
    double read = 0;
    const bool readOk = ReadNumber(text, read);
    QLocale::setDefault(previous);
    QCOMPARE(readOk, ok);
    if (ok) QCOMPARE(read, value);
}

// Tenths are shown without a needless decimal: 250 gives "25", 253 gives "25.3". The rows include
// both ends of a signed 16-bit register.
void TestDevice::numberText_data()
{
    QTest::addColumn<int>("tenths");
    QTest::addColumn<QString>("text");
    QTest::newRow("253") << 253 << "25.3";
    QTest::newRow("250") << 250 << "25";
    QTest::newRow("-5") << -5 << "-0.5";
    QTest::newRow("0") << 0 << "0";
    QTest::newRow("32767") << 32767 << "3276.7";
    QTest::newRow("-32768") << -32768 << "-3276.8";
    QTest::newRow("1") << 1 << "0.1";
}

void TestDevice::numberText()
{
    QFETCH(int, tenths);
    QFETCH(QString, text);
    QCOMPARE(TenthsText(float(tenths)), text);
    // The way back from the wire: -5 splits into FF and FB, and the two bytes, high one first,
    // must join to -5 again. Without the sign, 65531 would come out.
    QCOMPARE(byte_to_Integer(quint8((tenths >> 8) & 0xFF), quint8(tenths & 0xFF)), float(tenths));
}

void TestDevice::temperatureText_data()
{
    QTest::addColumn<int>("tenths");
    QTest::addColumn<QString>("locale");      // the window's text boxes
    QTest::addColumn<QString>("oneDecimal");  // kt84v-ctl and the monitor
    QTest::newRow("253") << 253 << "25.3"
                         << "25.3";
    // The two styles differ for whole degrees: 250 is "25" in one and "25.0" in the other.
    QTest::newRow("250") << 250 << "25"
                         << "25.0";
    QTest::newRow("-5") << -5 << "-0.5"
                        << "-0.5";
    QTest::newRow("0") << 0 << "0"
                       << "0.0";
    QTest::newRow("-32768") << -32768 << "-3276.8"
                            << "-3276.8";
    QTest::newRow("fault") << int(SensorFault) << "错误"
                           << "open";
    // One tenth above the marker, -2047, is a real reading again, so the fault is a single value
    // and not a range.
    QTest::newRow("next to the fault") << SensorFault + 1 << "-204.7"
                                       << "-204.7";
}

void TestDevice::temperatureText()
{
    QFETCH(int, tenths);
    QFETCH(QString, locale);
    QFETCH(QString, oneDecimal);
    // The word for a fault comes from the caller, which is why the same reading can show as "错误"
    // in one place and "open" in another.
    QCOMPARE(TemperatureText(qint16(tenths), TenthsStyle::Locale, "错误"), locale);
    QCOMPARE(TemperatureText(qint16(tenths), TenthsStyle::OneDecimal, "open"), oneDecimal);
}

void TestDevice::listEntries_data()
{
    QTest::addColumn<quint16>("reg");
    QTest::addColumn<QStringList>("shown");  // the window's list
    QTest::addColumn<QStringList>("names");  // kt84v-ctl's
    // The position is the code in the register: 9600 is 5 and 115200 is 11. Inserting or
    // reordering an entry would change what gets written to a module.
    const QStringList rates = {"300",   "600",   "1200",  "2400",  "4800",  "9600",
                               "19200", "38400", "43000", "56000", "57600", "115200"};
    QTest::newRow("rate") << Reg::BaudRate << rates << rates;
    // The two lists may spell an entry differently, "1.0" and "1", but must have the same order,
    // as the index is what they share.
    QTest::newRow("stop") << Reg::StopBits << QStringList{"1.0", "1.5", "2.0"}
                          << QStringList{"1", "1.5", "2"};
    QTest::newRow("parity") << Reg::Parity << QStringList{"NONE", "ODD", "EVEN"}
                            << QStringList{"none", "odd", "even"};
    QTest::newRow("type1") << Reg::Ch1Type << QStringList{"PT100", "PT1000"}
                           << QStringList{"PT100", "PT1000"};
    QTest::newRow("type2") << Reg::Ch2Type << QStringList{"PT100", "PT1000"}
                           << QStringList{"PT100", "PT1000"};
}

void TestDevice::listEntries()
{
    QFETCH(quint16, reg);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, names);
    QCOMPARE(ShownEntries(reg), shown);
    QStringList listed;
    for (const ListEntry &entry : RegisterAt(reg).entries) listed << entry.name;
    QCOMPARE(listed, names);
    // Every index of the list is a code the decoder takes, and none past it.
    const RequestSpec *read = nullptr;
    // Looks for the request that reads this register alone, count 00 01. Rows that read a pair may
    // start at the same register and would not take the one-register answer built below.
    for (const RequestSpec &request : RequestCatalogue()) {
        if (request.reg == reg && QString(request.text).startsWith("A 03 R 00 01")) read = &request;
    }
    // Guards the dereference below, should the catalogue have no such row.
    QVERIFY(read);
    const QByteArray request = MakeFrame(ComposeRequest(*read, Values({})).text);
    // Tries the last index and the one after it. For parity, 2 has to give one update and 3 none.
    for (int code : {int(shown.size()) - 1, int(shown.size())}) {
        // Two hex digits with a leading zero, so 11 becomes "0b" and the frame keeps its length.
        const QByteArray answer = MakeFrame(QString("01 03 02 00 %1").arg(code, 2, 16, QChar('0')));
        const DecodedResponse decoded = DecodeResponse(read->pendingCode, request, answer);
        QCOMPARE(decoded.updates.size(), code < shown.size() ? 1 : 0);
    }
}

void TestDevice::exceptionMeaning_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("english");
    QTest::newRow("01") << 1 << "非法功能"
                        << "illegal function";
    QTest::newRow("02") << 2 << "非法数据地址"
                        << "illegal data address";
    QTest::newRow("03") << 3 << "非法数据值"
                        << "illegal data value";
    QTest::newRow("04") << 4 << "设备故障"
                        << "device failure";
    // A code without an entry yields a null pointer, which the test turns into empty texts.
    QTest::newRow("05") << 5 << ""
                        << "";
}

void TestDevice::exceptionMeaning()
{
    QFETCH(int, code);
    QFETCH(QString, shown);
    QFETCH(QString, english);
    const ExceptionMeaningText *meaning = FindExceptionMeaning(quint8(code));
    QCOMPARE(meaning ? QString::fromUtf8(meaning->shown) : QString(), shown);
    QCOMPARE(meaning ? QString::fromLatin1(meaning->english) : QString(), english);
}

// Judges a frame against the request it should answer: an answer, a refusal by the module asked,
// or a misfit. Most misfits differ from a good answer in one point, so that a rule that is lost
// shows in its own row.
void TestDevice::judgeFrame_data()
{
    QTest::addColumn<QString>("request");  // without CRC
    QTest::addColumn<QString>("frame");    // without CRC
    QTest::addColumn<FrameFit>("fit");

    const FrameFit answer = FrameFit::Answer;
    const FrameFit misfit = FrameFit::Misfit;
    QTest::newRow("read answered") << "01 03 00 28 00 02"
                                   << "01 03 04 00 FD FF 38" << answer;
    QTest::newRow("read, address 0: any station") << "00 03 00 21 00 01"
                                                  << "07 03 02 5A 3C" << answer;
    QTest::newRow("read, another station") << "01 03 00 28 00 02"
                                           << "02 03 04 00 FD FF 38" << misfit;
    // Two registers need a byte count of 04. 02 agrees with the frame's own length but not with
    // the request.
    QTest::newRow("read, one register for two") << "01 03 00 28 00 02"
                                                << "01 03 02 00 FD" << misfit;
    QTest::newRow("read, a byte count that does not fit") << "01 03 00 28 00 02"
                                                          << "01 03 02 00 FD FF 38" << misfit;
    // On a line that echoes, the request comes back with the right station and function. Its third
    // byte, 00, is no byte count for two registers.
    QTest::newRow("read, its own request heard back") << "01 03 00 28 00 02"
                                                      << "01 03 00 28 00 02" << misfit;
    QTest::newRow("read refused") << "01 03 00 28 00 02"
                                  << "01 83 02" << FrameFit::Exception;
    // 86 is the refusal of function 06. To a read with 03, just 83 is a refusal.
    QTest::newRow("another function refused") << "01 03 00 28 00 02"
                                              << "01 86 02" << misfit;
    QTest::newRow("refused by another station") << "01 03 00 28 00 02"
                                                << "02 83 02" << misfit;
    QTest::newRow("06 echoed") << "01 06 01 F4 FF FB"
                               << "01 06 01 F4 FF FB" << answer;
    // The answer to function 10 repeats the register and the count but not the data, so it cannot
    // be compared with the request byte for byte as 06 can.
    QTest::newRow("10 answered with register and count") << "01 10 01 F4 00 02 04 00 0A FF F6"
                                                         << "01 10 01 F4 00 02" << answer;
    QTest::newRow("write, address 0: any station") << "00 06 01 0A 00 01"
                                                   << "07 06 01 0A 00 01" << answer;
    QTest::newRow("write, another station") << "01 06 00 03 00 06"
                                            << "02 06 00 03 00 06" << misfit;
    // An echo with a different value does not confirm the write, even if station and register are
    // right.
    QTest::newRow("write, another value") << "01 06 00 03 00 06"
                                          << "01 06 00 03 00 05" << misfit;
    QTest::newRow("write, another register") << "01 06 00 03 00 06"
                                             << "01 06 00 08 00 06" << misfit;
    QTest::newRow("10 with another count") << "01 10 01 F4 00 02 04 00 0A FF F6"
                                           << "01 10 01 F4 00 01" << misfit;
    QTest::newRow("write refused") << "01 06 00 01 01 2C"
                                   << "01 86 03" << FrameFit::Exception;
    QTest::newRow("a read's answer to a write") << "01 06 00 01 00 05"
                                                << "01 03 04 00 01 00 05" << misfit;
}

void TestDevice::judgeFrame()
{
    QFETCH(QString, request);
    QFETCH(QString, frame);
    QFETCH(FrameFit, fit);
    // Both sides get a correct CRC from MakeFrame(), so the verdict rests on the content alone.
    QCOMPARE(JudgeFrame(MakeFrame(request), MakeFrame(frame)), fit);
}

void TestDevice::singleRegisterWrite()
{
    const std::optional<RegisterWrite> rate = SingleRegisterWrite(MakeFrame("01 06 00 03 00 06"));
    // Stops here if there is no result, before the lines below dereference it.
    QVERIFY(rate);
    QCOMPARE(rate->reg, quint16(0x0003));
    QCOMPARE(rate->value, quint16(6));
    // 01 2C is 300: the value takes in both bytes, not just the low one.
    QCOMPARE(SingleRegisterWrite(MakeFrame("01 06 00 01 01 2C"))->value, quint16(300));
    // A write with function 10 and a read both give no result, so a caller has to check before
    // using one.
    QVERIFY(!SingleRegisterWrite(MakeFrame("01 10 01 F4 00 02 04 00 0A FF F6")));
    QVERIFY(!SingleRegisterWrite(MakeFrame("01 03 00 03 00 01")));
}

KT84V_TEST_MAIN(QCoreApplication, TestDevice)
// A PDF is bytes: a line end translated on the way (CRLF on Windows) breaks its offsets and
// streams.
void TestDevice::documentKeepsItsBytes()
{
    // Bytes that a text mode or a C string would spoil: a bare line feed, a CRLF, a zero, 1A,
    // which can end a text file on Windows, and bytes above 7F that are not valid UTF-8.
    const char bytes[] = "%PDF-1.4\n\x80\r\n\x00\x1a\nstream\n\xff\xd8\n";
    // The length is given because the data holds a zero, at which a length found by strlen() would
    // stop. The 1 taken off is the literal's own terminator.
    const QByteArray content(bytes, sizeof bytes - 1);
    const QString path = TestRoot() + "/document.pdf";
    TableFile file;
    OutputError error;
    QVERIFY(file.Open(path, error, TableFile::Document));
    QVERIFY(file.Commit(content, error));
    // Compares the whole content, so a byte added, changed or lost at the end shows as well.
    QCOMPARE(ReadFile(path), content);
}

#include "tst_device.moc"
