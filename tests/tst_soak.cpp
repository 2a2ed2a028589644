// The real window against the simulated module for hundreds of requests of every kind, with
// faults injected at random from a fixed seed: no answer, a damaged CRC, an exception, a late
// answer, noise on the line, and the device vanishing and coming back. In virtual time, and for
// a few requests over real timers with the module on a pseudo-terminal.
//
// KT84V_SOAK_REQUESTS sets the number of requests in virtual time (300 by default); with
// KT84V_SOAK_MEMORY set the peak and current memory are printed at every thousand requests.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRandomGenerator>
#include <cstdio>

#include "app/controlnames.h"
#include "app/frmmain.h"
#include "codec/frame.h"
#include "device/registermap.h"
#include "device/requests.h"
#include "device/responses.h"
#include "sim/simmoduleonpty.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/testenv.h"
#include "tests/support/virtualmodule.h"
#include "tests/support/windowrig.h"

namespace {

constexpr quint32 kSeed = 20261231;
constexpr int kAnswerWaitMs = 5000;
// Enough for the device to go and come back once over real timers.
constexpr int kPtyRequests = 20;

enum class Fault { None, NoAnswer, DamagedCrc, Exception, LateAnswer, Noise, Vanish };

const QStringList kBauds = {"300",   "600",   "1200",  "2400",  "4800",  "9600",
                            "19200", "38400", "43000", "56000", "57600", "115200"};

// What each field shows of the module's register behind it.
struct FieldSource {
    const char *field;
    quint16 reg;
    enum { Temperature, Tenths, Unsigned, List } kind;
    QStringList entries;
};

const QList<FieldSource> &Sources()
{
    static const QList<FieldSource> sources = {
        {"CH1", 0x0028, FieldSource::Temperature, {}},
        {"CH2", 0x0029, FieldSource::Temperature, {}},
        {"NtcTemp", 0x0005, FieldSource::Temperature, {}},
        {"just1", 0x01F4, FieldSource::Tenths, {}},
        {"just2", 0x01F5, FieldSource::Tenths, {}},
        {"fhGPRSaddr", 0x0001, FieldSource::Unsigned, {}},
        {"random_ID", 0x0021, FieldSource::Unsigned, {}},
        {"bt", 0x0003, FieldSource::List, kBauds},
        {"usart_stop", 0x0008, FieldSource::List, {"1.0", "1.5", "2.0"}},
        {"usart_PS", 0x0009, FieldSource::List, {"NONE", "ODD", "EVEN"}},
        {"Array_type_CH1", 0x0258, FieldSource::List, {"PT100", "PT1000"}},
        {"Array_type_CH2", 0x0259, FieldSource::List, {"PT100", "PT1000"}},
    };
    return sources;
}

// The fields each awaited answer fills.
QStringList AnsweredFields(int pending)
{
    static const QHash<int, QStringList> fields = {
        {Pending::ReadCh1, {"CH1"}},
        {Pending::ReadCh2, {"CH2"}},
        {Pending::ReadTemps, {"CH1", "CH2"}},
        {Pending::ReadModuleTemp, {"NtcTemp"}},
        {Pending::ReadStationAddress, {"fhGPRSaddr"}},
        {Pending::ReadBaudRate, {"bt"}},
        {Pending::ReadId, {"random_ID"}},
        {Pending::ReadType1, {"Array_type_CH1"}},
        {Pending::ReadType2, {"Array_type_CH2"}},
        {Pending::ReadTypes, {"Array_type_CH1", "Array_type_CH2"}},
        {Pending::ReadOffset1, {"just1"}},
        {Pending::ReadOffset2, {"just2"}},
        {Pending::ReadOffsets, {"just1", "just2"}},
        {Pending::ReadStopBits, {"usart_stop"}},
        {Pending::ReadParity, {"usart_PS"}},
    };
    return fields.value(pending);
}

// The text a field shows for the module's present register value.
QString Expected(const SimModuleCore &module, const QString &field)
{
    for (const FieldSource &s : Sources()) {
        if (field != QLatin1String(s.field)) continue;
        const quint16 raw = module.ReadRegister(s.reg).value_or(0);
        switch (s.kind) {
            case FieldSource::Temperature:
                if (qint16(raw) == -2048) return "错误";
                return QString::number(qint16(raw) / 10.0, 'g', 7);
            case FieldSource::Tenths:
                return QString::number(qint16(raw) / 10.0, 'g', 7);
            case FieldSource::Unsigned:
                return QString::number(raw);
            case FieldSource::List:
                return raw == 8 && s.entries == kBauds ? "9600" : s.entries.value(raw);
        }
    }
    qFatal("no source for %s", qPrintable(field));
}

// The fault for the next request, in the shares the soak wants them.
Fault ChooseFault(QRandomGenerator &random)
{
    const int roll = int(random.bounded(100));
    return roll < 62   ? Fault::None
           : roll < 69 ? Fault::NoAnswer
           : roll < 76 ? Fault::DamagedCrc
           : roll < 83 ? Fault::Exception
           : roll < 90 ? Fault::LateAnswer
           : roll < 97 ? Fault::Noise
                       : Fault::Vanish;
}

// After the device came back the request goes out as usual.
bool AnswerExpected(Fault fault)
{
    return fault == Fault::None || fault == Fault::Exception || fault == Fault::LateAnswer ||
           fault == Fault::Vanish;
}

using Change = QPair<QString, QString>;  // a field and a value it took

// Every value any field takes, as it takes it.
void RecordChanges(frmMain &window, QList<Change> &changes)
{
    for (const FieldSource &s : Sources()) {
        if (auto *box = window.findChild<QLineEdit *>(s.field)) {
            QObject::connect(box, &QLineEdit::textChanged, &window,
                             [&changes, name = QString(s.field)](const QString &t) {
                                 changes.append({name, t});
                             });
        } else {
            auto *list = Find<QComboBox>(window, s.field);
            QObject::connect(list, qOverload<int>(&QComboBox::currentIndexChanged), &window,
                             [&changes, list, name = QString(s.field)] {
                                 changes.append({name, list->currentText()});
                             });
        }
    }
}

// The device goes while the port is open: the window says so once and closes the port. Once
// the device is back, the port opens again.
template <typename Module>
void GoneAndBack(Module &sim, frmMain &window, VirtualTime *time, const MessageRecorder &messages)
{
    sim.Stop();
    const int shown = int(messages.shown.size());
    WaitUntil(
        time, [&] { return messages.shown.size() > shown; }, kAnswerWaitMs);
    QCOMPARE(int(messages.shown.size()), shown + 1);
    QCOMPARE(messages.shown.last().text, QString("串口已断开!"));
    QVERIFY(Find(window, "cmdOpenPort")->isEnabled());
    QVERIFY(!Find(window, "cmdClosePort")->isEnabled());
    QVERIFY(Find(window, "Command1")->isEnabled());
    QVERIFY(sim.Start());
    Click(window, "cmdOpenPort");
    QVERIFY(Find(window, "cmdClosePort")->isEnabled());
    QVERIFY(!Find(window, "Command1")->isEnabled());
}

// The values the writes send, the fault the module commits on the next request, and nothing
// left over on the line. The line settings stay as they are, or the module would go.
template <typename Module>
void SetUpRequest(Module &sim, frmMain &window, Fault fault, QRandomGenerator &random)
{
    for (const char *offset : {"just1", "just2"})
        Set(window, QString("%1=%2").arg(offset).arg((int(random.bounded(256)) - 128) / 10.0));
    Set(window, QString("Array_type_CH1=#%1").arg(random.bounded(2)));
    Set(window, QString("Array_type_CH2=#%1").arg(random.bounded(2)));
    Set(window, "bt=#5");
    Set(window, "usart_stop=#0");
    Set(window, "usart_PS=#0");
    Set(window, "fhGPRSaddr=1");
    sim.Update([&](SimModuleCore &m) {
        m.faults = {};
        m.faults.noAnswer = fault == Fault::NoAnswer;
        m.faults.damageCrc = fault == Fault::DamagedCrc;
        m.faults.exception = fault == Fault::Exception ? quint8(1 + random.bounded(4)) : 0;
        m.faults.extraDelayMs = fault == Fault::LateAnswer ? int(100 + random.bounded(400)) : 0;
        if (fault == Fault::Noise) {
            for (int n = int(1 + random.bounded(40)); n > 0; --n)
                m.faults.garbage.append(char(random.bounded(256)));
        }
    });
    sim.TakeRequests();
    sim.TakeSent();
}

// What the log added after the marker.
QStringList LinesAfter(frmMain &window, const QString &marker)
{
    const QStringList lines = LogLines(window);
    return lines.mid(lines.lastIndexOf(marker) + 1);
}

// Presses the request's button and waits for what the fault lets come of it.
void Send(frmMain &window, VirtualTime *time, const RequestSpec &request, Fault fault,
          const QString &marker)
{
    Click(window, RequestButton(request.id));
    if (AnswerExpected(fault)) {
        QVERIFY(WaitUntil(
            time, [&] { return LinesAfter(window, marker).contains("接收: "); }, kAnswerWaitMs));
    } else {
        // Silence, or what came was no answer to it: the log says which.
        const QString outcome = fault == Fault::NoAnswer ? "无应答: " : "应答无效: ";
        QVERIFY(WaitUntil(
            time, [&] { return !LinesAfter(window, marker).filter(outcome).isEmpty(); },
            kAnswerWaitMs));
    }
}

// What went over the line for one request, each way.
struct Exchange {
    QByteArray heard;
    QByteArray answer;  // when valid
    bool valid = false;
    bool exception = false;
};

// The module heard the request once, and sent one valid answer exactly when the fault let it.
template <typename Module>
void TakeExchange(Module &sim, int index, const RequestSpec &request, Fault fault, Exchange &line)
{
    const QList<QByteArray> heard = sim.TakeRequests();
    const QList<QByteArray> sent = sim.TakeSent();
    QCOMPARE(heard.size(), 1);
    line.heard = heard[0];
    line.valid = sent.size() == 1 && CheckCRC(sent[0], int(sent[0].size()));
    QVERIFY2(
        line.valid == AnswerExpected(fault),
        qPrintable(QString("request %1: %2").arg(index).arg(QString::fromUtf8(request.caption))));
    if (!line.valid) return;
    line.answer = sent[0];
    line.exception = quint8(line.answer.at(1)) & 0x80;
}

// Every valid answer is logged, then what became of the request, and nothing else.
void CheckLog(frmMain &window, const QString &marker, const RequestSpec &request, Fault fault,
              const Exchange &line)
{
    QStringList expectedLog = {"发送: ", GetHEXString(line.heard)};
    if (line.valid) expectedLog << "接收: " << GetHEXString(line.answer);
    QStringList got = LinesAfter(window, marker);
    const auto outcome = [&got](const QString &start) {
        return !got.isEmpty() && got.takeLast().startsWith(start);
    };
    if (line.exception) {
        const QString code =
            QStringLiteral("%1").arg(quint8(line.answer.at(2)), 2, 16, QLatin1Char('0')).toUpper();
        QVERIFY(outcome("异常应答: " + code));
    }
    if (fault == Fault::NoAnswer) QVERIFY(outcome("无应答: "));
    if (fault == Fault::DamagedCrc || fault == Fault::Noise) QVERIFY(outcome("应答无效: "));
    if (line.valid && !line.exception && request.pendingCode == Pending::WriteOnly) {
        const std::optional<RegisterWrite> written = SingleRegisterWrite(line.heard);
        const QList<quint16> lineSettings = {Reg::StationAddress, Reg::BaudRate, Reg::StopBits,
                                             Reg::Parity};
        if (written && lineSettings.contains(written->reg)) QVERIFY(outcome("模块"));
        QVERIFY(outcome("设置成功"));
    }
    QCOMPARE(got, expectedLog);
}

// No field ever showed a value the module did not send for it; the fields the answer fills show
// the module's values, and those the request clears are blank.
void CheckFields(frmMain &window, const SimModuleCore &module, const RequestSpec &request,
                 const Exchange &line, const QList<Change> &changes)
{
    const QStringList filled =
        line.valid && !line.exception ? AnsweredFields(request.pendingCode) : QStringList();
    for (const auto &[field, value] : changes) {
        const bool blank = value.trimmed().isEmpty();
        QVERIFY2(
            blank || (filled.contains(field) && value == Expected(module, field)),
            qPrintable(QString("%1: %2 shows %3").arg(RequestButton(request.id), field, value)));
    }
    for (const QString &field : filled) QCOMPARE(Shown(window, field), Expected(module, field));
    for (Field cleared : request.cleared) {
        const QString field = FieldControlName(cleared);
        if (!filled.contains(field)) QVERIFY(Shown(window, field).trimmed().isEmpty());
    }
}

// The soak itself, on COM4, on the window's time (virtual when given).
template <typename Module>
void Soak(Module &sim, frmMain &window, VirtualTime *time, int requests,
          const MessageRecorder &messages)
{
    const bool reportMemory = qEnvironmentVariableIsSet("KT84V_SOAK_MEMORY");
    QRandomGenerator random(kSeed);

    Set(window, "Combt=#5");
    Set(window, "Slaveaddr=1");
    Click(window, "cmdOpenPort");
    QVERIFY(Find(window, "cmdClosePort")->isEnabled());
    QList<Change> changes;
    RecordChanges(window, changes);

    QHash<Fault, int> counts;
    int validAnswers = 0;
    for (int i = 0; i < requests; ++i) {
        const RequestSpec &request =
            RequestCatalogue().at(int(random.bounded(RequestCatalogue().size())));
        const Fault fault = ChooseFault(random);
        ++counts[fault];
        if (fault == Fault::Vanish) {
            GoneAndBack(sim, window, time, messages);
            if (QTest::currentTestFailed()) return;
        }
        SetUpRequest(sim, window, fault, random);
        changes.clear();
        // The log keeps only its last lines: what this request adds follows a marker.
        const QString marker = QStringLiteral("-- %1 --").arg(i);
        window.AddMonitorLine(marker);
        Send(window, time, request, fault, marker);
        if (QTest::currentTestFailed()) return;
        Exchange line;
        TakeExchange(sim, i, request, fault, line);
        if (QTest::currentTestFailed()) return;
        CheckLog(window, marker, request, fault, line);
        if (QTest::currentTestFailed()) return;
        if (line.valid) ++validAnswers;
        CheckFields(window, sim.State(), request, line, changes);
        if (QTest::currentTestFailed()) return;

        if (reportMemory && (i + 1) % 1000 == 0) {
            std::printf("after %5d requests: peak %ld KiB, resident %ld KiB\n", i + 1,
                        StatusKiB("VmHWM:"), StatusKiB("VmRSS:"));
            std::fflush(stdout);
        }
    }
    std::printf(
        "%d requests, %d valid answers; faults: none %d, no answer %d, damaged CRC %d, "
        "exception %d, late answer %d, noise %d, device gone and back %d\n",
        requests, validAnswers, counts[Fault::None], counts[Fault::NoAnswer],
        counts[Fault::DamagedCrc], counts[Fault::Exception], counts[Fault::LateAnswer],
        counts[Fault::Noise], counts[Fault::Vanish]);
    QVERIFY(counts[Fault::Vanish] >= 1);
    QCOMPARE(messages.Texts().filter("串口已断开!").size(), counts[Fault::Vanish]);
    QCOMPARE(messages.shown.size(), counts[Fault::Vanish]);
}

}  // namespace

class TestSoak : public QObject
{
    Q_OBJECT
private slots:
    void soak_data();
    void soak();
};

void TestSoak::soak_data()
{
    QTest::addColumn<bool>("onPty");
    QTest::addColumn<int>("requests");
    const int asked = qEnvironmentVariableIntValue("KT84V_SOAK_REQUESTS");
    QTest::newRow("virtual time") << false << (asked > 0 ? asked : 300);
    QTest::newRow("pseudo-terminal") << true << kPtyRequests;
}

void TestSoak::soak()
{
    QFETCH(bool, onPty);
    QFETCH(int, requests);
    MessageRecorder messages;
    if (!onPty) {
        FakeWindow fake({4});
        VirtualModule sim(fake.time, *fake.sio, 4);
        sim.Start();
        Soak(sim, *fake.window, &fake.time, requests, messages);
        return;
    }
    SimModuleOnPty sim;
    QVERIFY(sim.Start());
    const QString link = TestRoot() + "/soak-module";
    QVERIFY(sim.PlaceLink(link));  // a stable path across the device's comings and goings
    MapPorts({{4, link}});
    frmMain window;
    Soak(sim, window, nullptr, requests, messages);
}

KT84V_TEST_MAIN(QApplication, TestSoak)
#include "tst_soak.moc"
