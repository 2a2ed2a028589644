// The RFC 2217 client codec: the bytes it sends, the line's bytes it takes out of what the server
// sends however TCP cuts it, its answers to the server's negotiation and the replies it records.

#include "serial/rfc2217.h"
#include "tests/support/testenv.h"

namespace {
// fromHex skips characters that are not hex digits, so one space sets off bytes and two set off
// whole commands. A slip such as a lone digit would not be reported; it would shift the digits
// around it.
QByteArray Hex(const char *spaced)
{
    return QByteArray::fromHex(spaced);
}

// The order fixes the index into Outcome::confirmed. Take fills that array by it, and
// serverSession lists its expected values in the same order, so a reordering here must be carried
// over there.
constexpr std::array<ComPortSetting, 5> kSettings = {
    ComPortSetting::BaudRate, ComPortSetting::DataSize, ComPortSetting::Parity,
    ComPortSetting::StopSize, ComPortSetting::Control};

// All a client shows after taking some pieces: the line's bytes, its replies and what the server
// said of the option and the settings.
struct Outcome {
    QByteArray data;
    QByteArray replies;
    Rfc2217Client::Answer comPort = Rfc2217Client::Answer::None;
    // Indexed as kSettings; empty where the client holds no reply for that setting, which differs
    // from a recorded 0.
    std::array<std::optional<quint32>, kSettings.size()> confirmed{};

    // Compares the four fields together, so a way of cutting that yields the right data but loses
    // a reply or a recorded setting still counts as different.
    bool operator==(const Outcome &other) const
    {
        return data == other.data && replies == other.replies && comPort == other.comPort &&
               confirmed == other.confirmed;
    }
    // For failure messages: bytes in hex, the answer as its enum number, and "-" for a setting
    // with nothing recorded.
    QString Text() const
    {
        QStringList values;
        for (const auto &value : confirmed)
            values << (value ? QString::number(*value) : QStringLiteral("-"));
        return QStringLiteral("data [%1] replies [%2] com port %3 confirmed %4")
            .arg(QString::fromLatin1(data.toHex(' ')), QString::fromLatin1(replies.toHex(' ')))
            .arg(int(comPort))
            .arg(values.join(' '));
    }
};

// Uses a fresh client for each call, so nothing remembered from one way of cutting reaches the
// next. Within a call the one client sees the pieces in order and must carry an unfinished command
// from one Decode to the next. Replies are taken once at the end, so their joined bytes are
// compared, not the piece that caused them.
Outcome Take(const QList<QByteArray> &pieces)
{
    Rfc2217Client client;
    Outcome outcome;
    for (const QByteArray &piece : pieces) outcome.data += client.Decode(piece);
    outcome.replies = client.TakeReplies();
    outcome.comPort = client.ComPort();
    for (size_t i = 0; i < kSettings.size(); ++i)
        outcome.confirmed[i] = client.Confirmed(kSettings[i]);
    return outcome;
}

// Takes incoming whole, one byte at a time and cut in two at every place: each way must end alike.
void TakeEveryWay(const QByteArray &incoming, Outcome &whole)
{
    // The result goes out through a parameter because QVERIFY2 below returns without a value on
    // failure, which requires a void function.
    whole = Take({incoming});
    QList<QList<QByteArray>> ways;
    QList<QByteArray> bytes;
    for (int i = 0; i < incoming.size(); ++i) bytes << incoming.mid(i, 1);
    ways << bytes;
    // Cuts run from 1 to size - 1, so neither part is empty. The three bytes ff fd 2c are thus
    // taken whole, as three single bytes, as ff | fd 2c and as ff fd | 2c.
    for (int cut = 1; cut < incoming.size(); ++cut)
        ways << QList{incoming.left(cut), incoming.mid(cut)};
    for (const auto &pieces : ways) {
        const Outcome got = Take(pieces);
        QVERIFY2(got == whole, qPrintable(QStringLiteral("in %1 pieces: %2; whole: %3")
                                              .arg(pieces.size())
                                              .arg(got.Text(), whole.Text())));
    }
}
}  // namespace

// Qt Test pairs a slot with the one named the same plus _data and runs it once per row, so the two
// names must change together. The slots without such a partner run once.
class TestRfc2217 : public QObject
{
    Q_OBJECT
private slots:
    void encoders_data();
    void encoders();
    void encodeData_data();
    void encodeData();
    void decode_data();
    void decode();
    void negotiation_data();
    void negotiation();
    void repliesHandedOverOnce();
    void confirmed_data();
    void confirmed();
    void forget();
    void serverSession();
};

void TestRfc2217::encoders_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");

    // ff opens a command, fb is WILL and fd is DO. The client offers option 44 (2c), then offers
    // and asks for BINARY (00) and SGA (03). The negotiation rows below rely on these being
    // already asked for.
    QTest::newRow("greeting") << Rfc2217Client::Greeting()
                              << Hex("ff fb 2c  ff fb 00  ff fd 00  ff fb 03  ff fd 03");
    // Each command is ff fa 2c, the setting's number, the value and ff f0. Baud takes four bytes,
    // high byte first: 9600 is 0x2580, so 00 00 25 80. The others take one. A 0xff in the value is
    // doubled, or the server would read it as the start of a command: 0x0001ffff goes out as 00 01
    // ff ff ff ff before the closing ff f0.
    const struct {
        const char *name;
        ComPortSetting setting;
        quint32 value;
        const char *expected;
    } commands[] = {
        {"baud 9600", ComPortSetting::BaudRate, 9600, "ff fa 2c 01 00 00 25 80 ff f0"},
        {"baud 19200", ComPortSetting::BaudRate, 19200, "ff fa 2c 01 00 00 4b 00 ff f0"},
        {"baud 115200", ComPortSetting::BaudRate, 115200, "ff fa 2c 01 00 01 c2 00 ff f0"},
        {"data size 8", ComPortSetting::DataSize, 8, "ff fa 2c 02 08 ff f0"},
        {"parity none", ComPortSetting::Parity, ComPortValue::ParityNone, "ff fa 2c 03 01 ff f0"},
        {"parity odd", ComPortSetting::Parity, ComPortValue::ParityOdd, "ff fa 2c 03 02 ff f0"},
        {"parity even", ComPortSetting::Parity, ComPortValue::ParityEven, "ff fa 2c 03 03 ff f0"},
        {"one stop bit", ComPortSetting::StopSize, ComPortValue::OneStopBit,
         "ff fa 2c 04 01 ff f0"},
        {"two stop bits", ComPortSetting::StopSize, ComPortValue::TwoStopBits,
         "ff fa 2c 04 02 ff f0"},
        {"no flow control", ComPortSetting::Control, ComPortValue::NoFlowControl,
         "ff fa 2c 05 01 ff f0"},
        {"DTR on", ComPortSetting::Control, ComPortValue::DtrOn, "ff fa 2c 05 08 ff f0"},
        {"RTS on", ComPortSetting::Control, ComPortValue::RtsOn, "ff fa 2c 05 0b ff f0"},
        {"baud holding 0xff twice", ComPortSetting::BaudRate, 0x0001ffff,
         "ff fa 2c 01 00 01 ff ff ff ff ff f0"},
        {"one byte 0xff", ComPortSetting::DataSize, 0xff, "ff fa 2c 02 ff ff ff f0"},
    };
    for (const auto &command : commands)
        QTest::newRow(command.name)
            << Rfc2217Client::SetCommand(command.setting, command.value) << Hex(command.expected);
}

void TestRfc2217::encoders()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    // Compared as hex text so that a failure prints readable bytes; the same is done in the tests
    // below.
    QCOMPARE(bytes.toHex(' '), expected.toHex(' '));
}

// Every 0xff is doubled on its own, neighbours included: in "several" four of the six bytes are
// 0xff, which makes ten bytes. Other bytes pass unchanged.
void TestRfc2217::encodeData_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("none") << Hex("01 03 00 00 00 02 c4 0b") << Hex("01 03 00 00 00 02 c4 0b");
    QTest::newRow("one") << Hex("01 ff 02") << Hex("01 ff ff 02");
    QTest::newRow("several") << Hex("ff 01 ff ff 02 ff") << Hex("ff ff 01 ff ff ff ff 02 ff ff");
    QTest::newRow("all") << Hex("ff ff ff") << Hex("ff ff ff ff ff ff");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestRfc2217::encodeData()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, expected);
    QCOMPARE(Rfc2217Client::EncodeData(data).toHex(' '), expected.toHex(' '));
}

void TestRfc2217::decode_data()
{
    QTest::addColumn<QByteArray>("incoming");
    QTest::addColumn<QByteArray>("data");

    // Holds no 0xff itself, so in the rows built around it each ff belongs to something the
    // decoder must take out.
    const char *frame = "01 03 04 00 fd 00 fe 5b 3a";
    QTest::newRow("plain") << Hex(frame) << Hex(frame);
    // Pairs are counted from the left: the run of four ff at the end is two data bytes, not one
    // and not three.
    QTest::newRow("doubled 0xff") << Hex("01 ff ff 02 ff ff ff ff") << Hex("01 ff 02 ff ff");
    QTest::newRow("NOP inside") << Hex("01 03 04 ff f1 00 fd 00 fe 5b 3a") << Hex(frame);
    QTest::newRow("go-ahead and break inside")
        << Hex("01 ff f9 03 04 00 fd ff f3 00 fe 5b 3a") << Hex(frame);
    // A negotiation command is three bytes long, so the 01 after fb is the option and must not
    // reach the data. The reply it causes is checked in negotiation.
    QTest::newRow("WILL ECHO inside") << Hex("01 03 ff fb 01 04 00 fd 00 fe 5b 3a") << Hex(frame);
    QTest::newRow("NOTIFY-LINESTATE inside")
        << Hex("01 03 04 00 ff fa 2c 6a 60 ff f0 fd 00 fe 5b 3a") << Hex(frame);
    // The first two ff are one value byte and the third opens the closing ff f0. Reading the
    // second and third as the pair would miss the end and swallow the rest of the frame.
    QTest::newRow("subnegotiation holding a doubled 0xff")
        << Hex("01 03 04 00 ff fa 2c 6b ff ff ff f0 fd 00 fe 5b 3a") << Hex(frame);
    // ff f1 comes where ff f0 is due. The subnegotiation is given up there, and the bytes after
    // the command are line data again.
    QTest::newRow("subnegotiation cut short by a command")
        << Hex("ff fa 2c 6a 60 ff f1 01 03 04 00 fd 00 fe 5b 3a") << Hex(frame);
    // The doubled 0xff lies deep in the payload, so the decoder must go on pairing ff bytes in a
    // subnegotiation it will drop. Otherwise it could take the pair for a command and let the 'y'
    // bytes out as data.
    const QByteArray longSub =
        Hex("ff fa 2c 6a") + QByteArray(100, 'x') + Hex("ff ff") + QByteArray(100, 'y');
    QTest::newRow("over-long subnegotiation dropped")
        << longSub + Hex("ff f0") + Hex(frame) << Hex(frame);
}

void TestRfc2217::decode()
{
    QFETCH(QByteArray, incoming);
    QFETCH(QByteArray, data);
    Outcome outcome;
    TakeEveryWay(incoming, outcome);
    // A failed check in TakeEveryWay returns from that function alone. Without this line the test
    // would go on to compare an outcome already known to be wrong.
    if (QTest::currentTestFailed()) return;
    QCOMPARE(outcome.data.toHex(' '), data.toHex(' '));
}

void TestRfc2217::negotiation_data()
{
    QTest::addColumn<QByteArray>("incoming");
    QTest::addColumn<QByteArray>("replies");
    QTest::addColumn<Rfc2217Client::Answer>("comPort");

    using Answer = Rfc2217Client::Answer;
    // No reply is due: DO 44 is itself the answer to the greeting's WILL 44. Take never sends the
    // greeting, so the client counts the offer as made from the start.
    QTest::newRow("DO 44 accepts") << Hex("ff fd 2c") << QByteArray() << Answer::Accepted;
    QTest::newRow("DONT 44 refuses") << Hex("ff fe 2c") << QByteArray() << Answer::Refused;
    // WILL and WONT speak of the server's own side of the option. Only DO and DONT answer the
    // client's offer, so comPort stays None here and in the next row.
    QTest::newRow("WILL 44 is no answer") << Hex("ff fb 2c") << QByteArray() << Answer::None;
    QTest::newRow("WONT 44 is no answer") << Hex("ff fc 2c") << QByteArray() << Answer::None;
    QTest::newRow("DO 44 twice") << Hex("ff fd 2c ff fd 2c") << QByteArray() << Answer::Accepted;
    // The server's last word counts. Unlike a first answer, a change of mind is acknowledged: WONT
    // 44 here, WILL 44 in the next row.
    QTest::newRow("DO 44, then DONT 44")
        << Hex("ff fd 2c ff fe 2c") << Hex("ff fc 2c") << Answer::Refused;
    QTest::newRow("DONT 44, then DO 44")
        << Hex("ff fe 2c ff fd 2c") << Hex("ff fb 2c") << Answer::Accepted;
    QTest::newRow("DO 24") << Hex("ff fd 18") << Hex("ff fc 18") << Answer::None;
    // A repeated request gets no second refusal, which keeps two ends from answering each other
    // without end.
    QTest::newRow("DO 24 twice") << Hex("ff fd 18 ff fd 18") << Hex("ff fc 18") << Answer::None;
    // The DONT in between makes the difference from the plain repeat above: the refusal goes out
    // twice.
    QTest::newRow("DO 24 again after DONT 24")
        << Hex("ff fd 18 ff fe 18 ff fd 18") << Hex("ff fc 18 ff fc 18") << Answer::None;
    QTest::newRow("WILL 1") << Hex("ff fb 01") << Hex("ff fe 01") << Answer::None;
    QTest::newRow("WILL 1 twice") << Hex("ff fb 01 ff fb 01") << Hex("ff fe 01") << Answer::None;
    // The greeting has already offered and asked for both options, so these are answers to it, and
    // answering an answer would be needless traffic.
    QTest::newRow("DO and WILL of BINARY and SGA")
        << Hex("ff fd 00 ff fb 00 ff fd 03 ff fb 03") << QByteArray() << Answer::None;
    QTest::newRow("DONT and WONT of BINARY and SGA")
        << Hex("ff fe 00 ff fc 00 ff fe 03 ff fc 03") << QByteArray() << Answer::None;
    QTest::newRow("DONT and WONT unasked")
        << Hex("ff fe 18 ff fc 01") << QByteArray() << Answer::None;
    // Of these seven commands only WILL ECHO was not covered by the greeting, so DONT ECHO is the
    // whole reply.
    QTest::newRow("all at once, as a server greets")
        << Hex("ff fb 03 ff fd 03 ff fb 01 ff fd 00 ff fb 00 ff fd 2c ff fb 2c") << Hex("ff fe 01")
        << Answer::Accepted;
}

void TestRfc2217::negotiation()
{
    QFETCH(QByteArray, incoming);
    QFETCH(QByteArray, replies);
    QFETCH(Rfc2217Client::Answer, comPort);
    Outcome outcome;
    TakeEveryWay(incoming, outcome);
    if (QTest::currentTestFailed()) return;
    // Negotiation must leave nothing in the line's data.
    QVERIFY(outcome.data.isEmpty());
    QCOMPARE(outcome.replies.toHex(' '), replies.toHex(' '));
    QCOMPARE(outcome.comPort, comPort);
}

void TestRfc2217::repliesHandedOverOnce()
{
    Rfc2217Client client;
    client.Decode(Hex("ff fd 18"));
    client.Decode(Hex("ff fb 01"));
    // Replies gather over several Decode calls and come out in the order of the requests.
    QCOMPARE(client.TakeReplies().toHex(' '), Hex("ff fc 18 ff fe 01").toHex(' '));
    QVERIFY(client.TakeReplies().isEmpty());
    // Taking the replies empties the buffer but not the memory of what was refused, so the
    // repeated DO 24 stays unanswered.
    client.Decode(Hex("ff fd 18"));
    QVERIFY(client.TakeReplies().isEmpty());
}

void TestRfc2217::confirmed_data()
{
    QTest::addColumn<QByteArray>("incoming");
    QTest::addColumn<ComPortSetting>("setting");
    // qint64, so that -1 fits beside the whole range of quint32.
    QTest::addColumn<qint64>("value");  // -1: none recorded

    const auto baud = ComPortSetting::BaudRate;
    // The server replies with the client's command number plus 100: 01 to 05 come back as 65 to 69
    // in hex.
    QTest::newRow("baud 19200") << Hex("ff fa 2c 65 00 00 4b 00 ff f0") << baud << qint64(19200);
    // The four value bytes are 00 00 ff ff once the pairs are undone. The length must be judged
    // after that, as six bytes arrive.
    QTest::newRow("baud holding doubled 0xff")
        << Hex("ff fa 2c 65 00 00 ff ff ff ff ff f0") << baud << qint64(0xffff);
    QTest::newRow("data size 8") << Hex("ff fa 2c 66 08 ff f0") << ComPortSetting::DataSize
                                 << qint64(8);
    QTest::newRow("parity even") << Hex("ff fa 2c 67 03 ff f0") << ComPortSetting::Parity
                                 << qint64(ComPortValue::ParityEven);
    QTest::newRow("two stop bits") << Hex("ff fa 2c 68 02 ff f0") << ComPortSetting::StopSize
                                   << qint64(ComPortValue::TwoStopBits);
    QTest::newRow("RTS on") << Hex("ff fa 2c 69 0b ff f0") << ComPortSetting::Control
                            << qint64(ComPortValue::RtsOn);
    QTest::newRow("the last reply counts")
        << Hex("ff fa 2c 65 00 00 25 80 ff f0 ff fa 2c 65 00 00 4b 00 ff f0") << baud
        << qint64(19200);
    // A value of the wrong length is dropped, not padded or cut: three bytes for a baud rate here,
    // two or none for a data size in the next rows.
    QTest::newRow("baud too short") << Hex("ff fa 2c 65 00 4b 00 ff f0") << baud << qint64(-1);
    QTest::newRow("data size too long")
        << Hex("ff fa 2c 66 00 08 ff f0") << ComPortSetting::DataSize << qint64(-1);
    QTest::newRow("data size empty")
        << Hex("ff fa 2c 66 ff f0") << ComPortSetting::DataSize << qint64(-1);
    QTest::newRow("the client's own command number")
        << Hex("ff fa 2c 01 00 00 4b 00 ff f0") << baud << qint64(-1);
    QTest::newRow("another option") << Hex("ff fa 18 65 00 00 4b 00 ff f0") << baud << qint64(-1);
    // All four value bytes have arrived, but a reply counts only when ff f0 ends it. The late ff
    // f0 then neither records the value nor leaves data.
    QTest::newRow("cut short by a command")
        << Hex("ff fa 2c 65 00 00 4b 00 ff f1 ff f0") << baud << qint64(-1);
    // The start alone would read as 19200, so this fails if an over-long reply is cut to length
    // and recorded.
    QTest::newRow("over-long") << Hex("ff fa 2c 65 00 00 4b 00") + QByteArray(100, '\0') +
                                      Hex("ff f0")
                               << baud << qint64(-1);
    // Dropping one subnegotiation must not spoil the next: the too-long state has to end with its
    // ff f0.
    QTest::newRow("after an over-long one")
        << Hex("ff fa 2c 65") + QByteArray(100, '\0') + Hex("ff f0") +
               Hex("ff fa 2c 65 00 00 4b 00 ff f0")
        << baud << qint64(19200);
}

void TestRfc2217::confirmed()
{
    QFETCH(QByteArray, incoming);
    QFETCH(ComPortSetting, setting);
    QFETCH(qint64, value);
    Outcome outcome;
    TakeEveryWay(incoming, outcome);
    if (QTest::currentTestFailed()) return;
    QVERIFY(outcome.data.isEmpty());
    // Goes through all five settings, so a value recorded under the wrong one fails too. A row
    // with -1 expects every one to be empty.
    for (size_t i = 0; i < kSettings.size(); ++i) {
        const auto expected =
            kSettings[i] == setting && value >= 0 ? std::optional<quint32>(value) : std::nullopt;
        QCOMPARE(outcome.confirmed[i], expected);
    }
}

// Forget clears one setting and leaves the others: the baud rate goes, the data size of 8 stays. A
// later reply is recorded as usual, so a caller can forget, send a command and tell the new
// confirmation from the old one.
void TestRfc2217::forget()
{
    Rfc2217Client client;
    client.Decode(Hex("ff fa 2c 65 00 00 4b 00 ff f0  ff fa 2c 66 08 ff f0"));
    using Value = std::optional<quint32>;
    QCOMPARE(client.Confirmed(ComPortSetting::BaudRate), Value(19200));
    client.Forget(ComPortSetting::BaudRate);
    QCOMPARE(client.Confirmed(ComPortSetting::BaudRate), Value());
    QCOMPARE(client.Confirmed(ComPortSetting::DataSize), Value(8));
    client.Decode(Hex("ff fa 2c 65 00 00 25 80 ff f0"));
    QCOMPARE(client.Confirmed(ComPortSetting::BaudRate), Value(9600));
}

void TestRfc2217::serverSession()
{
    // What ser2net sends after the greeting, five SET commands and the line's 01 ff 02: its own
    // options, ECHO offered, COM-PORT-OPTION taken, a modem state, the five replies, the line.
    const QByteArray incoming =
        Hex("ff fb 03 ff fd 03 ff fb 01 ff fe 01 ff fd 00 ff fb 00 ff fd 2c ff fa 2c 6b 00 ff f0"
            "ff fd 03 ff fa 2c 65 00 00 4b 00 ff f0 ff fa 2c 66 08 ff f0 ff fa 2c 67 01 ff f0"
            "ff fa 2c 68 01 ff f0 ff fa 2c 69 01 ff f0 01 ff ff 02");
    Outcome outcome;
    TakeEveryWay(incoming, outcome);
    if (QTest::currentTestFailed()) return;
    // The modem state (6b) and the server's DONT ECHO leave no trace here, and the second DO SGA
    // draws no reply. The confirmed values stand in the order of kSettings.
    Outcome expected;
    expected.data = Hex("01 ff 02");
    expected.replies = Hex("ff fe 01");
    expected.comPort = Rfc2217Client::Answer::Accepted;
    expected.confirmed = {19200, 8, ComPortValue::ParityNone, ComPortValue::OneStopBit,
                          ComPortValue::NoFlowControl};
    QVERIFY2(outcome == expected, qPrintable(outcome.Text()));
}

KT84V_TEST_MAIN(QCoreApplication, TestRfc2217)
#include "tst_rfc2217.moc"
