// The frame codec: framing, CRC and its check, hex text both ways.

#include "codec/frame.h"
#include "tests/support/testenv.h"

class TestCodec : public QObject
{
    Q_OBJECT
private slots:
    void frames_data();
    void frames();
    void hexText_data();
    void hexText();
    void shortFramesNeverCheck();
};

void TestCodec::frames_data()
{
    QTest::addColumn<QString>("text");      // request text without CRC
    QTest::addColumn<QString>("expected");  // the framed bytes as hex text

    QTest::newRow("search probe") << "00 03 00 00 00 05"
                                  << "00 03 00 00 00 05 84 18";
    QTest::newRow("read CH1") << "01 03 00 28 00 01"
                              << "01 03 00 28 00 01 04 02";
    QTest::newRow("read CH1 and CH2") << "01 03 00 28 00 02"
                                      << "01 03 00 28 00 02 44 03";
    QTest::newRow("check value of 123456789") << "31 32 33 34 35 36 37 38 39"
                                              << "31 32 33 34 35 36 37 38 39 37 4B";
    QTest::newRow("lower case, single digits") << " 1 3 0 28 0 1 "
                                               << "01 03 00 28 00 01 04 02";
}

void TestCodec::frames()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    const QByteArray frame = MakeFrame(text);
    QCOMPARE(GetHEXString(frame), expected);
    QCOMPARE(GetByteArrForHexString(expected, " "), frame);
    QVERIFY(CheckCRC(frame, int(frame.size())));

    quint8 crcL = 0;
    quint8 crcH = 0;
    GetCRC(frame, int(frame.size()) - 2, crcL, crcH);
    QCOMPARE(crcL, quint8(frame.at(frame.size() - 2)));
    QCOMPARE(crcH, quint8(frame.at(frame.size() - 1)));

    // Every change of any single byte, CRC bytes included, is caught.
    for (int at = 0; at < frame.size(); ++at) {
        for (int flip = 1; flip < 256; ++flip) {
            QByteArray damaged = frame;
            damaged[at] = char(damaged.at(at) ^ flip);
            if (CheckCRC(damaged, int(damaged.size())))
                QFAIL(qPrintable(QStringLiteral("byte %1 xor %2 passes").arg(at).arg(flip)));
        }
    }
}

void TestCodec::hexText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");  // empty: the text is invalid

    QTest::newRow("two bytes") << "0A FF" << QByteArray("\x0A\xFF", 2);
    QTest::newRow("outer blanks, one digit, lower case") << " 0a 3 " << QByteArray("\x0A\x03", 2);
    QTest::newRow("zero byte") << "00" << QByteArray(1, '\0');
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("only blanks") << "   " << QByteArray();
    QTest::newRow("empty piece") << "0A  FF" << QByteArray();
    QTest::newRow("three digits") << "0A 123" << QByteArray();
    QTest::newRow("not hex") << "0A 0G" << QByteArray();
    QTest::newRow("sign") << "+1" << QByteArray();
    QTest::newRow("prefix") << "0x" << QByteArray();
    QTest::newRow("tab delimiter") << "0A\tFF" << QByteArray();
    QTest::newRow("full-width digit") << QString::fromUtf8("０A") << QByteArray();
}

void TestCodec::hexText()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    QCOMPARE(GetByteArrForHexString(text, " "), bytes);
    if (bytes.isEmpty()) {
        // An invalid request is never framed as if it were the empty one.
        QVERIFY(MakeFrame(text).isEmpty());
    } else {
        QCOMPARE(GetByteArrForHexString(GetHEXString(bytes), " "), bytes);
    }
}

void TestCodec::shortFramesNeverCheck()
{
    // Two bytes that are the CRC of nothing (FF FF) still are no frame.
    const QByteArray crcOfNothing("\xFF\xFF", 2);
    for (int n = 0; n <= 2; ++n) QVERIFY(!CheckCRC(crcOfNothing.left(n), n));
    QCOMPARE(GetHEXString(QByteArray("\x0A\xFF", 2)), QString("0A FF"));
    // A count beyond the data reads nothing past its end.
    const QByteArray frame = MakeFrame("01 03 00 28 00 01");
    QVERIFY(!CheckCRC(frame, int(frame.size()) + 5));
    QVERIFY(!CheckCRC(frame, -1));
}

KT84V_TEST_MAIN(QCoreApplication, TestCodec)
#include "tst_codec.moc"
