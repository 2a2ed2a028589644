// A batch's module, request by request against a module the test plays: what is asked, what is
// written in which order, and the verdict.

#include <QMap>

#include "codec/frame.h"
#include "device/profile.h"
#include "device/registermap.h"
#include "device/requests.h"
#include "master/batch.h"
#include "tests/support/testenv.h"

// Lets QTest carry these types as table columns and QFETCH read them back.
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(BatchVerdict)

namespace {

TransactionResult Answered(const QByteArray &answer)
{
    TransactionResult result;
    result.outcome = Outcome::Ok;
    result.answer = answer;
    return result;
}

// The module on the line: it answers station 0 and its own address, and keeps what is written
// except to stuck.
struct Module {
    int address = 7;
    // The address is held twice, as the station answered to and as a register. Both start at 7 and
    // must agree, since the batch learns the address by reading the register.
    QMap<quint16, quint16> registers = {{Reg::RandomId, 0x5A3C}, {Reg::StationAddress, 7}};
    quint16 stuck = 0;

    TransactionResult Answer(const QByteArray &request)
    {
        const int station = quint8(request.at(0));
        if (station != 0 && station != address) return {};
        // Register and value come high byte first: 01 F4 is register 0x01F4. In a read the last
        // two bytes are the register count, which is not looked at, as one register is always
        // returned.
        const quint16 reg = quint16(quint8(request.at(2)) << 8 | quint8(request.at(3)));
        const quint16 value = quint16(quint8(request.at(4)) << 8 | quint8(request.at(5)));
        if (quint8(request.at(1)) == Fn::WriteRegister) {
            // A write to the stuck register is still echoed like any other, so only the read-back
            // can show that the value was not kept.
            if (reg != stuck) registers[reg] = value;
            // Takes effect for the next request. The echo of this one still carries the old
            // station, as it is the request itself.
            if (reg == Reg::StationAddress) address = value;
            return Answered(request);
        }
        // A register never written reads as 0, the map's default value.
        const quint16 held = registers.value(reg);
        return Answered(MakeFrame(QStringLiteral("%1 03 02 %2 %3")
                                      .arg(station, 2, 16, QLatin1Char('0'))
                                      .arg(held >> 8, 2, 16, QLatin1Char('0'))
                                      .arg(held & 0xFF, 2, 16, QLatin1Char('0'))));
    }
};

QList<Assignment> Profile()
{
    // The rate is assigned first and yet expected to be written last. Address 3 is never expected
    // on the line, as the batch is given 12 to hand out.
    QList<Assignment> profile;
    QString error;
    for (const auto &[name, value] :
         {std::pair{"rate", "19200"}, {"offset1", "0.5"}, {"address", "3"}, {"type2", "PT1000"}})
        Assign(profile, QLatin1String(name), QLatin1String(value), error);
    return profile;
}

QString Hex(const QByteArray &frame)
{
    // Drops the two CRC bytes, so that the expected requests can be written without them.
    return GetHEXString(frame.left(frame.size() - 2)).trimmed();
}

}  // namespace

class TestBatch : public QObject
{
    Q_OBJECT
private slots:
    void module_data();
    void module();
};

void TestBatch::module_data()
{
    QTest::addColumn<QList<int>>("given");
    QTest::addColumn<int>("failAt");  // the request whose result is failure; -1 none
    QTest::addColumn<Outcome>("failure");
    QTest::addColumn<int>("stuck");  // a register that keeps its value
    QTest::addColumn<BatchVerdict>("verdict");
    QTest::addColumn<QStringList>("sent");  // without CRC
    QTest::addColumn<int>("lineRate");      // the batch's line; the profile asks for 19200

    // Both questions go to station 0, which the module answers at any address: first its id, then
    // the address it has now.
    const QString id = "00 03 00 21 00 01";
    const QString own = "00 03 00 01 00 01";
    // Writes and their read-backs alternate. Offset 0.5 goes out as 5 tenths. The address comes
    // last, 0x0C for 12, and its read-back must already go to station 0C, because the module has
    // moved there.
    const QStringList written = {"07 06 01 F4 00 05", "07 03 01 F4 00 01", "07 06 02 59 00 01",
                                 "07 03 02 59 00 01", "07 06 00 01 00 0C", "0C 03 00 01 00 01"};
    const QList<int> none;

    // The rate changes the line: last, the echo its only check.
    const QString rate = "0C 06 00 03 00 06";
    QTest::newRow("alone: the profile, the address, each read back, the rate last")
        << none << -1 << Outcome::Ok << 0 << BatchVerdict::Passed
        << QStringList{id, own} + written + QStringList{rate} << 9600;
    QTest::newRow("a rate the line has already is not written")
        << none << -1 << Outcome::Ok << 0 << BatchVerdict::Passed << QStringList{id, own} + written
        << 19200;
    // Requests count from 0: two questions and six writes and read-backs come first, so request 8
    // is the rate's write.
    QTest::newRow("the rate's echo lost")
        << none << 8 << Outcome::NoAnswer << 0 << BatchVerdict::Failed
        << QStringList{id, own} + written + QStringList{rate} << 9600;
    QTest::newRow("silence on station 0")
        << none << 0 << Outcome::NoAnswer << 0 << BatchVerdict::NoModule << QStringList{id} << 9600;
    QTest::newRow("a second answer") << none << 0 << Outcome::SecondAnswer << 0
                                     << BatchVerdict::NotAlone << QStringList{id} << 9600;
    QTest::newRow("a damaged answer")
        << none << 0 << Outcome::Damaged << 0 << BatchVerdict::NotAlone << QStringList{id} << 9600;
    QTest::newRow("a second answer to the address")
        << none << 1 << Outcome::SecondAnswer << 0 << BatchVerdict::NotAlone << QStringList{id, own}
        << 9600;
    // The module reports address 7, which is in the given list, so the batch ends before any
    // write.
    QTest::newRow("at an address the batch gave")
        << QList<int>{12, 7} << -1 << Outcome::Ok << 0 << BatchVerdict::Configured
        << QStringList{id, own} << 9600;
    // The offset keeps its old value 0 where 5 was written, so the batch ends after the first
    // write and its read-back.
    QTest::newRow("a read-back that differs: nothing more written")
        << none << -1 << Outcome::Ok << int(Reg::Ch1Offset) << BatchVerdict::Mismatch
        << QStringList{id, own} + written.mid(0, 2) << 9600;
    QTest::newRow("a read-back lost: nothing more written")
        << none << 3 << Outcome::NoAnswer << 0 << BatchVerdict::Failed
        << QStringList{id, own} + written.mid(0, 2) << 9600;
    QTest::newRow("a write refused") << none << 2 << Outcome::Exception << 0 << BatchVerdict::Failed
                                     << QStringList{id, own, written[0]} << 9600;
}

void TestBatch::module()
{
    QFETCH(QList<int>, given);
    QFETCH(int, failAt);
    QFETCH(Outcome, failure);
    QFETCH(int, stuck);
    QFETCH(BatchVerdict, verdict);
    QFETCH(QStringList, sent);
    QFETCH(int, lineRate);

    Module module;
    module.stuck = quint16(stuck);
    ModuleBatch batch(Profile(), 12, given, LineSettings{lineRate, false, 0});
    QStringList asked;
    for (QByteArray request = batch.Next(); !request.isEmpty(); request = batch.Next()) {
        // Ends the test if the batch never runs out of requests; the longest row sends 9.
        QVERIFY(asked.size() < 20);
        TransactionResult result = module.Answer(request);
        // The module has already acted on the request by now, so a replaced result stands for a
        // lost or damaged answer, not for an unheard request. The size of asked, before this
        // request is added, is its index.
        if (asked.size() == failAt) result = TransactionResult{failure, {}, 0, 0, {}};
        asked << Hex(request);
        batch.Take(result);
    }
    QCOMPARE(asked, sent);
    QCOMPARE(batch.Verdict(), verdict);
    // Only a failure of request 0, the id question, leaves the batch without an id.
    if (failAt != 0) QCOMPARE(batch.Id(), std::optional<quint16>(0x5A3C));
    if (verdict == BatchVerdict::Passed) QCOMPARE(module.address, 12);
    if (verdict == BatchVerdict::Mismatch) QCOMPARE(batch.ReadBack(), quint16(0));
}

KT84V_TEST_MAIN(QCoreApplication, TestBatch)
#include "tst_batch.moc"
