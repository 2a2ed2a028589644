// The simulated module: how it answers, and its line on a pseudo-terminal.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cmath>

#include "codec/frame.h"
#include "device/registermap.h"
#include "platform/usersettings.h"
#include "serial/porttable.h"
#include "sim/simmoduleonpty.h"
#include "tests/support/testenv.h"

namespace {

// Turns spaced hex text into bytes and adds no CRC, unlike MakeFrame. Rows that spell out their
// CRC this way hold it independently of the CRC code, and a frame can be given a wrong CRC on
// purpose.
QByteArray Hex(const char *text)
{
    return GetByteArrForHexString(QString::fromLatin1(text), " ");
}

// The tool's end of the line, in plain POSIX calls: independent of the code under test.
class RawLine
{
public:
    // Opens the device and sets the line up. If the open fails, fd_ stays -1 and the settings are
    // skipped, so tests check IsOpen() where a missing device should show as such and not as
    // silence.
    RawLine(const QString &device, speed_t speed, bool twoStopBits = false)
    {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
        // O_NONBLOCK keeps read() and write() from hanging; the waiting is left to poll() in Ask.
        fd_ = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) return;
        // Raw mode is needed because frames are binary: in the usual terminal mode the function
        // code 03 would be taken as Ctrl-C, 0A and 0D could be translated, and echo would send the
        // module's answer back to it.
        termios tio{};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, speed);
        // termios knows one stop bit or, with CSTOPB, two. There is no setting for one and a half.
        if (twoStopBits) tio.c_cflag |= CSTOPB;
        ::tcsetattr(fd_, TCSANOW, &tio);
    }
    ~RawLine()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    bool IsOpen() const { return fd_ >= 0; }

    // Sends a request and collects what comes until `quietMs` pass without a byte.
    QByteArray Ask(const QByteArray &request, int quietMs = 600)
    {
        // A short or failed write gives an empty result, which the caller can't tell from a module
        // that kept silent.
        if (::write(fd_, request.constData(), size_t(request.size())) != request.size()) return {};
        QByteArray answer;
        pollfd p{fd_, POLLIN, 0};
        // The quiet time starts anew after each chunk, so an answer in pieces, or several answers
        // in a row, is collected whole as long as no gap reaches quietMs. The price is that every
        // call, answered or not, normally lasts at least quietMs.
        while (::poll(&p, 1, quietMs) > 0) {
            char chunk[256];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            // End of file or a read error, such as the other end having closed, ends the answer
            // with what has come so far.
            if (n <= 0) break;
            answer.append(chunk, int(n));
        }
        return answer;
    }

private:
    int fd_ = -1;
};

// The answer of a station to a read of its ID register, as hex text.
QString IdAnswer(int station, int id)
{
    // The ID goes out high byte first: station 7 with ID 258 gives 07 03 02 01 02 and the CRC. The
    // ID must lie in 0-65535, or the high byte would print as more than two digits.
    return GetHEXString(
        MakeFrame(QString::asprintf("%02X 03 02 %02X %02X", station, id >> 8, id & 0xFF)));
}

// Each station's answer to a read of its ID register, as hex text; empty for silence.
QStringList AskIds(RawLine &line, const QList<int> &stations)
{
    // The stations are asked one after the other, each question waiting out the quiet time of the
    // one before, so answers can't run into each other and keep the order of `stations`. Address 0
    // is the exception: what several modules answer lands in one entry.
    QStringList answers;
    for (const int station : stations)
        answers << GetHEXString(
            line.Ask(MakeFrame(QString::asprintf("%02X 03 00 21 00 01", station))));
    return answers;
}

// Starts kt84v-sim in the test's folder and waits for its device line.
bool StartSim(TestProcess &sim, const QStringList &arguments)
{
    // A relative --link path is resolved against this folder, which keeps the links the tests
    // create inside the test's own root.
    sim.setWorkingDirectory(TestRoot());
    sim.start(KT84V_SIM_PROGRAM, arguments);
    // True once the program has written to stdout; false if it failed to start, ended without
    // output or stayed silent for 10 seconds. Callers then take the first line as the device path.
    return sim.waitForReadyRead(10000);
}

}  // namespace

// Tests the simulator at three levels: SimModuleCore called directly with frames, SimModuleOnPty
// reached through a real pseudo-terminal, and the kt84v-sim program run as a child process. Qt
// Test runs a slot once for each row of the _data slot of the same name. Modules and processes are
// local to a test, so nothing written to one carries over into the next row.
class TestSim : public QObject
{
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void writesReadBack();
    void writeAllOrNothing();
    void probeErrors_data();
    void probeErrors();
    void noise_data();
    void noise();
    void noiseSeeded();
    void lineSettingsAfterAnswer();
    void faults();
    void lineCheck_data();
    void lineCheck();
    void rateChangeOnTheLine();
    void answerPacedAtRate();
    void severalModules();
    void program();
    void programServesSeveral_data();
    void programServesSeveral();
    void programFollowsStdin_data();
    void programFollowsStdin();
    void programRejectsBadOptions();
    void programProbeErrors();
    void programRejectsBadProbeErrors_data();
    void programRejectsBadProbeErrors();
    void comMappingTakenBack();
};

// Temperatures travel as tenths of a degree in 16-bit two's complement: 00 FD is 253, or 25.3, and
// FF 38 is -200, or -20.0. An exception answer carries the function code with its top bit set and
// then the error code, so a refused 03 comes back as 83 and a refused 10 as 90.
void TestSim::answers_data()
{
    QTest::addColumn<QByteArray>("request");  // whole frame, CRC included
    QTest::addColumn<QByteArray>("answer");   // empty: silence

    const auto frame = [](const char *text) { return MakeFrame(QString::fromLatin1(text)); };
    QTest::newRow("read CH1") << frame("01 03 00 28 00 01") << Hex("01 03 02 00 FD 79 C5");
    QTest::newRow("read CH1 and CH2")
        << frame("01 03 00 28 00 02") << Hex("01 03 04 00 FD FF 38 2B E1");
    // Five registers make ten data bytes (0A). The second holds the module's address, 1, and the
    // fourth its rate index, 5, which is 9600. The answer carries the real address and not the 0
    // that was asked, which is how a search learns it.
    QTest::newRow("search probe at address 0")
        << frame("00 03 00 00 00 05") << frame("01 03 0A 00 54 00 01 00 00 00 05 00 00");
    QTest::newRow("address 0 answered with own address")
        << frame("00 03 00 28 00 01") << Hex("01 03 02 00 FD 79 C5");
    QTest::newRow("function 06 echoed") << frame("01 06 01 F4 FF FB") << frame("01 06 01 F4 FF FB");
    // The values are 1.0 (00 0A) and -1.0 (FF F6). The answer repeats the start register and the
    // register count but leaves out the byte count and the data.
    QTest::newRow("function 10 answered")
        << frame("01 10 01 F4 00 02 04 00 0A FF F6") << frame("01 10 01 F4 00 02");
    QTest::newRow("enter settings") << frame("01 06 01 0A 00 01") << frame("01 06 01 0A 00 01");
    QTest::newRow("unknown function: 01") << frame("01 04 00 28 00 01") << frame("01 84 01");
    QTest::newRow("unknown register: 02") << frame("01 03 01 00 00 01") << frame("01 83 02");
    QTest::newRow("read-only register: 02") << frame("01 06 00 28 00 01") << frame("01 86 02");
    // 00 80 is 128 tenths. The register exists and can be written, so the error is 03 for the
    // value and not 02 for the register.
    QTest::newRow("offset 12.8: 03") << frame("01 06 01 F4 00 80") << frame("01 86 03");
    QTest::newRow("rate 43000: 03") << frame("01 06 00 03 00 08") << frame("01 86 03");
    QTest::newRow("address 0 written: 03") << frame("01 06 00 01 00 00") << frame("01 86 03");
    QTest::newRow("read of 0 registers: 03") << frame("01 03 00 28 00 00") << frame("01 83 03");
    // Three data bytes follow, so the byte count agrees with the frame; it is wrong because two
    // registers need four.
    QTest::newRow("byte count wrong: 03")
        << frame("01 10 01 F4 00 02 03 00 0A FF") << frame("01 90 03");
    // From here on the module must stay silent and not send an exception: on a shared line, an
    // answer to a frame meant for another station or damaged on the way would collide with the
    // right one.
    QTest::newRow("other address ignored") << frame("02 03 00 28 00 01") << QByteArray();
    QTest::newRow("bad CRC ignored") << Hex("01 03 00 28 00 01 04 03") << QByteArray();
    QTest::newRow("too short ignored") << Hex("01 03 41") << QByteArray();
    QTest::newRow("empty ignored") << QByteArray() << QByteArray();
}

// Frames are compared as hex text so that a failure prints readable bytes.
void TestSim::answers()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    SimModuleCore module;
    QCOMPARE(GetHEXString(module.HandleRequest(request)), GetHEXString(answer));
}

void TestSim::writesReadBack()
{
    SimModuleCore module;
    // 200 tenths is 20.0. With the offset of -5 tenths written next, CH1 must read 195.
    module.SetMeasured(1, 200);
    module.HandleRequest(MakeFrame("01 06 01 F4 FF FB"));  // CH1 offset -0.5
    module.HandleRequest(MakeFrame("01 06 02 59 00 01"));  // CH2 PT1000
    // ReadRegister gives the raw 16 bits, so -5 shows as 0xFFFB.
    QCOMPARE(module.ReadRegister(0x01F4), std::optional<quint16>(0xFFFB));
    QCOMPARE(module.ReadRegister(0x0028), std::optional<quint16>(195));  // measured + offset
    QCOMPARE(module.ReadRegister(0x0259), std::optional<quint16>(1));

    // F8 00 is -2048. With the offset of -5 still in force, adding it would give -2053 (F7 FB),
    // and the tool would no longer recognise the fault value.
    module.SetSensorOpen(1, true);  // an open sensor reads -2048, offset or not
    QCOMPARE(GetHEXString(module.HandleRequest(MakeFrame("01 03 00 28 00 01"))),
             GetHEXString(MakeFrame("01 03 02 F8 00")));
}

void TestSim::writeAllOrNothing()
{
    SimModuleCore module;
    // The second offset (12.8) is out of range, so neither is written.
    QCOMPARE(GetHEXString(module.HandleRequest(MakeFrame("01 10 01 F4 00 02 04 00 0A 00 80"))),
             GetHEXString(MakeFrame("01 90 03")));
    // The first value, 00 0A, is valid by itself. A module that stored registers while still
    // checking them would leave 10 here.
    QCOMPARE(module.ReadRegister(0x01F4), std::optional<quint16>(0));
}

// The expected reading is the measured value plus bias, drift so far and offset, rounded to a
// tenth. Bias belongs to one channel, drift moves both, and the offset written here touches CH1
// alone.
void TestSim::probeErrors_data()
{
    QTest::addColumn<double>("bias1");
    QTest::addColumn<double>("bias2");
    QTest::addColumn<double>("drift");  // degrees a minute
    QTest::addColumn<int>("clockMs");
    QTest::addColumn<int>("offset1");  // tenths, written to the module
    QTest::addColumn<bool>("open1");
    QTest::addColumn<int>("ch1");  // tenths read; CH1 measures 25.3, CH2 -20.0
    QTest::addColumn<int>("ch2");

    QTest::newRow("none") << 0.0 << 0.0 << 0.0 << 60000 << 0 << false << 253 << -200;
    QTest::newRow("none, offset -0.5") << 0.0 << 0.0 << 0.0 << 60000 << -5 << false << 248 << -200;
    QTest::newRow("bias 0.7") << 0.7 << 0.0 << 0.0 << 0 << 0 << false << 260 << -200;
    QTest::newRow("bias 0.7, offset -0.7") << 0.7 << 0.0 << 0.0 << 0 << -7 << false << 253 << -200;
    QTest::newRow("bias of CH2 -0.5") << 0.0 << -0.5 << 0.0 << 0 << 0 << false << 253 << -205;
    // 0.04 is 0.4 of a tenth: 253.4 rounds back to 253.
    QTest::newRow("bias 0.04 under a tenth")
        << 0.04 << 0.0 << 0.0 << 0 << 0 << false << 253 << -200;
    QTest::newRow("drift 0.5 at 0 s") << 0.0 << 0.0 << 0.5 << 0 << 0 << false << 253 << -200;
    // Half a minute at 0.5 a minute is 2.5 tenths. CH1 comes to 255.5 and reads 256, CH2 comes to
    // -197.5 and reads -198; rounding halves upwards would give -197.
    QTest::newRow("drift 0.5 at 30 s, halves away from 0")
        << 0.0 << 0.0 << 0.5 << 30000 << 0 << false << 256 << -198;
    QTest::newRow("drift 0.5 at 60 s") << 0.0 << 0.0 << 0.5 << 60000 << 0 << false << 258 << -195;
    QTest::newRow("drift -0.5 at 60 s") << 0.0 << 0.0 << -0.5 << 60000 << 0 << false << 248 << -205;
    // 253 + 7 + 5 - 7 = 258 on CH1: the offset cancels the bias and leaves the drift. CH2 has the
    // drift alone: -200 + 5 = -195.
    QTest::newRow("bias and drift") << 0.7 << 0.0 << 0.5 << 60000 << -7 << false << 258 << -195;
    // The fault value replaces the reading of CH1 as a whole, whatever its errors and offset,
    // while CH2 goes on drifting.
    QTest::newRow("open sensor, bias and drift")
        << 0.7 << 0.0 << 0.5 << 60000 << 0 << true << int(SensorFault) << -195;
}

void TestSim::probeErrors()
{
    QFETCH(double, bias1);
    QFETCH(double, bias2);
    QFETCH(double, drift);
    QFETCH(int, clockMs);
    QFETCH(int, offset1);
    QFETCH(bool, open1);
    QFETCH(int, ch1);
    QFETCH(int, ch2);

    SimModuleCore module;
    // A clock under the test's control puts the module at an exact point of its drift without
    // waiting.
    module.SetClock([&clockMs] { return qint64(clockMs); });
    module.SetBias(1, bias1);
    module.SetBias(2, bias2);
    module.SetDrift(drift);
    module.SetSensorOpen(1, open1);
    // The step through qint16 gives the two's complement bits the register expects: -5 becomes
    // 0xFFFB, sent as FF FB.
    const quint16 offset = quint16(qint16(offset1));
    const QByteArray write =
        MakeFrame(QString::asprintf("01 06 01 F4 %02X %02X", offset >> 8, offset & 0xFF));
    // The echo proves the offset was accepted. A refused write would otherwise show up below as a
    // puzzling wrong temperature.
    QCOMPARE(module.HandleRequest(write), write);
    // Both sides are narrowed to qint16, so negative readings and the fault value compare as
    // signed numbers.
    QCOMPARE(qint16(module.ReadRegister(Reg::Ch1Temp).value()), qint16(ch1));
    QCOMPARE(qint16(module.ReadRegister(Reg::Ch2Temp).value()), qint16(ch2));
}

void TestSim::noise_data()
{
    QTest::addColumn<double>("sd");
    QTest::newRow("0.1") << 0.1;
    QTest::newRow("0.5") << 0.5;
}

// Checks the noise by its statistics over 2000 reads. With sd 0.5 the mean scatters by about 0.5 /
// sqrt(2000) = 0.011, against a limit of 0.03. Rounding to tenths widens sd 0.1 to about 0.104,
// well inside the 20 % allowed.
void TestSim::noise()
{
    QFETCH(double, sd);
    SimModuleCore module;
    module.SetNoise(sd);
    constexpr int reads = 2000;
    double sum = 0;  // of the errors from the measured 25.3
    double squares = 0;
    for (int i = 0; i < reads; ++i) {
        // The error is in whole tenths, hence the division by 10 for the sum and by 100 for the
        // squares, which turns both into degrees.
        const int error = qint16(module.ReadRegister(Reg::Ch1Temp).value()) - 253;
        sum += error / 10.0;
        squares += error * error / 100.0;
    }
    const double meanError = sum / reads;
    // The mean of the squares less the square of the mean is the variance, so a constant shift is
    // not counted as noise.
    const double measuredSd = std::sqrt(squares / reads - meanError * meanError);
    QVERIFY2(std::abs(meanError) < 0.03, qPrintable(QString::number(meanError)));
    QVERIFY2(std::abs(measuredSd - sd) < 0.2 * sd, qPrintable(QString::number(measuredSd)));
}

void TestSim::noiseSeeded()
{
    // Takes the module by reference because each read moves its noise sequence on; a copy would
    // leave the original where it was.
    const auto readings = [](SimModuleCore &module) {
        QList<quint16> values;
        for (int i = 0; i < 50; ++i) values.append(module.ReadRegister(Reg::Ch1Temp).value());
        return values;
    };
    SimModuleCore first;
    SimModuleCore second;
    for (SimModuleCore *module : {&first, &second}) {
        module->SetNoise(0.3);
        module->SetNoiseSeed(7);
    }
    const QList<quint16> sequence = readings(first);
    // Equal seeds must give equal readings in separate modules, so the sequence may not be shared
    // between them.
    QCOMPARE(readings(second), sequence);
    first.SetNoiseSeed(7);  // starts again
    QCOMPARE(readings(first), sequence);
    first.SetNoiseSeed(8);
    QVERIFY(readings(first) != sequence);
}

void TestSim::lineSettingsAfterAnswer()
{
    SimModuleCore module;
    // The answer to the write still comes from the old address.
    QCOMPARE(GetHEXString(module.HandleRequest(MakeFrame("01 06 00 01 00 05"))),
             GetHEXString(MakeFrame("01 06 00 01 00 05")));
    // A new address waits until ApplyPendingLineSettings is called. Whoever drives the core must
    // call it after sending the answer: sooner, and the answer would leave with settings the asker
    // doesn't know yet; never, and the change would have no effect.
    QCOMPARE(module.Address(), 1);
    module.ApplyPendingLineSettings();
    QCOMPARE(module.Address(), 5);
    // The old address is now somebody else's and gets silence; the new one answers, and register 1
    // reads back 5.
    QVERIFY(module.HandleRequest(MakeFrame("01 03 00 28 00 01")).isEmpty());
    QCOMPARE(module.HandleRequest(MakeFrame("05 03 00 01 00 01")), MakeFrame("05 03 02 00 05"));
}

void TestSim::faults()
{
    SimModuleCore module;
    const QByteArray request = MakeFrame("01 03 00 28 00 01");
    module.faults.damageCrc = true;
    const QByteArray damaged = module.HandleRequest(request);
    // The damaged answer keeps its full length of 3 header bytes, 2 data bytes and 2 CRC bytes, so
    // a receiver can reject it by the CRC alone.
    QCOMPARE(damaged.size(), 7);
    QVERIFY(!CheckCRC(damaged, int(damaged.size())));

    // Faults stay set until cleared. Without this reset the damaged CRC would also spoil the
    // exception frame expected next.
    module.faults = {};
    module.faults.exception = 4;
    QCOMPARE(module.HandleRequest(request), MakeFrame("01 83 04"));

    module.faults = {};
    module.faults.noAnswer = true;
    QVERIFY(module.HandleRequest(request).isEmpty());
}

// The stop index is 0 for one stop bit, 1 for one and a half and 2 for two. Line speeds are
// termios codes such as B9600, which need not equal the rate in bit/s.
void TestSim::lineCheck_data()
{
    QTest::addColumn<int>("moduleRate");
    QTest::addColumn<int>("moduleStop");  // stop-bit index of the module
    QTest::addColumn<int>("lineSpeed");   // termios speed code of the tool's side
    QTest::addColumn<bool>("lineTwoStop");
    QTest::addColumn<bool>("answered");

    QTest::newRow("9600 on 9600") << 9600 << 0 << int(B9600) << false << true;
    QTest::newRow("9600 on 19200") << 9600 << 0 << int(B19200) << false << false;
    QTest::newRow("one stop bit on two") << 9600 << 0 << int(B9600) << true << false;
    QTest::newRow("two stop bits on two") << 9600 << 2 << int(B9600) << true << true;
    // The tool's side can only be set to one or two stop bits, so a module at one and a half
    // matches neither and stays silent.
    QTest::newRow("1.5 stop bits never") << 9600 << 1 << int(B9600) << false << false;
    QTest::newRow("115200 on 115200") << 115200 << 0 << int(B115200) << false << true;
}

// A pseudo-terminal carries bytes whatever speed its ends are set to. The silence on a mismatch
// therefore comes from the simulator comparing the line's settings with the module's.
void TestSim::lineCheck()
{
    QFETCH(int, moduleRate);
    QFETCH(int, moduleStop);
    QFETCH(int, lineSpeed);
    QFETCH(bool, lineTwoStop);
    QFETCH(bool, answered);

    SimModuleOnPty sim;
    // The module is set up before Start, so the line never runs with the default settings.
    sim.Update([&](SimModuleCore &m) {
        m.SetRate(moduleRate);
        m.SetStopIndex(moduleStop);
    });
    QVERIFY(sim.Start());
    RawLine line(sim.DevicePath(), speed_t(lineSpeed), lineTwoStop);
    QVERIFY(line.IsOpen());
    const QByteArray answer = line.Ask(MakeFrame("01 03 00 28 00 01"));
    QCOMPARE(GetHEXString(answer), answered ? QString("01 03 02 00 FD 79 C5") : QString());
}

void TestSim::rateChangeOnTheLine()
{
    SimModuleOnPty sim;
    QVERIFY(sim.Start());
    {
        // The block closes this end before the device is opened again at the new rate.
        RawLine line(sim.DevicePath(), B9600);
        // Rate index 6 (19200): answered at the old rate, then the old rate is deaf.
        QCOMPARE(line.Ask(MakeFrame("01 06 00 03 00 06")), MakeFrame("01 06 00 03 00 06"));
        QVERIFY(line.Ask(MakeFrame("01 03 00 28 00 01")).isEmpty());
    }
    RawLine line(sim.DevicePath(), B19200);
    // Register 3 holds the rate index and reads back the 6 written before, now at 19200.
    QCOMPARE(line.Ask(MakeFrame("01 03 00 03 00 01")), MakeFrame("01 03 02 00 06"));
}

void TestSim::answerPacedAtRate()
{
    SimModuleOnPty sim;
    sim.Update([](SimModuleCore &m) { m.SetRate(300); });
    QVERIFY(sim.Start());
    RawLine line(sim.DevicePath(), B300);
    QElapsedTimer clock;
    clock.start();
    // At 300 bit/s a byte takes 33 ms, so the line gets 1500 ms of quiet instead of the usual 600
    // before it counts as silent.
    const QByteArray answer = line.Ask(MakeFrame("01 03 00 28 00 01"), 1500);
    // Seven bytes of ten bits at 300 bit/s cannot arrive in less than 233 ms.
    QCOMPARE(GetHEXString(answer), QString("01 03 02 00 FD 79 C5"));
    QVERIFY2(clock.elapsed() >= 233, qPrintable(QString::number(clock.elapsed())));
}

void TestSim::severalModules()
{
    constexpr int id = SimModuleCore::DefaultId;
    // The line begins with one module, at address 1 and index 0. Stations 2 and 7 are added behind
    // it as index 1 and 2, the numbers State() is asked for below.
    SimModuleOnPty sim;
    for (const int station : {2, 7}) {
        SimModuleCore module;
        module.SetAddress(station);
        // An ID of its own for each station shows which module an answer really came from, not
        // just which address it claims.
        module.SetId(quint16(id + station));
        sim.AddModule(module);
    }
    QVERIFY(sim.Start());
    RawLine line(sim.DevicePath(), B9600);
    // Station 3 is not on the line.
    QCOMPARE(AskIds(line, {1, 2, 7, 3}),
             QStringList({IdAnswer(1, id), IdAnswer(2, id + 2), IdAnswer(7, id + 7), QString()}));
    // Address 0 reaches every module: their answers one after the other.
    const QString all = IdAnswer(1, id) + " " + IdAnswer(2, id + 2) + " " + IdAnswer(7, id + 7);
    // The single string holds all three answers because the gaps between them stay below Ask's
    // quiet time.
    QCOMPARE(AskIds(line, {0}), QStringList({all}));

    // The CH1 offset written to station 2 only.
    QCOMPARE(line.Ask(MakeFrame("02 06 01 F4 00 05")), MakeFrame("02 06 01 F4 00 05"));
    for (const int index : {0, 1, 2})
        QCOMPARE(sim.State(index).ReadRegister(0x01F4), std::optional<quint16>(index == 1 ? 5 : 0));
    // A new address takes effect on the module written once it has answered.
    QCOMPARE(line.Ask(MakeFrame("07 06 00 01 00 09")), MakeFrame("07 06 00 01 00 09"));
    // The ID id + 7 under address 9 shows that it is the same module, moved. Address 7 is left
    // without one.
    QCOMPARE(AskIds(line, {9, 7}), QStringList({IdAnswer(9, id + 7), QString()}));
}

void TestSim::program()
{
    const QString link = TestRoot() + "/module";
    TestProcess sim;
    QVERIFY(
        StartSim(sim, {"--link", link, "--ch1", "22.5", "--open-sensor", "2", "--address", "7"}));
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
    QVERIFY2(device.startsWith("/dev/"), qPrintable(device));
    // The link must lead to the very device the program printed, so that either name can be
    // opened.
    QCOMPARE(QFileInfo(link).symLinkTarget(), device);

    RawLine line(link, B9600);
    // 22.5 is 225 tenths, 00 E1. CH2, started with an open sensor, reads F8 00.
    QCOMPARE(GetHEXString(line.Ask(MakeFrame("07 03 00 28 00 02"))),
             GetHEXString(MakeFrame("07 03 04 00 E1 F8 00")));

    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    // SIGTERM must be caught and lead to an orderly end. Dying from the signal would count as
    // CrashExit and leave the link behind.
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    // isSymLink() looks at the link itself. exists() follows it and would also be false for a link
    // left dangling.
    QVERIFY(!QFileInfo(link).isSymLink());
}

void TestSim::programServesSeveral_data()
{
    QTest::addColumn<QStringList>("idOption");
    QTest::addColumn<QList<int>>("ids");  // of stations 1, 2 and 7

    constexpr int id = SimModuleCore::DefaultId;
    QTest::newRow("default") << QStringList() << QList<int>{id, id + 1, id + 2};
    QTest::newRow("given") << QStringList{"--id", "100"} << QList<int>{100, 101, 102};
    QTest::newRow("zero") << QStringList{"--id", "0"} << QList<int>{0, 1, 2};
    // IDs are 16 bits wide, so counting up from 65534 goes over 65535 to 0.
    QTest::newRow("past 65535") << QStringList{"--id", "65534"} << QList<int>{65534, 65535, 0};
}

void TestSim::programServesSeveral()
{
    QFETCH(QStringList, idOption);
    QFETCH(QList<int>, ids);
    TestProcess sim;
    QVERIFY(StartSim(sim, QStringList{"--address", "1,2,7"} + idOption));
    RawLine line(QString::fromLocal8Bit(sim.readLine()).trimmed(), B9600);
    QVERIFY(line.IsOpen());
    // Each its own ID, counting up from the first's.
    QCOMPARE(AskIds(line, {1, 2, 7}),
             QStringList({IdAnswer(1, ids.at(0)), IdAnswer(2, ids.at(1)), IdAnswer(7, ids.at(2))}));
    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    // stderr is read after the program has ended, when all it wrote has arrived.
    QVERIFY(QString::fromLocal8Bit(sim.readAllStandardError()).contains("站地址 1,2,7,"));
}

// `broken` describes the state after all commands of a row. A command without @ goes to all
// stations and one with @ to a single station; a refused command must change nothing, so `broken`
// is then empty.
void TestSim::programFollowsStdin_data()
{
    QTest::addColumn<QString>("addresses");
    QTest::addColumn<QByteArrayList>("commands");
    QTest::addColumn<QStringList>("answers");  // on stderr after the banner, one a command
    QTest::addColumn<QList<int>>("broken");    // the stations whose CH2 then reads open

    const QString unknown =
        "kt84v-sim: 未知命令 %1 (可用: open 1|2, close 1|2; 只对一个站: open 2@7)";
    QTest::newRow("open 2") << "1" << QByteArrayList{"open 2"}
                            << QStringList{"kt84v-sim: CH2 传感器已断开"} << QList<int>{1};
    QTest::newRow("close 2 mends")
        << "1" << QByteArrayList{"open 2", "close 2"}
        << QStringList{"kt84v-sim: CH2 传感器已断开", "kt84v-sim: CH2 传感器已恢复"}
        << QList<int>{};
    QTest::newRow("unknown command")
        << "1" << QByteArrayList{"shut 2"} << QStringList{unknown.arg("shut 2")} << QList<int>{};
    QTest::newRow("no such channel")
        << "1" << QByteArrayList{"open 3"} << QStringList{unknown.arg("open 3")} << QList<int>{};
    QTest::newRow("open 2@7 on 1,7")
        << "1,7" << QByteArrayList{"open 2@7"}
        << QStringList{"kt84v-sim: CH2 传感器已断开 (站地址 7)"} << QList<int>{7};
    QTest::newRow("open 2 on 1,7")
        << "1,7" << QByteArrayList{"open 2"}
        << QStringList{"kt84v-sim: CH2 传感器已断开 (站地址 1,7)"} << QList<int>{1, 7};
    // Both stations open, then station 1 is mended, so station 7 alone still reads the fault.
    QTest::newRow("close 2@1 after open 2")
        << "1,7" << QByteArrayList{"open 2", "close 2@1"}
        << QStringList{"kt84v-sim: CH2 传感器已断开 (站地址 1,7)",
                       "kt84v-sim: CH2 传感器已恢复 (站地址 1)"}
        << QList<int>{7};
    QTest::newRow("station not on the line")
        << "1,7" << QByteArrayList{"open 2@9"} << QStringList{"kt84v-sim: 线上没有站地址 9"}
        << QList<int>{};
    QTest::newRow("station not a number") << "1,7" << QByteArrayList{"open 2@x"}
                                          << QStringList{unknown.arg("open 2@x")} << QList<int>{};
}

void TestSim::programFollowsStdin()
{
    QFETCH(QString, addresses);
    QFETCH(QByteArrayList, commands);
    QFETCH(QStringList, answers);
    QFETCH(QList<int>, broken);

    TestProcess sim;
    QVERIFY(StartSim(sim, {"--address", addresses}));
    RawLine line(QString::fromLocal8Bit(sim.readLine()).trimmed(), B9600);
    QVERIFY(line.IsOpen());
    // All commands are sent at once; the program has to split them into lines and carry them out
    // in order.
    for (const QByteArray &command : commands) sim.write(command + "\n");
    QByteArray said;  // the banner's line first
    // Each read empties the buffer, so the pieces are gathered in `said`. Two commands need three
    // line ends: the banner's and two replies. Waiting for the replies also keeps the CH2 reads
    // below from overtaking the commands.
    QTRY_VERIFY_WITH_TIMEOUT((said += sim.readAllStandardError()).count('\n') > answers.size(),
                             10000);
    QCOMPARE(QString::fromUtf8(said).split('\n', Qt::SkipEmptyParts).mid(1), answers);
    // Every station is read, not just the broken ones, so a command that reached too many shows as
    // well. FF 38 is the untouched -20.0.
    for (const QString &station : addresses.split(',')) {
        const int address = station.toInt();
        const QByteArray ch2 =
            line.Ask(MakeFrame(QString::asprintf("%02X 03 00 29 00 01", address)));
        QCOMPARE(ch2,
                 MakeFrame(QString::asprintf(
                     broken.contains(address) ? "%02X 03 02 F8 00" : "%02X 03 02 FF 38", address)));
    }
}

void TestSim::programRejectsBadOptions()
{
    const QString file = TestRoot() + "/plain-file";
    // An ordinary file at the place of the link, for the --link case in the list.
    QFile(file).open(QIODevice::WriteOnly);
    // Besides plain nonsense the list holds near misses: a station given twice, an empty entry
    // between commas, 248 just above the highest Modbus address 247, 65536 just above 16 bits, and
    // nan, which parses as a number.
    const QList<QStringList> bad = {
        {"--baud", "43000"},  {"--baud", "fast"},     {"--address", "0"},   {"--stop-bits", "1.5"},
        {"--ch1", "hot"},     {"--open-sensor", "3"}, {"--parity", "mark"}, {"--link", file},
        {"--address", "1,1"}, {"--address", "1,,2"},  {"--address", "248"}, {"--address", "x"},
        {"--ch1", "nan"},     {"--id", "65536"},      {"--id", "-1"},       {"--id", "x"}};
    for (const QStringList &arguments : bad) {
        const ProgramRun run = RunProgram(KT84V_SIM_PROGRAM, arguments,
                                          QProcessEnvironment::systemEnvironment(), 10000);
        // Status 2 is the program's answer to bad options. One that accepted them would keep
        // serving and run into the 10 second limit.
        QVERIFY2(run.status == 2, qPrintable(arguments.join(' ')));
        QVERIFY(!run.err.isEmpty());
    }
    QVERIFY(QFileInfo(file).isFile());  // a file in the way is never replaced by the link
}

void TestSim::programProbeErrors()
{
    TestProcess sim;
    // Noise and drift of 0 are the lowest and the middle of their ranges and must be accepted;
    // they also keep the readings exact. 26.0 is 01 04 and -20.5 is FF 33.
    QVERIFY(StartSim(sim, {"--address", "1,2", "--bias1", "0.7", "--bias2", "-0.5", "--noise", "0",
                           "--drift", "0"}));
    RawLine line(QString::fromLocal8Bit(sim.readLine()).trimmed(), B9600);
    QVERIFY(line.IsOpen());
    // CH1 25.3 + 0.7, CH2 -20.0 - 0.5, on every station.
    for (const int station : {1, 2})
        QCOMPARE(
            GetHEXString(line.Ask(MakeFrame(QString::asprintf("%02X 03 00 28 00 02", station)))),
            GetHEXString(MakeFrame(QString::asprintf("%02X 03 04 01 04 FF 33", station))));
}

void TestSim::programRejectsBadProbeErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    const QString noise = "kt84v-sim: 噪声应为 0-10 ℃\n";
    const QString drift = "kt84v-sim: 漂移应为 -10 至 10 ℃/分钟\n";
    QTest::newRow("noise not a number") << QStringList{"--noise", "x"} << noise;
    QTest::newRow("noise below 0") << QStringList{"--noise", "-0.1"} << noise;
    // nan compares false with both limits, so a check that merely asks whether the value is below
    // 0 or above 10 would let it through.
    QTest::newRow("noise nan") << QStringList{"--noise", "nan"} << noise;
    QTest::newRow("drift too fast") << QStringList{"--drift", "10.5"} << drift;
    QTest::newRow("drift empty") << QStringList{"--drift", ""} << drift;
    QTest::newRow("bias1 not a number")
        << QStringList{"--bias1", "x"} << "kt84v-sim: CH1 偏差应为 -100 至 100 ℃\n";
    QTest::newRow("bias2 too large")
        << QStringList{"--bias2", "-101"} << "kt84v-sim: CH2 偏差应为 -100 至 100 ℃\n";
}

void TestSim::programRejectsBadProbeErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const ProgramRun run =
        RunProgram(KT84V_SIM_PROGRAM, arguments, QProcessEnvironment::systemEnvironment(), 10000);
    QCOMPARE(run.status, 2);
    QCOMPARE(run.err, message);
    // No device line may appear on stdout: a caller waiting for one would take it that the
    // simulator is running.
    QVERIFY(run.out.isEmpty());
}

void TestSim::comMappingTakenBack()
{
    MapPorts({});  // every COM number mapped to a path that does not exist
    const QString link1 = TestRoot() + "/module-1";
    TestProcess first;
    // --as-com picks the COM number itself: the first whose mapping names no existing device, here
    // 1. This process keeps running while the second starts, which makes COM1 a live mapping.
    QVERIFY(StartSim(first, {"--link", link1, "--as-com"}));
    QCOMPARE(MappedDevice(1), link1);

    // A live mapping is passed over; a relative link is mapped by its absolute path.
    TestProcess second;
    QVERIFY(StartSim(second, {"--link", "module-2", "--as-com"}));
    QCOMPARE(MappedDevice(2), TestRoot() + "/module-2");
    second.terminate();
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(MappedDevice(2), QString());  // what it replaced named no device: gone
    QCOMPARE(MappedDevice(1), link1);

    // Killed, the first cannot take its mapping back; the next simulator reuses it.
    first.kill();
    // kill() sends SIGKILL, which a program can't catch, so neither the mapping nor the link is
    // cleaned up.
    QVERIFY(first.waitForFinished(10000));
    QCOMPARE(MappedDevice(1), link1);
    // Its pseudo-terminal went with it, so its link names nothing. Tests running beside this one
    // may be given the same number at any moment, and the link would name their live device:
    // it goes, so that the path is gone for certain.
    QFile::remove(link1);
    const QString link3 = TestRoot() + "/module-3";
    TestProcess third;
    QVERIFY(StartSim(third, {"--link", link3, "--as-com"}));
    QCOMPARE(MappedDevice(1), link3);
    third.terminate();
    QVERIFY(third.waitForFinished(10000));
    // The third replaced a mapping to link1, which no longer exists. There is nothing worth
    // putting back, so the entry goes instead of returning to the dead path.
    QCOMPARE(MappedDevice(1), QString());
    QCOMPARE(MappedDevice(2), QString());

    // A mapping of the user's that --com replaces is put back.
    const QString users = TestRoot() + "/users-adapter";
    // A plain file is enough here: the mapping counts as live because its path exists.
    QVERIFY(QFile(users).open(QIODevice::WriteOnly));
    UserSettings settings;
    settings.SetValue("Ports/COM5", users);
    // The simulator is another process and sees the mapping only once it has been saved.
    QVERIFY(settings.Save());
    TestProcess fourth;
    QVERIFY(StartSim(fourth, {"--com", "5"}));
    // Without --link the COM number is mapped to the pseudo-terminal itself.
    QVERIFY(MappedDevice(5).startsWith("/dev/"));
    fourth.terminate();
    QVERIFY(fourth.waitForFinished(10000));
    QCOMPARE(MappedDevice(5), users);
}

// QCoreApplication is enough, as no test here opens a window.
KT84V_TEST_MAIN(QCoreApplication, TestSim)
#include "tst_sim.moc"
