// kt84v-ctl end to end: the program itself against the simulated module on a pseudo-terminal.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <atomic>
#include <csignal>
#include <thread>

#include "codec/frame.h"
#include "device/registermap.h"
#include "device/requests.h"
#include "platform/portlock.h"
#include "platform/usersettings.h"
#include "report/testreport.h"
#include "serial/sionetwork.h"
#include "sim/simmoduleonpty.h"
#include "tests/support/deviceserver.h"
#include "tests/support/failingservers.h"
#include "tests/support/tcprelay.h"
#include "tests/support/testenv.h"

namespace {

// With outputFile, its standard output goes there. A run that should end by itself soon gets a
// shorter timeoutMs: outlasting it is a failure.
ProgramRun Ctl(const QStringList &arguments, const QString &outputFile = QString(),
               int timeoutMs = 120000)
{
    // The child gets the environment of the test process, so it works with the same user settings
    // and port mappings that the test has stored before the call.
    return RunProgram(KT84V_CTL_PROGRAM, arguments, QProcessEnvironment::systemEnvironment(),
                      timeoutMs, outputFile);
}

// A --csv target of the kind at path; false with the reason when it cannot be made (a device
// node needs root).
bool MakeTarget(const QString &kind, const QString &path, QString &why)
{
    // The system calls below take the path as bytes in the file system's encoding, not as a
    // QString.
    const QByteArray name = QFile::encodeName(path);
    int result = 0;
    if (kind == "null device") {
        // Major 1, minor 3 is the number of /dev/null on Linux, and minor 7 below is that of
        // /dev/full. A node of the test's own shows whether kt84v-ctl replaces it, without putting
        // the system's device at risk.
        result = ::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3));
    } else if (kind == "full device") {
        result = ::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 7));
    } else if (kind.startsWith("FIFO")) {
        // Both "FIFO" and "FIFO with a reader" are made alike here; csvTargets() opens the reading
        // end itself when the row needs one.
        result = ::mkfifo(name.constData(), 0666);
    } else if (kind == "folder") {
        result = ::mkdir(name.constData(), 0777);
    } else {
        // Any kind not named above ends up as a Unix socket. Binding is what creates the entry in
        // the file system, and it stays there after the descriptor is closed.
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, name.constData(), sizeof address.sun_path);
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        result = ::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        ::close(socket);
    }
    if (result != 0) why = qt_error_string(errno);
    return result == 0;
}

QStringList Lines(const QString &text)
{
    // Empty parts are dropped, so the line break at the end of an output adds no line to the
    // count. Blank lines inside a text vanish too: a size taken from this counts lines with text.
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString ReadAll(const QString &path)
{
    return QString::fromUtf8(ReadFile(path));
}

// A PDF's text as a reader copies it, its blanks collapsed; empty when it cannot be read.
QString CopiedText(const QString &path)
{
    return PdfText(path, PdfTextLayout::Reading).simplified();
}

void SetSetting(const QString &key, const QString &value)
{
    // The value is saved to the user's settings file because the reader is another process:
    // kt84v-ctl sees it only if Save() has run before it starts.
    UserSettings settings;
    settings.SetValue(key, value);
    QVERIFY(settings.Save());
}

}  // namespace

// Qt Test keeps the columns of a data table as meta types. This declaration is what lets
// failures_data() hand whole SimFaults values to failures(); it has to stand outside any
// namespace.
Q_DECLARE_METATYPE(SimFaults)

class TestCtl : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void readsEveryName_data();
    void readsEveryName();
    void writesEveryName_data();
    void writesEveryName();
    void optionsAtTheirHighest_data();
    void optionsAtTheirHighest();
    void copiesSettingsThroughJson();
    void batchModule();
    void batchModuleLineSettings_data();
    void batchModuleLineSettings();
    void newAddressTaken_data();
    void newAddressTaken();
    void refusesBadInput_data();
    void refusesBadInput();
    void failures_data();
    void failures();
    void portFailures();
    void lateAnswersAreNoValues();
    void lateAnswersMissedEveryTime();
    void anotherStationsFrameDropped();
    void scanFindsEveryModule();
    void scanPrintsServeConfig();
    void scanServeConfigWithoutASection_data();
    void scanServeConfigWithoutASection();
    void valuesLikeAFrameEnd();
    void scanLosesItsDevice();
    void scanInterruptedKeepsWhatItFound();
    void monitorRecordsCsv();
    void monitorEndsOnCtrlC();
    void monitorBackToBack();
    void csvTargets_data();
    void csvTargets();
    void scanKeepsTheOldCsvOnAFullDisk();
    void monitorCutsBackOnAFullDisk();
    void standardOutputFails_data();
    void standardOutputFails();
    void stopSignals_data();
    void stopSignals();
    void fromFifoIsBounded();
    void deviceServers_data();
    void deviceServers();
    void rateSetThroughTheServer();
    void secondOpinionOnTheServer();
    void deviceServerFailures_data();
    void deviceServerFailures();
    void floodingServer();
    void faultyLinks_data();
    void faultyLinks();
    void droppedMidAnswer();
    void calibrateProposes();
    void calibrateWrites();
    void calibrateRefuses_data();
    void calibrateRefuses();
    void reportHoldsTheModule_data();
    void reportHoldsTheModule();
    void reportRemembersWhoAndWhy();
    void reportInTheWindowsLanguage_data();
    void reportInTheWindowsLanguage();
    void reportRefusesItsOutput_data();
    void reportRefusesItsOutput();
    void reportOnAFullDisk();
    void reportWithoutTheModule();
    void reportOnCtrlC_data();
    void reportOnCtrlC();

private:
    QStringList At(const QStringList &arguments) const
    {
        // The port option goes in front of the command and its arguments. Some tests rely on this
        // order and read the device path back as argument 1 of the process.
        return QStringList{"--port", sim_->DevicePath()} + arguments;
    }

    std::unique_ptr<SimModuleOnPty> sim_;
};

// Qt Test calls this before every test and again before each row of its data, so no row sees
// registers, faults or requests left by another. Values are in tenths of a degree: 253 is 25.3 and
// -200 is -20.0. The module keeps its defaults otherwise, among them station 1 at 9600 baud.
void TestCtl::init()
{
    sim_ = std::make_unique<SimModuleOnPty>();
    sim_->Update([](SimModuleCore &m) {
        m.SetMeasured(1, 253);
        m.SetMeasured(2, -200);
    });
    QVERIFY(sim_->Start());
}

void TestCtl::cleanup()
{
    // The simulator goes first, while its line still has its name; only then is the state
    // remembered for that line dropped.
    sim_.reset();
    // The next pseudo-terminal may have this one's name: nothing is due on its line.
    ForgetLineState();
}

void TestCtl::readsEveryName_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("printed");
    // The number of requests is part of what is tested: values that lie close together in the
    // module must be fetched with one request, not one each.
    QTest::addColumn<int>("requests");

    QTest::newRow("ch1") << QStringList{"ch1"} << QStringList{"ch1 25.3"} << 1;
    QTest::newRow("ch2") << QStringList{"ch2"} << QStringList{"ch2 -20.0"} << 1;
    QTest::newRow("temps: one request")
        << QStringList{"temps"} << QStringList{"ch1 25.3", "ch2 -20.0"} << 1;
    QTest::newRow("offsets") << QStringList{"offsets"} << QStringList{"offset1 -0.5", "offset2 1.2"}
                             << 1;
    QTest::newRow("types") << QStringList{"type1", "type2"}
                           << QStringList{"type1 PT100", "type2 PT1000"} << 1;
    // Four values but three requests, so two of these settings share one.
    QTest::newRow("line settings")
        << QStringList{"address", "rate", "stop", "parity"}
        << QStringList{"address 1", "rate 9600", "stop 1", "parity none"} << 3;
    QTest::newRow("id and module-temp")
        << QStringList{"id", "module-temp"} << QStringList{"id 23100", "module-temp 26.8"} << 2;
    // A name given again adds neither a request nor a line. The order printed is that of the first
    // mention: ch2, then ch1 out of the group, and the last ch2 is already there.
    QTest::newRow("a name twice, a group over it")
        << QStringList{"ch2", "temps", "ch2"} << QStringList{"ch2 -20.0", "ch1 25.3"} << 1;
    QTest::newRow("all: as few requests as the map allows")
        << QStringList{"all"}
        << QStringList{"ch1 25.3",    "ch2 -20.0",    "offset1 -0.5", "offset2 1.2",
                       "type1 PT100", "type2 PT1000", "address 1",    "rate 9600",
                       "stop 1",      "parity none",  "id 23100",     "module-temp 26.8"}
        << 8;
}

void TestCtl::readsEveryName()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, printed);
    QFETCH(int, requests);
    // Offsets as the module applies them: the channels read measured + offset.
    sim_->Update([](SimModuleCore &m) {
        // The offsets set below are added to these: 258 with FF FB, which is -5, gives 253,
        // printed as 25.3, and -212 with 00 0C, which is 12, gives -200, printed as -20.0. The
        // printed temperatures are thus the same as in a module without offsets.
        m.SetMeasured(1, 258);
        m.SetMeasured(2, -212);
        // These frames are handed straight to the simulated module and do not pass over the line,
        // so they are not among the requests counted at the end.
        m.HandleRequest(MakeFrame("01 06 01 F4 FF FB"));
        m.HandleRequest(MakeFrame("01 06 01 F5 00 0C"));
        m.HandleRequest(MakeFrame("01 06 02 59 00 01"));
    });
    const ProgramRun run = Ctl(At(QStringList{"read"} + names));
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    QCOMPARE(Lines(run.out), printed);
    // Taking the requests also empties the list, so the count covers this one run of kt84v-ctl.
    QCOMPARE(sim_->TakeRequests().size(), requests);
}

void TestCtl::writesEveryName_data()
{
    QTest::addColumn<QStringList>("assignments");
    QTest::addColumn<QStringList>("printed");
    QTest::addColumn<quint16>("reg");
    // The raw register content, checked in the simulator and not through kt84v-ctl, so that an
    // error made alike in writing and reading back cannot hide.
    QTest::addColumn<int>("stored");
    QTest::addColumn<QStringList>("nowUse");  // the options the module answers to afterwards

    // A negative offset is stored in tenths as a 16-bit two's complement: -0.5 is -5, and 65536 -
    // 5 is 65531, or FFFB.
    QTest::newRow("offset1") << QStringList{"offset1=-0.5"} << QStringList{"offset1 -0.5"}
                             << Reg::Ch1Offset << 0xFFFB << QStringList{};
    QTest::newRow("offset2, a comma") << QStringList{"offset2=1,2"} << QStringList{"offset2 1.2"}
                                      << Reg::Ch2Offset << 12 << QStringList{};
    QTest::newRow("type1") << QStringList{"type1=pt1000"} << QStringList{"type1 PT1000"}
                           << Reg::Ch1Type << 1 << QStringList{};
    QTest::newRow("type2") << QStringList{"type2=PT1000"} << QStringList{"type2 PT1000"}
                           << Reg::Ch2Type << 1 << QStringList{};
    QTest::newRow("address") << QStringList{"address=7"} << QStringList{"address 7"}
                             << Reg::StationAddress << 7 << QStringList{"--address", "7"};
    QTest::newRow("address 247, the highest")
        << QStringList{"address=247"} << QStringList{"address 247"} << Reg::StationAddress << 247
        << QStringList{"--address", "247"};
    // The register holds a code, not the rate. In the list of rates that the --baud error prints,
    // counted from 0, 19200 is number 6 and 115200 is number 11, the two codes expected in this
    // table.
    QTest::newRow("rate") << QStringList{"rate=19200"} << QStringList{"rate 19200"} << Reg::BaudRate
                          << 6 << QStringList{"--baud", "19200"};
    QTest::newRow("stop") << QStringList{"stop=2"} << QStringList{"stop 2"} << Reg::StopBits << 2
                          << QStringList{"--stop", "2"};
    QTest::newRow("parity") << QStringList{"parity=even"} << QStringList{"parity even"}
                            << Reg::Parity << 2 << QStringList{"--parity", "even"};
    // The order on the command line does not matter. The offset is written first, while the module
    // still answers at the old settings; then come address, rate and stop bits, and each step has
    // to be sent with the settings that the one before has brought into force.
    QTest::newRow("line settings last, each followed")
        << QStringList{"rate=115200", "address=9", "offset1=0.3", "stop=2"}
        << QStringList{"offset1 0.3", "address 9", "rate 115200", "stop 2"} << Reg::BaudRate << 11
        << QStringList{"--address", "9", "--baud", "115200", "--stop", "2"};
}

void TestCtl::writesEveryName()
{
    QFETCH(QStringList, assignments);
    QFETCH(QStringList, printed);
    QFETCH(quint16, reg);
    QFETCH(int, stored);
    QFETCH(QStringList, nowUse);

    const ProgramRun run = Ctl(At(QStringList{"write"} + assignments));
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(Lines(run.out), printed);
    // A register that the module does not have would read as FFFF here, a value that no row
    // expects, and so would fail.
    QCOMPARE(sim_->State().ReadRegister(reg).value_or(0xFFFF), quint16(stored));
    // Each write was read back, and a new address asked for first.
    QCOMPARE(sim_->TakeRequests().size(), 2 * assignments.size() + nowUse.count("--address"));
    // After a change of the line settings the old options no longer reach the module. The message
    // on stderr has to name the new ones, in the order of the row, and a second run with just
    // those options shows that they work.
    if (!nowUse.isEmpty()) {
        QVERIFY2(run.err.contains(nowUse.join(' ')), qPrintable(run.err));
        const ProgramRun after = Ctl(At(nowUse + QStringList{"read", "ch1"}));
        QCOMPARE(after.status, 0);
    }
}

void TestCtl::optionsAtTheirHighest_data()
{
    QTest::addColumn<QStringList>("options");
    // These are the highest values accepted; 60001 and 101 are refused in refusesBadInput(). The
    // module answers promptly, so the long limits cost the test no time.
    QTest::newRow("--timeout 60000") << QStringList{"--timeout", "60000"};
    QTest::newRow("--retries 100") << QStringList{"--retries", "100"};
}

void TestCtl::optionsAtTheirHighest()
{
    QFETCH(QStringList, options);
    const ProgramRun run = Ctl(At(options + QStringList{"read", "ch1"}));
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(run.out, QString("ch1 25.3\n"));
}

void TestCtl::copiesSettingsThroughJson()
{
    // The source module gets an offset of -0.5 on channel 1, a PT1000 there, and a broken probe on
    // channel 2. Each of the three has its own form in the JSON.
    sim_->Update([](SimModuleCore &m) {
        m.HandleRequest(MakeFrame("01 06 01 F4 FF FB"));
        m.HandleRequest(MakeFrame("01 06 02 58 00 01"));
        m.SetSensorOpen(2, true);
    });
    const ProgramRun good = Ctl(At({"read", "all", "--json"}));
    QCOMPARE(good.status, 0);
    const QJsonObject read = QJsonDocument::fromJson(good.out.toUtf8()).object();
    // Offsets are numbers in the JSON, while types are strings. A temperature becomes the string
    // "open" when its probe is broken, so a reader of the file must be ready for both.
    QCOMPARE(read.value("offset1").toDouble(), -0.5);
    QCOMPARE(read.value("ch2").toString(), QString("open"));
    QCOMPARE(read.value("type1").toString(), QString("PT1000"));
    const QString file = TestRoot() + "/good.json";
    QVERIFY(WriteFile(file, good.out.toUtf8()));

    // The next module: the offsets and types are copied, its own address stays.
    sim_->Update([](SimModuleCore &m) {
        // Assigning a fresh core puts the registers back to their defaults. What is found in them
        // later can only have come from the file.
        m = SimModuleCore();
        m.SetAddress(5);
    });
    ProgramRun run = Ctl(At({"--address", "5", "write", "--from", file}));
    QCOMPARE(run.status, 0);
    // Only the offsets and types are written. The file also holds readings, the ID and the module
    // temperature, which are no settings and are passed over without an error.
    QCOMPARE(Lines(run.out),
             (QStringList{"offset1 -0.5", "offset2 0.0", "type1 PT1000", "type2 PT100"}));
    // The line settings found in the file are named on stderr together with the option that would
    // write them, so that leaving them out is not silent.
    QVERIFY2(run.err.contains("address parity rate stop (--line-settings"), qPrintable(run.err));
    QCOMPARE(sim_->State().Address(), 5);
    QCOMPARE(sim_->State().ReadRegister(Reg::Ch1Offset).value_or(0), quint16(0xFFFB));
    QCOMPARE(sim_->State().ReadRegister(Reg::Ch1Type).value_or(0), quint16(1));

    // With --line-settings the address comes too; a value given beside the file wins.
    run = Ctl(At({"--address", "5", "write", "--from", file, "--line-settings", "type1=PT100"}));
    QCOMPARE(run.status, 0);
    // The run spoke to station 5 and the file says 1, so the module has moved. The file's PT1000
    // lost against the argument, which leaves 0 in the type register; the fallback of 9 makes a
    // missing register fail.
    QCOMPARE(sim_->State().Address(), 1);
    QCOMPARE(sim_->State().ReadRegister(Reg::Ch1Type).value_or(9), quint16(0));
}

void TestCtl::batchModule()
{
    const QString file = TestRoot() + "/profile.json";
    QVERIFY(WriteFile(file, R"({"offset1": -0.5, "type2": "PT1000", "address": 9, "rate": 19200,
                                "id": 1})"));
    // With --address-from the address the module has now need not be known: it is found through
    // station 0, to which it answers whatever its address is. This works only with a single module
    // on the line.
    ProgramRun run = Ctl(At({"write", "--from", file, "--address-from", "12"}));
    QVERIFY2(run.status == 0, qPrintable(run.err));
    const quint16 id = sim_->State().ReadRegister(Reg::RandomId).value_or(0);
    // The output is short, one line for the ID and one for the new address, so that a batch can be
    // logged. The ID is the module's own; the "id" in the profile is not written.
    QCOMPARE(Lines(run.out), (QStringList{QString("id %1").arg(id), "address 12"}));
    QVERIFY2(run.err.contains("address rate (--line-settings"), qPrintable(run.err));
    QCOMPARE(sim_->State().Address(), 12);
    // The profile asks for 19200, but without --line-settings the rate stays, as the message on
    // stderr says.
    QCOMPARE(sim_->State().Rate(), 9600);
    QCOMPARE(sim_->State().ReadRegister(Reg::Ch1Offset).value_or(0), quint16(0xFFFB));
    QCOMPARE(sim_->State().ReadRegister(Reg::Ch2Type).value_or(0), quint16(1));

    // A second module on the line answers station 0 too: neither is written.
    SimModuleCore second;
    second.SetAddress(5);
    sim_->AddModule(second);
    // The requests of the first run are thrown away here, so the loop at the end looks at those of
    // the refused run alone.
    sim_->TakeRequests();
    run = Ctl(At({"write", "--from", file, "--address-from", "13", "--json"}));
    QCOMPARE(run.status, 4);  // a bad answer
    QVERIFY2(run.err.contains("not exactly one module answered"), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    // The two modules are told apart by their place in the simulator: 0 is the one written before,
    // which keeps 12, and 1 is the one just added.
    QCOMPARE(sim_->State(0).Address(), 12);
    QCOMPARE(sim_->State(1).Address(), 5);
    QCOMPARE(sim_->State(1).ReadRegister(Reg::Ch1Offset).value_or(9), quint16(0));
    // The second byte of a frame is its function code. Finding nothing but reads shows that no
    // write was even tried, which the unchanged registers alone would not prove.
    for (const QByteArray &request : sim_->TakeRequests())
        QCOMPARE(quint8(request.at(1)), Fn::ReadRegisters);
}

void TestCtl::batchModuleLineSettings_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("rate");  // the module's afterwards
    QTest::addColumn<int>("address");

    // The rate differs from the line's 9600, so writing it cuts the module off from the settings
    // in use. It therefore comes after the offset and the address.
    QTest::newRow("a rate of its own: written last")
        << R"({"offset1": -0.5, "rate": 19200, "stop": "1", "parity": "none"})" << 0 << 19200 << 12;
    QTest::newRow("the line's rate: nothing changes it")
        << R"({"offset1": -0.5, "rate": 9600})" << 0 << 9600 << 12;
    // Rate and stop bits would both change. This is refused before anything is written: the
    // address stays 1 and the offset register 0.
    QTest::newRow("two changes of the line: nothing written")
        << R"({"offset1": -0.5, "rate": 19200, "stop": "2"})" << 1 << 9600 << 1;
}

// With --line-settings the module leaves on the line the profile gives it.
void TestCtl::batchModuleLineSettings()
{
    QFETCH(QString, profile);
    QFETCH(int, status);
    QFETCH(int, rate);
    QFETCH(int, address);
    const QString file = TestRoot() + "/profile.json";
    QVERIFY(WriteFile(file, profile.toUtf8()));
    const ProgramRun run =
        Ctl(At({"write", "--from", file, "--line-settings", "--address-from", "12"}));
    QVERIFY2(run.status == status, qPrintable(run.err));
    QCOMPARE(sim_->State().Rate(), rate);
    QCOMPARE(sim_->State().Address(), address);
    // A refused profile must leave the offset at 0 as well. It comes before the line settings in
    // the order of writing, so a check made too late would show up here.
    QCOMPARE(sim_->State().ReadRegister(Reg::Ch1Offset).value_or(0),
             quint16(status == 0 ? 0xFFFB : 0));
    // The register is read from the simulator afresh and dereferenced without a fallback, as the
    // ID is a register that the module does have.
    if (status == 0)
        QCOMPARE(Lines(run.out),
                 (QStringList{QString("id %1").arg(*sim_->State().ReadRegister(Reg::RandomId)),
                              "address 12"}));
}

void TestCtl::newAddressTaken_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("address");  // module 1's afterwards
    QTest::addColumn<int>("offset1");  // its offset1 register afterwards
    QTest::addColumn<int>("requests");

    // The only request is the question to station 2. Its answer shows that the address is in use,
    // and the whole command is dropped, the harmless offset included.
    QTest::newRow("taken: refused, nothing written")
        << QStringList{"write", "offset1=0.5", "address=2"} << 1 << 1 << 0 << 1;
    // With --force the question is left out, which leaves the write and its read-back. Both
    // modules then have address 2.
    QTest::newRow("taken, --force: written")
        << QStringList{"write", "address=2", "--force"} << 0 << 2 << 0 << 2;
    // Three requests: the question to station 3, which goes unanswered, the write and the
    // read-back.
    QTest::newRow("free: written after one question")
        << QStringList{"write", "address=3"} << 0 << 3 << 0 << 3;
    // The module asked would be the one to answer for its own address, so that question would
    // always find it taken. It is skipped.
    QTest::newRow("its own address: no question")
        << QStringList{"write", "address=1"} << 0 << 1 << 0 << 2;
    QTest::newRow("--from --line-settings, taken: refused")
        << QStringList{"write", "--from", "settings.json", "--line-settings"} << 1 << 1 << 0 << 1;
    // The offset of 0.5 is stored as 5 at the cost of a write and a read-back. The file's address
    // is not going to be written, so that it is taken does not matter.
    QTest::newRow("--from without --line-settings: the address is not asked")
        << QStringList{"write", "--from", "settings.json"} << 0 << 1 << 5 << 2;
}

// Two modules on the line, at 1 and 2: one must not be given the other's address by mistake.
void TestCtl::newAddressTaken()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(int, address);
    QFETCH(int, offset1);
    QFETCH(int, requests);
    SimModuleCore second;
    second.SetAddress(2);
    sim_->AddModule(second);
    const QString file = TestRoot() + "/settings.json";
    QVERIFY(WriteFile(file, R"({"address": 2, "offset1": 0.5})"));
    // The rows say "settings.json" where the real path belongs; it is put in here, once the file
    // has been written.
    for (QString &argument : arguments) {
        if (argument == "settings.json") argument = file;
    }

    const ProgramRun run = Ctl(At(arguments));
    QVERIFY2(run.status == status, qPrintable(run.err));
    // The message must be there exactly when the command is refused. A forced or harmless write
    // that still complained would fail as well.
    QCOMPARE(run.err.contains("address 2 is already taken on this line"), status == 1);
    QCOMPARE(sim_->State(0).Address(), address);
    QCOMPARE(sim_->State(0).ReadRegister(Reg::Ch1Offset).value_or(0xFFFF), quint16(offset1));
    QCOMPARE(sim_->State(1).Address(), 2);
    QCOMPARE(sim_->TakeRequests().size(), requests);
}

void TestCtl::refusesBadInput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("no command") << QStringList{} << "no command";
    QTest::newRow("unknown command") << QStringList{"reed", "ch1"} << "unknown command 'reed'";
    QTest::newRow("unknown option") << QStringList{"--bogus", "read", "ch1"} << "bogus";
    QTest::newRow("an option of another command")
        << QStringList{"read", "ch1", "--csv", "x.csv"} << "--csv is not an option of read";
    QTest::newRow("unknown name") << QStringList{"read", "ch3"} << "unknown name 'ch3'";
    QTest::newRow("nothing to read") << QStringList{"read"} << "name what to read";
    QTest::newRow("stop bits") << QStringList{"--stop", "3", "read", "ch1"}
                               << "--stop: 3 is not a number of stop bits (1 or 2)";
    QTest::newRow("parity") << QStringList{"--parity", "mark", "read", "ch1"}
                            << "--parity: mark is not a parity (none, odd or even)";
    // As an option, 0 is allowed: it reaches whichever module is there. As a value to write it is
    // not, which is why the two messages below and above give different ranges, 0-247 and 1-247.
    QTest::newRow("station 248") << QStringList{"--address", "248", "read", "ch1"}
                                 << "--address: 248 is not a station address (0-247)";
    QTest::newRow("station 300") << QStringList{"--address", "300", "read", "ch1"}
                                 << "--address: 300 is not a station address (0-247)";
    QTest::newRow("time-out") << QStringList{"--timeout", "0", "read", "ch1"}
                              << "--timeout: 0 is not a time-out (1-60000 ms)";
    QTest::newRow("time-out 60001") << QStringList{"--timeout", "60001", "read", "ch1"}
                                    << "--timeout: 60001 is not a time-out (1-60000 ms)";
    QTest::newRow("retries") << QStringList{"--retries", "101", "read", "ch1"}
                             << "--retries: 101 is not a number of retries (0-100)";
    // A rate is checked before the port is opened.
    QTest::newRow("--baud 12345")
        << QStringList{"--baud", "12345", "read", "ch1"}
        << "--baud: 12345 is not a rate the module speaks (300, 600, 1200, 2400, 4800, 9600, "
           "19200, 38400, 43000, 56000, 57600, 115200)";
    // This rate is in the module's list but cannot be set on a port. It gets a message of its own,
    // unlike 12345, which the module does not know at all.
    QTest::newRow("--baud 43000") << QStringList{"--baud", "43000", "read", "ch1"}
                                  << "--baud: 43000 is a rate of the module that the serial "
                                     "library cannot be set to";
    QTest::newRow("--baud 56000") << QStringList{"--baud", "56000", "read", "ch1"}
                                  << "--baud: 56000 is a rate of the module that the serial "
                                     "library cannot be set to";
    QTest::newRow("PT1001") << QStringList{"write", "type1=PT1001"} << "'PT1001' is not one of";
    QTest::newRow("address 0") << QStringList{"write", "address=0"}
                               << "not a station address (1-247)";
    QTest::newRow("address 248") << QStringList{"write", "address=248"}
                                 << "not a station address (1-247)";
    QTest::newRow("rate 43000") << QStringList{"write", "rate=43000"}
                                << "serial library cannot be set to";
    QTest::newRow("rate 56000") << QStringList{"write", "rate=56000"}
                                << "serial library cannot be set to";
    QTest::newRow("rate not the module's")
        << QStringList{"write", "rate=14400"} << "14400 is not a rate the module speaks";
    // The offset register reaches from -12.8 to 12.7 degrees, so 12.8 is the first value past its
    // upper end.
    QTest::newRow("offset out of range") << QStringList{"write", "offset1=12.8"} << "out of range";
    // The module stores tenths. Rounding 0.25 silently would write something the user did not ask
    // for, so it is refused.
    QTest::newRow("offset in hundredths")
        << QStringList{"write", "offset2=0.25"} << "tenths of a degree";
    QTest::newRow("stop 1.5") << QStringList{"write", "stop=1.5"} << "1.5 stop bits";
    QTest::newRow("read-only") << QStringList{"write", "ch1=20"} << "ch1 is read-only";
    // The first two assignments are fine and the last is not. All of them are checked before the
    // port is used, so a mistake at the end cannot leave the module half configured.
    QTest::newRow("a bad value after good ones: nothing sent")
        << QStringList{"write", "offset1=1", "type2=PT1000", "parity=mark"} << "'mark'";
    QTest::newRow("not NAME=VALUE") << QStringList{"write", "offset1"} << "not NAME=VALUE";
    QTest::newRow("no such file") << QStringList{"write", "--from", "/nonexistent/x.json"}
                                  << "cannot read /nonexistent/x.json";
    // Reading this file to its end would never finish. The amount read has to be limited and not
    // just compared with a file size, which a device does not have.
    QTest::newRow("endless file") << QStringList{"write", "--from", "/dev/zero"}
                                  << "/dev/zero is too large";
    QTest::newRow("scan rates") << QStringList{"scan", "--rates", "9600,43000"}
                                << "serial library cannot be set to";
    QTest::newRow("scan ports past COM100")
        << QStringList{"scan", "--ports", "COM1-101"}
        << "scan: --ports: COM1-101 is not a range within COM1-COM100";
    QTest::newRow("scan addresses") << QStringList{"scan", "--addresses", "0-10"} << "--addresses";
    QTest::newRow("scan --serve-config --json")
        << QStringList{"scan", "--serve-config", "--json"}
        << "scan: --serve-config and --json are two ways to print the modules found: give one";
    // An interval of 0 is allowed and means back to back; between 0 and 0.05 seconds there is
    // nothing. The value 0.01 lies in that gap.
    QTest::newRow("monitor interval")
        << QStringList{"monitor", "--interval", "0.01"}
        << "monitor: --interval: 0.01 is not an interval (0, or 0.05-86400 seconds)";
    QTest::newRow("monitor count") << QStringList{"monitor", "--count", "-1"}
                                   << "monitor: --count: -1 is not a number of samples (0 or more)";
    // Every option here is valid, so each row built on this list fails for the one thing it adds.
    // No file is expected to be made at the path.
    const QStringList report = {"report", "--out", TestRoot() + "/refused.pdf"};
    QTest::newRow("report without --out") << QStringList{"report"} << "report: --out is needed";
    QTest::newRow("report of station 0")
        << QStringList{"--address", "0"} + report << "report: --address 0 reaches whichever";
    QTest::newRow("report with arguments")
        << report + QStringList{"temps"} << "report: takes no arguments, 'temps' given";
    QTest::newRow("report --json")
        << report + QStringList{"--json"} << "--json is not an option of report";
    QTest::newRow("report count") << report + QStringList{"--count", "x"}
                                  << "report: --count: x is not a number of samples (0 or more)";
    QTest::newRow("report interval") << report + QStringList{"--interval", "0.01"}
                                     << "report: --interval: 0.01 is not an interval";
    // The length is one past the constant that the report code uses, while the message is compared
    // with the figures 101 and 100. Changing the constant means changing this text too.
    QTest::newRow("report, a name too long")
        << report + QStringList{"--by", QString(MaxReportByLength + 1, 'x')}
        << "report: --by is 101 characters long, more than the 100 a report takes";
    QTest::newRow("report, a comment too long")
        << report + QStringList{"--comment", QString(MaxReportCommentLength + 1, 'x')}
        << "report: --comment is 501 characters long, more than the 500 a report takes";
    QTest::newRow("report, a line break in the comment")
        << report + QStringList{"--comment", "ice\nbath"}
        << "report: --comment holds a control character";
    QTest::newRow("report, a tab in the name")
        << report + QStringList{"--by", "Li\tWei"} << "report: --by holds a control character";
    // A complete and valid command, to which the rows below add one bad option each.
    const QStringList calibrate = {"calibrate", "ch1", "--reference", "25.3"};
    QTest::newRow("calibrate no channel")
        << QStringList{"calibrate", "--reference", "25.3"} << "calibrate: name one channel";
    QTest::newRow("calibrate ch3")
        << QStringList{"calibrate", "ch3", "--reference", "25.3"} << "ch1 or ch2";
    QTest::newRow("calibrate no reference")
        << QStringList{"calibrate", "ch1"} << "calibrate: --reference is needed";
    QTest::newRow("calibrate reference not a number")
        << QStringList{"calibrate", "ch2", "--reference", "ice"}
        << "calibrate: --reference: ice is not a number";
    QTest::newRow("calibrate reference past 850")
        << QStringList{"calibrate", "ch1", "--reference", "850.1"}
        << "850.1 is not within the probes' range (-200 to 850 degrees)";
    QTest::newRow("calibrate 1 sample") << calibrate + QStringList{"--samples", "1"}
                                        << "--samples: 1 is not a number of samples (2-1000)";
    QTest::newRow("calibrate 1001 samples")
        << calibrate + QStringList{"--samples", "1001"} << "--samples: 1001 is not";
    QTest::newRow("calibrate tolerance 0.05")
        << calibrate + QStringList{"--write", "--tolerance", "0.05"}
        << "--tolerance: 0.05 is not a tolerance (0.1-10 degrees)";
    QTest::newRow("calibrate tolerance 10.5")
        << calibrate + QStringList{"--write", "--tolerance", "10.5"} << "--tolerance: 10.5 is not";
    QTest::newRow("calibrate interval") << calibrate + QStringList{"--interval", "0.01"}
                                        << "calibrate: --interval: 0.01 is not an interval";
    QTest::newRow("--write of calibrate on read")
        << QStringList{"read", "ch1", "--write"} << "--write is not an option of read";
}

// Bad input must be found before the module is spoken to: exit status 1, a message naming the
// mistake, nothing on standard output. The port given is a working one, so the absence of requests
// is not due to a port that failed to open.
void TestCtl::refusesBadInput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const ProgramRun run = Ctl(At(arguments));
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    QVERIFY(sim_->TakeRequests().isEmpty());
}

void TestCtl::failures_data()
{
    QTest::addColumn<SimFaults>("faults");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    SimFaults silent;
    silent.noAnswer = true;
    SimFaults damaged;
    damaged.damageCrc = true;
    SimFaults refusing;
    refusing.exception = 0x02;
    SimFaults otherStation;
    otherStation.answerAs = 2;
    SimFaults late;
    // The delay of 400 ms is well past the default wait of about 118 ms, so this answer counts as
    // none although it does arrive.
    late.extraDelayMs = 400;

    const QStringList read = {"read", "temps"};
    const QStringList write = {"write", "offset1=1"};
    // The wait follows the length of the expected answer. At 9600 baud a byte takes 10 bits, or
    // about 1 ms: two registers come in 9 bytes with 118 ms, the answer to a write has 8 bytes
    // with 117 ms, and one register takes 7 bytes with 116 ms, the figure in monitorRecordsCsv().
    QTest::newRow("read, no answer") << silent << read << 3 << "no answer within 118 ms";
    QTest::newRow("write, no answer") << silent << write << 3 << "no answer within 117 ms";
    QTest::newRow("answer after the time-out") << late << read << 3 << "no answer";
    QTest::newRow("read, damaged") << damaged << read << 4 << "CRC";
    QTest::newRow("write, damaged") << damaged << write << 4 << "CRC";
    QTest::newRow("exception") << refusing << read << 4 << "exception 02 (illegal data address)";
    QTest::newRow("another station") << otherStation << write << 4 << "an answer from station 2";
    SimFaults forgetful;
    forgetful.forgetWrites = true;
    // The module acknowledges the write but keeps its old offset of 0.0. Only the read-back can
    // find this, and it has an exit status of its own, 5, apart from 3 for no answer and 4 for a
    // bad one.
    QTest::newRow("read back differently")
        << forgetful << write << 5 << "offset1 was written as 1.0 but reads back as 0.0";
}

void TestCtl::failures()
{
    QFETCH(SimFaults, faults);
    QFETCH(QStringList, command);
    QFETCH(int, status);
    QFETCH(QString, message);
    // The row's faults replace the whole set, so those it does not name are off.
    sim_->Update([&](SimModuleCore &m) { m.faults = faults; });
    const ProgramRun run = Ctl(At(command));
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(run.out, QString());
}

void TestCtl::lateAnswersAreNoValues()
{
    // Every answer comes 450 ms late, past the 300 ms time-out: none may be taken for the
    // answer to another request, in this process or the next. A retry, the very same request,
    // is rightly answered by the attempt's late answer, and its own is then due.
    sim_->Update([](SimModuleCore &m) { m.faults.extraDelayMs = 450; });
    // The time-outs are chosen to make the answers overlap. The first attempt gives up at 300 ms
    // and the retry waits until about 600 ms; the answer to the first attempt comes at about 450
    // ms and is taken. The answer to the retry itself is still on its way when the next request is
    // due, and must not be taken for the ID.
    ProgramRun run = Ctl(At({"--timeout", "300", "--retries", "1", "read", "module-temp", "id"}));
    QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
    QCOMPARE(run.out, QString("module-temp 26.8\nid 23100\n"));
    // The next process knows of the ID's answer still due, which would fit its read.
    run = Ctl(At({"--timeout", "300", "read", "module-temp"}));
    // Without a retry an answer 450 ms late cannot be caught in 300 ms. Printing anything here
    // would mean that a leftover from the first run was shown as the module temperature.
    QCOMPARE(run.status, 3);
    QCOMPARE(run.out, QString());
}

void TestCtl::lateAnswersMissedEveryTime()
{
    // Every answer comes 150 ms late, past the 116 ms time-out: without retries every request
    // misses its answer, and none is shown.
    sim_->Update([](SimModuleCore &m) { m.faults.extraDelayMs = 150; });
    const ProgramRun run = Ctl(At({"monitor", "module-temp", "id", "--count", "2"}));
    // Status 3 is given because not a single sample was answered. The two rows are still printed,
    // with empty values and a reason, so the record shows that the samples were tried.
    QVERIFY2(run.status == 3, qPrintable(run.out + run.err));
    const QStringList rows = Lines(run.out);
    QCOMPARE(rows.size(), 2);
    for (const QString &row : rows)
        QVERIFY2(row.contains(" module-temp= id= (module-temp: no answer"), qPrintable(row));
}

void TestCtl::anotherStationsFrameDropped()
{
    // Another station's frame just before the answer: dropped and said, and the answer taken.
    sim_->Update([](SimModuleCore &m) { m.faults.garbage = MakeFrame("02 03 04 00 FD FF 38"); });
    const ProgramRun run = Ctl(At({"read", "temps"}));
    // The foreign frame has the same shape and even the same values as the answer awaited: 00 FD
    // is 253 and FF 38 is -200. Its station byte, 02 instead of 01, is what tells it apart, so the
    // values printed do not prove that it was dropped; the message on stderr does.
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(run.out, QString("ch1 25.3\nch2 -20.0\n"));
    QVERIFY2(run.err.contains("dropped 02 03 04 00 FD FF 38"), qPrintable(run.err));
}

void TestCtl::portFailures()
{
    // No device; one held by another program; COMn mapped as the window maps it, up to COM100;
    // a name past it is a path.
    ProgramRun run = Ctl({"--port", TestRoot() + "/absent", "read", "ch1"});
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains("no device at"), qPrintable(run.err));
    {
        // The port object lives in this block alone. Leaving the block closes it, and the runs
        // below can open the same device again.
        QSerialPort holder(sim_->DevicePath());
        QVERIFY(holder.open(QIODevice::ReadWrite));
        run = Ctl(At({"read", "ch1"}));
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains("in use by another program"), qPrintable(run.err));
    }
    // Two numbers stand for the same device. COM100 is the last one that is looked up in the
    // mapping.
    MapPorts({{3, sim_->DevicePath()}, {100, sim_->DevicePath()}});
    for (const char *port : {"COM3", "COM100"}) {
        run = Ctl({"--port", port, "read", "ch1"});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(run.out, QString("ch1 25.3\n"));
    }
    run = Ctl({"--port", "COM4", "read", "ch1"});
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains("COM4"), qPrintable(run.err));
    // One past the range, the name is taken for a path. The message then says "no device at"
    // followed by the bare name, with the line break checked so that nothing is added to it.
    run = Ctl({"--port", "COM101", "read", "ch1"});
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains("no device at COM101\n"), qPrintable(run.err));
}

void TestCtl::scanFindsEveryModule()
{
    // Modules 1, 2 and 7 on one line at 9600, and one at 115200 on another.
    for (const int address : {2, 7}) {
        SimModuleCore module;
        module.SetAddress(address);
        // The IDs are 4096 plus the address: 4098 for station 2 and 4103 for station 7. A row that
        // pairs an ID with the wrong address is thus noticed.
        module.SetId(quint16(0x1000 + address));
        sim_->AddModule(module);
    }
    SimModuleOnPty fast;
    fast.Update([](SimModuleCore &m) {
        m.SetRate(115200);
        m.SetAddress(4);
    });
    QVERIFY(fast.Start());
    const QString csv = TestRoot() + "/scan.csv";
    const ProgramRun run = Ctl({"scan", "--ports", sim_->DevicePath() + "," + fast.DevicePath(),
                                "--rates", "9600,115200", "--addresses", "1-8", "--csv", csv});
    QCOMPARE(run.status, 0);
    const QString slow = sim_->DevicePath();
    const QString quick = fast.DevicePath();
    // Port and device are the same here because each port was given as a path. The rows follow the
    // order of the ports, then of the rates, then of the addresses.
    QCOMPARE(ReadAll(csv), QString("port,device,rate,address,id\n"
                                   "%1,%1,9600,1,23100\n"
                                   "%1,%1,9600,2,4098\n"
                                   "%1,%1,9600,7,4103\n"
                                   "%2,%2,115200,4,23100\n")
                               .arg(slow, quick));
    QCOMPARE(Lines(run.out).size(), 5);
    // Every address at every rate on each line, once.
    QCOMPARE(sim_->TakeRequests().size(), 16);
    // Eight addresses at two rates make 16 requests on each line. Addresses without a module are
    // not asked again, nor are those that did answer.
    QCOMPARE(fast.TakeRequests().size(), 16);
}

void TestCtl::scanPrintsServeConfig()
{
    // On the fixture's line: 1, 2, 3 and 5 (an exception) at 9600, and 6 at 115200, which its
    // section leaves out. Two more lines, whose links have one name in two folders: one scanned
    // as COM5.
    const auto add = [](SimModuleOnPty &sim, int address, int rate, int id) {
        // Station 5 answers with an exception instead of its ID. A module is there all the same,
        // so the scan has to list it among the stations to poll.
        SimModuleCore module;
        module.SetAddress(address);
        module.SetRate(rate);
        module.SetId(quint16(id));
        if (address == 5) module.faults.exception = 2;
        sim.AddModule(module);
    };
    for (const int address : {2, 3, 5}) add(*sim_, address, 9600, 0x1000 + address);
    add(*sim_, 6, 115200, 0x1006);
    SimModuleOnPty fast;
    fast.Update([](SimModuleCore &m) {
        m.SetRate(115200);
        m.SetAddress(4);
    });
    add(fast, 7, 115200, 0x1007);
    SimModuleOnPty third;
    third.Update([](SimModuleCore &m) { m.SetId(999); });
    // Both links end in "bus". Section names come from the last part of the path and must differ
    // from each other, which is why the second one is expected as "bus-2".
    const QString busA = TestRoot() + "/serve-a/bus";
    const QString busB = TestRoot() + "/serve-b/bus";
    QVERIFY(QDir().mkpath(TestRoot() + "/serve-a") && QDir().mkpath(TestRoot() + "/serve-b"));
    QVERIFY(fast.Start() && fast.PlaceLink(busA));
    QVERIFY(third.Start() && third.PlaceLink(busB));
    // The second line is scanned by the name COM5. The configuration must still hold the path
    // behind it, because that is what the expected text gives as its port.
    SetSetting("Ports/COM5", busA);

    const QString config = TestRoot() + "/serve.ini";
    // Standard output goes straight to the configuration file, as a user would redirect it.
    // Messages go to stderr, so none of them can end up in the file.
    const ProgramRun run = Ctl({"scan", "--ports", sim_->DevicePath() + ",COM5," + busB, "--rates",
                                "9600,115200", "--addresses", "1-7", "--serve-config"},
                               config);
    QCOMPARE(run.status, 0);
    const QString pts = sim_->DevicePath();
    // The device is something like /dev/pts/4, whose last part is a bare number; the folder's name
    // is put before it, which gives "pts-4".
    const QString name = "pts-" + pts.section('/', -1);
    QCOMPARE(ReadAll(config),
             QString("[line %1]\n"
                     "; kt84v-ctl scan found 4 modules, station (ID): 1 (23100), 2 (4098), 3 "
                     "(4099), 5 (exception)\n"
                     "; left out, at 115200 baud: 6 (4102)\n"
                     "port=%2\n"
                     "baud=9600\n"
                     "stop-bits=1\n"
                     "parity=none\n"
                     "stations=1-3,5\n"
                     "\n"
                     "[line bus]\n"
                     "; kt84v-ctl scan found 2 modules, station (ID): 4 (23100), 7 (4103)\n"
                     "port=%3\n"
                     "baud=115200\n"
                     "stop-bits=1\n"
                     "parity=none\n"
                     "stations=4,7\n"
                     "\n"
                     "[line bus-2]\n"
                     "; kt84v-ctl scan found 1 module, station (ID): 1 (999)\n"
                     "port=%4\n"
                     "baud=9600\n"
                     "stop-bits=1\n"
                     "parity=none\n"
                     "stations=1\n")
                 .arg(name, pts, busA, busB));
    // A section has one rate, so station 6 at 115200 cannot go with the four at 9600. It is said
    // here as well as in a comment within the file, since the file may not be looked at.
    QVERIFY2(run.err.contains(QString("kt84v-ctl: scan: %1: modules at 9600 and at 115200 baud, "
                                      "and a line is polled at one rate: [line %2] leaves out 6 "
                                      "at 115200 baud\n")
                                  .arg(pts, name)),
             qPrintable(run.err));

    // kt84v-serve takes the file as it is and would poll every station of it.
    const ProgramRun check = RunProgram(KT84V_SERVE_PROGRAM, {"--check", "--config", config},
                                        QProcessEnvironment::systemEnvironment(), 10000);
    QVERIFY2(check.status == 0, qPrintable(check.err));
    // The check prints other lines too; those that start with "line " describe one polled line
    // each, in the order of the sections.
    const QStringList planned = Lines(check.out).filter(QRegularExpression("^line "));
    QCOMPARE(planned.size(), 3);
    const QList<QStringList> expected = {{name, pts, "stations 1, 2, 3, 5"},
                                         {"bus", busA, "stations 4, 7"},
                                         {"bus-2", busB, "station 1"}};
    for (int i = 0; i < 3; ++i) {
        const QString line = planned.at(i);
        QVERIFY2(line.startsWith(QString("line %1: %2, ").arg(expected[i][0], expected[i][1])) &&
                     line.endsWith(": " + expected[i][2]),
                 qPrintable(line));
    }
}

void TestCtl::scanServeConfigWithoutASection_data()
{
    QTest::addColumn<QString>("link");  // the port scanned; empty: the fixture's device
    QTest::addColumn<QString>("addresses");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    // Station 8 is not on the line. An empty configuration would look like a success, so nothing
    // is printed and the status is 3.
    QTest::newRow("nothing found") << QString() << "8" << 3 << "scan: no module answered";
    // The blank before '#' would turn the rest of the path into a comment when the file is read.
    // The module does answer here; it is the output that cannot be written, hence status 7.
    QTest::newRow("a port the file cannot hold")
        << "bus #2"
        << "1" << 7
        << "cannot stand as a port in kt84v-serve's configuration, where a blank before '#' or "
           "';' begins a comment";
}

void TestCtl::scanServeConfigWithoutASection()
{
    QFETCH(QString, link);
    QFETCH(QString, addresses);
    QFETCH(int, status);
    QFETCH(QString, message);
    QString port = sim_->DevicePath();
    // An empty link means the simulator's own device. Otherwise the same device is reached through
    // a link with the awkward name.
    if (!link.isEmpty()) {
        port = TestRoot() + "/" + link;
        QVERIFY(sim_->PlaceLink(port));
    }
    const ProgramRun run = Ctl(
        {"scan", "--ports", port, "--rates", "9600", "--addresses", addresses, "--serve-config"});
    QCOMPARE(run.status, status);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
}

void TestCtl::valuesLikeAFrameEnd()
{
    // CH1 at 849.9 (21 33) and the ID 41265 (A1 31) are the CRC of their answer's first three
    // bytes: the answer is whole only at its full length.
    sim_->Update([](SimModuleCore &m) {
        m.SetMeasured(1, 8499);
        m.SetId(41265);
    });
    // The answer for the temperatures begins 01 03 04 21 33, which checks as a frame of five bytes
    // although nine are due. A receiver that stops at the first matching CRC would cut it there
    // and lose channel 2.
    ProgramRun run = Ctl(At({"read", "temps", "id"}));
    QCOMPARE(run.err, QString());
    QCOMPARE(Lines(run.out), (QStringList{"ch1 849.9", "ch2 -20.0", "id 41265"}));
    // The scan reads the ID on its own path, where the answer 01 03 02 A1 31 has the same trap
    // with seven bytes due.
    run = Ctl({"scan", "--ports", sim_->DevicePath(), "--rates", "9600", "--addresses", "1-2",
               "--csv", TestRoot() + "/id.csv"});
    QCOMPARE(run.status, 0);
    QCOMPARE(QString::fromUtf8(ReadFile(TestRoot() + "/id.csv")),
             QString("port,device,rate,address,id\n%1,%1,9600,1,41265\n").arg(sim_->DevicePath()));
}

// The scan has no --addresses and so goes on long after station 1 has answered. The pause of 1.5 s
// leaves time for that first answer, and stopping the simulator then removes the device in the
// middle of the scan.
void TestCtl::scanLosesItsDevice()
{
    const QString csv = TestRoot() + "/lost.csv";
    QProcess ctl;
    ctl.start(KT84V_CTL_PROGRAM, At({"scan", "--rates", "9600", "--csv", csv}));
    QVERIFY(ctl.waitForStarted());
    QTest::qWait(1500);
    sim_->Stop();
    QVERIFY(ctl.waitForFinished(30000));
    QCOMPARE(ctl.exitCode(), 2);
    QVERIFY(QString::fromUtf8(ctl.readAllStandardError()).contains("went away"));
    // What was found before stays, and the file is whole.
    QCOMPARE(ReadAll(csv), QString("port,device,rate,address,id\n%1,%1,9600,1,23100\n")
                               .arg(QString(ctl.arguments().at(1))));
}

void TestCtl::scanInterruptedKeepsWhatItFound()
{
    const QString csv = TestRoot() + "/interrupted.csv";
    QProcess ctl;
    ctl.start(KT84V_CTL_PROGRAM, At({"scan", "--rates", "9600", "--csv", csv}));
    QVERIFY(ctl.waitForStarted());
    // Address 1 has answered once the scan asks the third.
    int asked = 0;
    // Each look at the list empties it, so the counts are added up. A third request means that the
    // first address is done with and its row is known.
    QTRY_VERIFY_WITH_TIMEOUT((asked += int(sim_->TakeRequests().size())) >= 3, 20000);
    ::kill(pid_t(ctl.processId()), SIGINT);
    QVERIFY(ctl.waitForFinished(20000));
    // A normal exit shows that the program caught the signal and ended by itself; a process killed
    // by it would be reported as crashed. The status 130 is the shell's convention, 128 plus
    // signal number 2.
    QCOMPARE(ctl.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ctl.exitCode(), 130);
    const QString port = sim_->DevicePath();
    const QStringList out = Lines(QString::fromUtf8(ctl.readAllStandardOutput()));
    QCOMPARE(out.size(), 2);
    // The table is padded with blanks to line up its columns, so empty parts are skipped before
    // the fields are compared.
    QCOMPARE(out.at(1).split(' ', Qt::SkipEmptyParts),
             (QStringList{port, port, "9600", "1", "23100"}));
    QCOMPARE(ReadAll(csv), QString("port,device,rate,address,id\n%1,%1,9600,1,23100\n").arg(port));
    const QString err = QString::fromUtf8(ctl.readAllStandardError());
    QVERIFY2(err.contains(
                 QStringLiteral("scan: interrupted on %1 at 9600 baud before address ").arg(port)),
             qPrintable(err));
}

void TestCtl::monitorRecordsCsv()
{
    sim_->Update([](SimModuleCore &m) { m.SetSensorOpen(2, true); });
    const QString csv = TestRoot() + "/monitor.csv";
    ProgramRun run = Ctl(At({"monitor", "--count", "5", "--interval", "0.2", "--csv", csv}));
    QCOMPARE(run.status, 0);
    const QStringList rows = Lines(ReadAll(csv));
    // One heading and five samples. On the screen, as checked further down, there are five lines
    // without a heading.
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows.at(0), QString("time,ch1,ch2,error"));
    QDateTime previous;
    for (const QString &row : rows.mid(1)) {
        const QStringList fields = row.split(',');
        // The broken probe on channel 2 is recorded as "open" and is no error of the sample: the
        // last field stays empty.
        QCOMPARE(fields.mid(1), (QStringList{"25.3", "open", ""}));
        const QDateTime time = QDateTime::fromString(fields.at(0), Qt::ISODateWithMs);
        // A time without a fraction might also parse, so the point is looked for separately. At
        // five samples a second, whole seconds could not keep the rows apart.
        QVERIFY2(time.isValid() && fields.at(0).contains('.'), qPrintable(fields.at(0)));
        QVERIFY(!previous.isValid() || time > previous);
        previous = time;
    }
    QCOMPARE(Lines(run.out).size(), 5);

    // A missed answer is a row with empty values and its reason.
    sim_->Update([](SimModuleCore &m) { m.faults.noAnswer = true; });
    run = Ctl(At({"monitor", "ch1", "module-temp", "--count", "2", "--csv", csv}));
    QCOMPARE(run.status, 3);
    QVERIFY(run.err.contains("no sample was answered"));
    const QStringList missed = Lines(ReadAll(csv));
    // Three lines, not nine: the new run has replaced the file of the first one.
    QCOMPARE(missed.size(), 3);
    QCOMPARE(missed.at(1).section(',', 1),
             QString(",,module-temp: no answer within 116 ms; ch1: no answer within 116 ms"));

    // A port that cannot be opened leaves the last run's file as it is.
    run = Ctl({"--port", TestRoot() + "/absent", "monitor", "--count", "1", "--csv", csv});
    // The file may be replaced only after the port has been opened. If it were emptied earlier, a
    // mistyped port would cost the user the last record.
    QCOMPARE(run.status, 2);
    QCOMPARE(Lines(ReadAll(csv)), missed);
}

void TestCtl::monitorEndsOnCtrlC()
{
    const QString csv = TestRoot() + "/ctrlc.csv";
    QProcess ctl;
    ctl.start(KT84V_CTL_PROGRAM, At({"monitor", "--interval", "0.2", "--csv", csv}));
    QVERIFY(ctl.waitForStarted());
    // The heading and two samples are in the file while the program is still running, so rows
    // reach the disk as they are taken and not just at the end.
    QTRY_VERIFY_WITH_TIMEOUT(Lines(ReadAll(csv)).size() >= 3, 20000);
    ::kill(pid_t(ctl.processId()), SIGINT);
    QVERIFY(ctl.waitForFinished(10000));
    QCOMPARE(ctl.exitStatus(), QProcess::NormalExit);
    // Without --count the run has no end of its own. Ctrl+C is the ordinary way to finish it, and
    // the status is 0, unlike in a scan cut short.
    QCOMPARE(ctl.exitCode(), 0);
    const QString text = ReadAll(csv);
    QVERIFY(text.endsWith('\n'));
    // Leaving out the heading, the file has as many rows as the screen. The signal must not fall
    // between the two and leave a sample in one of them.
    QCOMPARE(Lines(text).size() - 1, Lines(QString::fromUtf8(ctl.readAllStandardOutput())).size());
}

// --interval 0: each sample as soon as the one before has ended.
void TestCtl::monitorBackToBack()
{
    const ProgramRun run = Ctl(At({"monitor", "--interval", "0", "--count", "6"}));
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QString());
    const QStringList rows = Lines(run.out);
    QCOMPARE(rows.size(), 6);
    for (const QString &row : rows) QVERIFY2(row.endsWith(" ch1=25.3 ch2=-20.0"), qPrintable(row));
    // Six samples of two channels cost six requests, one for each pair.
    QCOMPARE(sim_->TakeRequests().size(), 6);
}

void TestCtl::csvTargets_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // An empty text here also tells csvTargets() not to open a reading end.
    QTest::addColumn<QString>("written");  // what a reader of the FIFO gets first

    const QStringList scan = {"scan", "--rates", "9600", "--addresses", "1-2"};
    const QStringList monitor = {"monitor", "--count", "2", "--interval", "0.1"};
    // The message is taken from the system for the error number, so the test does not depend on
    // how the system words it.
    const QString full = qt_error_string(ENOSPC);
    const QString noReader = "a FIFO that no program reads";
    const QString neither = "neither a file, a character device nor a FIFO";
    QTest::newRow("scan, null device") << scan << "null device" << 0 << ""
                                       << "";
    QTest::newRow("scan, full device") << scan << "full device" << 7 << full << "";
    // Only the heading is expected. It is what is known to come first, whatever rows follow it.
    QTest::newRow("scan, FIFO with a reader") << scan << "FIFO with a reader" << 0 << ""
                                              << "port,device,rate,address,id\n";
    QTest::newRow("scan, FIFO without a reader") << scan << "FIFO" << 7 << noReader << "";
    QTest::newRow("scan, folder") << scan << "folder" << 7 << neither << "";
    QTest::newRow("scan, socket") << scan << "socket" << 7 << neither << "";
    QTest::newRow("monitor, null device") << monitor << "null device" << 0 << ""
                                          << "";
    QTest::newRow("monitor, full device") << monitor << "full device" << 7 << full << "";
    QTest::newRow("monitor, FIFO with a reader") << monitor << "FIFO with a reader" << 0 << ""
                                                 << "time,ch1,ch2,error\n";
    QTest::newRow("monitor, FIFO without a reader") << monitor << "FIFO" << 7 << noReader << "";
    QTest::newRow("monitor, folder") << monitor << "folder" << 7 << neither << "";
}

// A device or a FIFO is written in place and stays what it is; what is neither a file nor one of
// those is refused; a FIFO without a reader is refused at once, not waited on with the port held.
void TestCtl::csvTargets()
{
    QFETCH(QStringList, command);
    QFETCH(QString, target);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, written);
    // Every row gets a folder of its own, which is removed with all it holds when the function
    // returns, also after a failed check.
    QTemporaryDir dir(TestRoot() + "/target-XXXXXX");
    const QString path = dir.path() + "/target";
    const QByteArray name = QFile::encodeName(path);
    QString why;
    if (!MakeTarget(target, path, why)) QSKIP(qPrintable("cannot make a " + target + ": " + why));
    // Type and device number are noted before the run. A program that writes a new file and
    // renames it over the target would turn a device or a FIFO into a plain file, and the
    // comparison below would show it.
    struct stat before = {};
    QCOMPARE(::lstat(name.constData(), &before), 0);
    // The reading end must be open before kt84v-ctl starts, or it would find a FIFO without a
    // reader. O_NONBLOCK lets this open return at once although there is no writer yet.
    const int reader = written.isEmpty() ? -1 : ::open(name.constData(), O_RDONLY | O_NONBLOCK);

    const ProgramRun run = Ctl(At(command + QStringList{"--csv", path}), QString(), 30000);
    QCOMPARE(run.status, status);
    // With status 0 the row has no message, and what is checked instead is that no failure to
    // write was reported.
    QVERIFY2(status == 0 ? !run.err.contains("cannot write") : run.err.contains(message),
             qPrintable(run.err));
    struct stat after = {};
    QCOMPARE(::lstat(name.constData(), &after), 0);
    QCOMPARE(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    QCOMPARE(after.st_rdev, before.st_rdev);
    if (reader >= 0) {
        QByteArray got(4096, 0);
        // The data waits in the FIFO after the writer has gone, as long as this end stays open. A
        // failed read returns -1, which is taken as nothing received.
        got.truncate(qMax<ssize_t>(0, ::read(reader, got.data(), size_t(got.size()))));
        ::close(reader);
        QVERIFY2(got.startsWith(written.toUtf8()), got.constData());
    }
    // The lock file would remain if the program had ended without closing the port, so it must be
    // gone after the refusals too.
    QVERIFY(!QFile::exists(PortLockFile(sim_->DevicePath())));
}

void TestCtl::scanKeepsTheOldCsvOnAFullDisk()
{
    SmallDisk disk(TestRoot() + "/full", 64);
    if (!disk.Mounted()) QSKIP(qPrintable(disk.Why()));
    const QString csv = disk.Path() + "/scan.csv";
    // The old record differs from what the new scan would write, so a file that was partly
    // replaced cannot be mistaken for it.
    QVERIFY(WriteFile(csv, "port,device,rate,address,id\nCOM5,/dev/ttyUSB0,9600,1,23100\n"));
    const QByteArray old = ReadFile(csv);
    QVERIFY(disk.Fill());
    const ProgramRun run = Ctl(At({"scan", "--rates", "9600", "--addresses", "1-2", "--csv", csv}));
    QCOMPARE(run.status, 7);
    QVERIFY2(run.err.contains(qt_error_string(ENOSPC)), qPrintable(run.err));
    // The scan fails as a whole, and the old file must be the same byte for byte. The new rows can
    // therefore not be written over it; they need a place of their own until they are complete.
    QCOMPARE(ReadFile(csv), old);
    // Nothing left beside it but the filler.
    QCOMPARE(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestCtl::monitorCutsBackOnAFullDisk()
{
    SmallDisk disk(TestRoot() + "/full", 64);
    if (!disk.Mounted()) QSKIP(qPrintable(disk.Why()));
    // A page left: the record fills it within seconds, the disk cutting a row short.
    QVERIFY(disk.Fill(4096));
    const QString csv = disk.Path() + "/monitor.csv";
    // No --count is given, so the full disk is what ends this run. The short interval makes that
    // happen soon.
    const ProgramRun run = Ctl(At({"monitor", "--interval", "0.05", "--csv", csv}));
    QCOMPARE(run.status, 7);
    QVERIFY2(run.err.contains(qt_error_string(ENOSPC)), qPrintable(run.err));
    const QByteArray text = ReadFile(csv);
    // The write that hit the limit may have stored a part of its row. The file has to be cut back
    // to the last complete one, which is seen in the line break at its end.
    QVERIFY2(text.endsWith('\n'), text.right(40).constData());
    const QStringList rows = Lines(QString::fromUtf8(text));
    QVERIFY2(rows.size() > 10, qPrintable(QString::number(rows.size())));
    // Four columns make three commas in the heading and in each sample. A row cut inside and then
    // closed with a line break would have fewer.
    for (const QString &row : rows) QCOMPARE(row.count(','), 3);
}

void TestCtl::standardOutputFails_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("requests");

    QTest::newRow("read") << QStringList{"read", "temps"} << 1;
    // The write and its read-back are both done before anything is printed. The module therefore
    // has the new offset although the command ends with status 7.
    QTest::newRow("write") << QStringList{"write", "offset1=1"} << 2;
    QTest::newRow("enter-setup") << QStringList{"enter-setup"} << 1;
    QTest::newRow("scan") << QStringList{"scan", "--rates", "9600", "--addresses", "1"} << 1;
    // There is no --count, so a monitor that ignored the failed output would run until the time
    // limit. The single request shows that it stopped after one sample.
    QTest::newRow("monitor: stops at the first row")
        << QStringList{"monitor", "--interval", "0.05"} << 1;
}

void TestCtl::standardOutputFails()
{
    QFETCH(QStringList, command);
    QFETCH(int, requests);
    // Every write to /dev/full fails with "no space left". As output is often buffered, the error
    // may show only when the buffer is flushed, and it must still reach the exit status.
    const ProgramRun run = Ctl(At(command), "/dev/full", 30000);
    QCOMPARE(run.status, 7);
    QVERIFY2(run.err.contains("standard output: " + qt_error_string(ENOSPC)), qPrintable(run.err));
    QCOMPARE(sim_->TakeRequests().size(), requests);
}

void TestCtl::stopSignals_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("signal");  // SIGPIPE: the reader of its output leaves instead
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    // The three signals must have the same effect, the status included: 130 is used for SIGTERM
    // and SIGHUP too and is not worked out from the signal's number.
    const QList<QPair<const char *, int>> stops = {
        {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    const QString waiting = "interrupted while waiting for the answer (the request went out)";
    for (const auto &[name, signal] : stops) {
        QTest::addRow("read, %s", name) << QStringList{"read", "temps"} << signal << 130 << waiting;
        QTest::addRow("enter-setup, %s", name)
            << QStringList{"enter-setup"} << signal << 130 << waiting;
    }
    QTest::newRow("write, SIGTERM")
        << QStringList{"write", "offset1=1", "offset2=1"} << SIGTERM << 130 << waiting;
    QTest::newRow("scan, SIGHUP") << QStringList{"scan", "--rates", "9600", "--addresses", "1-3"}
                                  << SIGHUP << 130 << "scan: interrupted";
    // The status is 130 and not 0 as in monitorEndsOnCtrlC(), because here no sample was complete
    // and there is nothing to keep.
    QTest::newRow("monitor, SIGINT: the sample on the line is none")
        << QStringList{"monitor"} << SIGINT << 130
        << "monitor: interrupted before the first sample was taken";
    // The test sends no signal in this case. It closes the reading end, and the program must meet
    // that as a write error, status 7, and not be killed by it.
    QTest::newRow("monitor, its reader gone")
        << QStringList{"monitor"} << SIGPIPE << 7 << "standard output: " + qt_error_string(EPIPE);
}

// However a command is stopped, it closes its port: no lock file is left.
void TestCtl::stopSignals()
{
    QFETCH(QStringList, command);
    QFETCH(int, signal);
    QFETCH(int, status);
    QFETCH(QString, message);
    // Late answers: the signal finds the port open and a request on the line, whose wait it
    // ends at once.
    sim_->Update([](SimModuleCore &m) { m.faults.extraDelayMs = 3000; });
    const QString lock = PortLockFile(sim_->DevicePath());
    QProcess ctl;
    int output[2] = {-1, -1};
    if (signal == SIGPIPE) {
        // As `monitor | head -1`: its output on a pipe of the test's, whose reader takes the
        // first row and goes.
        QCOMPARE(::pipe2(output, O_CLOEXEC), 0);
        // With this mode QProcess leaves the child's standard output alone, so the pipe can be put
        // there. The modifier runs in the child before the program starts. The copy made by dup2
        // stays open in the program, while the two original ends close by O_CLOEXEC, so the child
        // does not hold a reading end of its own pipe.
        ctl.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        ctl.setChildProcessModifier([out = output[1]] { ::dup2(out, STDOUT_FILENO); });
    }
    // The time-out of 5 s is longer than the delay of 3 s, so the command cannot give up by itself
    // before the signal comes.
    ctl.start(KT84V_CTL_PROGRAM, At(QStringList{"--timeout", "5000"} + command));
    QVERIFY(ctl.waitForStarted());
    // The lock file is the sign seen from outside that the port is open. Without waiting for it
    // the signal could strike while the program is still starting.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock), 20000);
    if (signal == SIGPIPE) {
        ::close(output[1]);
        // One row, or the first part of it, is waiting once poll returns. Closing the reading end
        // then makes the next write of the monitor fail.
        pollfd row = {output[0], POLLIN, 0};
        QCOMPARE(::poll(&row, 1, 20000), 1);
        ::close(output[0]);
    }
    QElapsedTimer stopping;
    if (signal != SIGPIPE) {
        // The port is open but the request may not have gone out yet; the expected message says
        // that it has. The pause leaves time for it and is far shorter than the delay of the
        // answer.
        QTest::qWait(300);
        ::kill(pid_t(ctl.processId()), signal);
        stopping.start();
    }
    QVERIFY(ctl.waitForFinished(20000));
    // The answer comes 3 s after the request and the time-out is 5 s. Ending within 1.5 s of the
    // signal is possible only if the wait itself is broken off. With SIGPIPE the clock is never
    // started and the check is passed over.
    if (stopping.isValid())
        QVERIFY2(stopping.elapsed() < 1500, qPrintable(QString::number(stopping.elapsed())));
    QCOMPARE(ctl.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ctl.exitCode(), status);
    const QString err = QString::fromUtf8(ctl.readAllStandardError());
    QVERIFY2(err.contains(message), qPrintable(err));
    // This holds for each of the ways to stop, also for the reader that went away. A lock file
    // left behind would show a port that was not closed.
    QVERIFY(!QFile::exists(lock));
}

// A FIFO has no size to check beforehand: what is read of it is bounded all the same.
void TestCtl::fromFifoIsBounded()
{
    const QString fifo = TestRoot() + "/settings.fifo";
    const QByteArray name = QFile::encodeName(fifo);
    QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    // kt84v-ctl may leave the FIFO before the feeder is done: a write error, not a death.
    std::signal(SIGPIPE, SIG_IGN);
    // Opening a FIFO for writing blocks until someone opens it for reading, so the feeder needs a
    // thread beside the run of kt84v-ctl.
    std::thread feeder([&name] {
        const int fd = ::open(name.constData(), O_WRONLY);
        // Blanks are valid white space in JSON. The input is therefore not wrong by its content
        // from the first byte, and it is its size that has to be refused.
        const QByteArray block(64 * 1024, ' ');
        for (int i = 0; fd >= 0 && i < 48; ++i) {  // 3 MiB
            if (::write(fd, block.constData(), size_t(block.size())) != block.size()) break;
        }
        if (fd >= 0) ::close(fd);
    });
    const ProgramRun run = Ctl(At({"write", "--from", fifo}));
    // The thread uses the name by reference, so it is joined before anything here can return.
    feeder.join();
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("too large"), qPrintable(run.err));
}

namespace {

// A device server's address of the kind: "tcp" or "rfc2217".
QString TargetOf(const DeviceServer &server, const QString &kind)
{
    // Whatever is not "tcp" is taken as RFC 2217, so a row with a misspelt kind would test the
    // latter.
    return kind == "tcp" ? server.RawTarget() : server.Rfc2217Target();
}

}  // namespace

void TestCtl::deviceServers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("raw") << "tcp";
    QTest::newRow("RFC 2217") << "rfc2217";
}

// Read, write with read-back and scan through ser2net, as on a local port. Offset -0.1 is FF FF:
// over RFC 2217 each of its bytes is doubled on the way and undoubled on the way back.
void TestCtl::deviceServers()
{
    QFETCH(QString, kind);
    // The server holds the simulator's device and offers it over the network; kt84v-ctl itself
    // never opens the device in this test. It is stopped with this object at the end of the
    // function.
    DeviceServer server(sim_->DevicePath());
    QString why;
    QVERIFY2(server.Start(&why), qPrintable(why));
    const QString target = TargetOf(server, kind);
    ProgramRun run = Ctl({"--port", target, "read", "temps"});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(run.out, QString("ch1 25.3\nch2 -20.0\n"));
    run = Ctl({"--port", target, "write", "offset1=-0.1"});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(run.out, QString("offset1 -0.1\n"));
    // The comparison is with the optional itself, so a register that is missing fails just as a
    // wrong value does.
    QCOMPARE(sim_->State().ReadRegister(Reg::Ch1Offset), std::optional<quint16>(0xFFFF));
    run = Ctl({"--port", target, "read", "ch1", "offset1"});
    // The new offset shows in the reading as well: 25.3 less 0.1 is 25.2.
    QCOMPARE(run.out, QString("ch1 25.2\noffset1 -0.1\n"));

    // The rate of a raw server's line is the server's: a scan tries the one given only. The
    // module on this machine answers in far less than the time-out given for a network's delays.
    run = Ctl({"--port", target, "--timeout", "1000", "scan", "--addresses", "1-2"});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    const QStringList lines = Lines(run.out);
    QCOMPARE(lines.size(), 2);  // a heading, the module
    QCOMPARE(lines.last().simplified(), QString("%1 %1 9600 1 23100").arg(target));
    // Over RFC 2217 the scan can set the rate and starts with the slowest, 300 baud. On a raw
    // connection it must not claim to have tried a rate that it could not set.
    QCOMPARE(run.err.contains(" at 300 baud: "), kind == "rfc2217");
    QCOMPARE(run.err.contains("is a raw device server, whose rate is set in the server: scanned "
                              "at 9600 baud only"),
             kind == "tcp");
}

// Over RFC 2217 the tool sets the line: after the module is told 19200, the same server carries
// the next read at 19200, and one at 9600 goes unanswered.
void TestCtl::rateSetThroughTheServer()
{
    DeviceServer server(sim_->DevicePath());
    QString why;
    QVERIFY2(server.Start(&why), qPrintable(why));
    ProgramRun run = Ctl({"--port", server.Rfc2217Target(), "write", "rate=19200"});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(sim_->State().Rate(), 19200);
    run = Ctl({"--port", server.Rfc2217Target(), "--baud", "19200", "read", "rate"});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(run.out, QString("rate 19200\n"));
    // No --baud is given, so 9600 is used, and the module now listens at 19200. Status 3 proves
    // that the server really changed its line: had it stayed at one rate, either this read or the
    // one before would have turned out differently.
    run = Ctl({"--port", server.Rfc2217Target(), "read", "rate"});
    QCOMPARE(run.status, 3);
}

// pyserial's RFC 2217 client, an implementation of its own, reads through the same server the
// value kt84v-ctl wrote there: FF FF, whole.
void TestCtl::secondOpinionOnTheServer()
{
    DeviceServer server(sim_->DevicePath());
    QString why;
    QVERIFY2(server.Start(&why), qPrintable(why));
    ProgramRun run = Ctl({"--port", server.Rfc2217Target(), "write", "offset1=-0.1"});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    // The request is built by the code under test, but the answer is read and printed by pyserial.
    // Should kt84v-ctl double or undouble FF wrongly in both directions, its own read-back would
    // not notice.
    const QByteArray request = RegisterRequest(1, Fn::ReadRegisters, Reg::Ch1Offset, 1);
    // Seven bytes are awaited: station, function, byte count, two bytes of data and two of CRC. If
    // one FF were lost on the way, the read would end at its time-out with fewer.
    const QString script = QStringLiteral(
        "import serial, sys\n"
        "s = serial.serial_for_url(sys.argv[1] + '?ign_set_control', baudrate=9600, timeout=2)\n"
        "s.write(bytes.fromhex(sys.argv[2]))\n"
        "print(s.read(7).hex())\n");
    // Run from a folder of the test's: pyserial's own "serial" must not be shadowed.
    QProcess python;
    python.setWorkingDirectory(TestRoot());
    python.start("/usr/bin/python3",
                 {"-c", script, server.Rfc2217Target(), QString::fromLatin1(request.toHex())});
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);
    QCOMPARE(QString::fromLatin1(python.readAllStandardOutput()).trimmed(),
             QString::fromLatin1(MakeFrame(QStringLiteral("01 03 02 FF FF")).toHex()));
}

void TestCtl::deviceServerFailures_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("said");
    QTest::newRow("host not found") << "tcp://no-such-host.invalid:4001"
                                    << "host not found";
    QTest::newRow("refused") << "closed"
                             << "the connection was refused";
    QTest::newRow("unreachable") << "unanswering"
                                 << "no connection within 3 s";
    QTest::newRow("a server that says nothing") << "silent"
                                                << "does not speak RFC 2217";
    // The server is in order but the port is its raw one, so the negotiation gets no proper reply.
    // The message is the same as for a server that stays silent.
    QTest::newRow("a raw port as RFC 2217") << "raw as rfc2217"
                                            << "does not speak RFC 2217";
    QTest::newRow("RFC 2217 refused") << "refusing"
                                      << "does not speak RFC 2217";
    QTest::newRow("no port") << "tcp://127.0.0.1"
                             << "is not a device server address";
}

// Each failure of a device server has its own message; nothing is printed as a value.
void TestCtl::deviceServerFailures()
{
    QFETCH(QString, server);
    QFETCH(QString, said);
    // The server is started for each row, though only "raw as rfc2217" makes use of its port.
    DeviceServer ser2net(sim_->DevicePath());
    QString why;
    QVERIFY2(ser2net.Start(&why), qPrintable(why));
    const FailingServers failing;
    const QString target = server == "raw as rfc2217"
                               ? QStringLiteral("rfc2217://127.0.0.1:%1").arg(ser2net.RawPort())
                               : failing.Target(server);
    const ProgramRun run = Ctl({"--port", target, "read", "ch1"});
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QString());
    // The address must be in the message as well as the reason, so that with several servers it is
    // clear which one failed.
    QVERIFY2(run.err.contains(target) && run.err.contains(said), qPrintable(run.err));
}

// A server that pours junk: over a raw connection a bad answer, never a lost port; asked for COM
// Port Control, given up at once, not read through for the whole wait for its answer.
void TestCtl::floodingServer()
{
    const FailingServers failing;
    // The connection works and only its content is wrong, so it is status 4 for a bad answer and
    // not 2 for the port. The junk never pauses, which means that waiting for silence on the line
    // would not end.
    ProgramRun run = Ctl({"--port", failing.Target("pouring tcp"), "read", "temps"});
    QCOMPARE(run.status, 4);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.contains("an answer cut short or garbled"), qPrintable(run.err));
    QElapsedTimer clock;
    clock.start();
    run = Ctl({"--port", failing.Target("pouring rfc2217"), "read", "temps"});
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains("does not speak RFC 2217"), qPrintable(run.err));
    // The program has to recognise that the bytes are no negotiation and leave early. Reading on
    // until the time-out would give the same status and message, so only the clock shows the
    // difference.
    QVERIFY2(clock.elapsed() < Rfc2217AnswerTimeoutMs,
             qPrintable(QString::number(clock.elapsed())));
}

void TestCtl::faultyLinks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fault");
    for (const char *kind : {"tcp", "rfc2217"}) {
        QTest::addRow("%s, 500 ms each way", kind) << kind << "delay";
        QTest::addRow("%s, single bytes", kind) << kind << "single bytes";
    }
    // The insertion starts with FF, the byte that opens a Telnet command. It lands inside the
    // answer and has to be taken out before the frame is put together, or length and CRC would
    // both be wrong.
    QTest::newRow("rfc2217, a Telnet command inside the answer") << "rfc2217"
                                                                 << "command";
    QTest::newRow("rfc2217, a notification inside the answer") << "rfc2217"
                                                               << "notification";
}

// A slow or chopped link and the server's own words inside a frame change nothing read.
void TestCtl::faultyLinks()
{
    QFETCH(QString, kind);
    QFETCH(QString, fault);
    DeviceServer server(sim_->DevicePath());
    QString why;
    QVERIFY2(server.Start(&why), qPrintable(why));
    const quint16 port = kind == "tcp" ? server.RawPort() : server.Rfc2217Port();
    // The relay stands between kt84v-ctl and the server and passes the bytes on with the fault of
    // the row. Just one fault is switched on each time.
    TcpRelay relay(port);
    QVERIFY(relay.Start());
    // Both ways together add a full second, and no --timeout is given. The read succeeds, so the
    // default wait for a network port must be far longer than the 118 ms on a local line.
    if (fault == "delay") relay.SetDelayMs(500);
    if (fault == "single bytes") relay.SetSingleBytes(true);
    if (fault == "command") relay.SetInsertion(QByteArray::fromHex("FFF1"), 3);
    if (fault == "notification") relay.SetInsertion(QByteArray::fromHex("FFFA2C6A60FFF0"), 3);
    const ProgramRun run = Ctl({"--port", relay.Target(kind), "read", "temps"});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(run.out, QString("ch1 25.3\nch2 -20.0\n"));
}

// A connection that ends inside an answer is a lost port, never a value made of half an answer.
void TestCtl::droppedMidAnswer()
{
    DeviceServer server(sim_->DevicePath());
    QString why;
    QVERIFY2(server.Start(&why), qPrintable(why));
    TcpRelay relay(server.RawPort());
    QVERIFY(relay.Start());
    // The answer to this request has nine bytes, and the connection is cut inside it. The two
    // bytes of channel 1 may have begun to arrive, but no value may be printed.
    relay.DropAfter(4);
    const ProgramRun run = Ctl({"--port", relay.Target("tcp"), "read", "temps"});
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.contains("the port went away"), qPrintable(run.err));
}

// A probe that reads 0.7 too high: true 25.3, measured 26.0.
void TestCtl::calibrateProposes()
{
    sim_->Update([](SimModuleCore &m) { m.SetMeasured(1, 260); });
    // With an interval of 0 the five readings follow each other at once. Their mean of 26.00 is
    // 0.70 above the reference, so the proposal is the present offset of 0.0 less 0.7.
    const ProgramRun run =
        Ctl(At({"calibrate", "ch1", "--reference", "25.3", "--samples", "5", "--interval", "0"}));
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(run.err, QString());
    QCOMPARE(Lines(run.out),
             (QStringList{"channel ch1", "reference 25.30", "samples 5", "mean 26.00", "sd 0.00",
                          "min 26.0", "max 26.0", "stable yes", "offset 0.0", "proposed -0.7"}));
    // Without --write the result is only a proposal, and the register has to stay as it was.
    QCOMPARE(sim_->State().ReadRegister(Reg::Ch1Offset).value_or(0xFFFF), quint16(0));
    QCOMPARE(sim_->TakeRequests().size(), 1 + 5);  // the offset, then each reading
}

void TestCtl::calibrateWrites()
{
    // The offset there already is taken into account: 26.0 is read with 0.5 on top of 25.5.
    sim_->Update([](SimModuleCore &m) {
        // The module adds the offset of 5 to this, so channel 2 is read as 260, or 26.0.
        m.SetMeasured(2, 255);
        m.HandleRequest(MakeFrame("01 06 01 F5 00 05"));
    });
    const ProgramRun run = Ctl(At({"calibrate", "ch2", "--reference", "25.3", "--samples", "4",
                                   "--interval", "0", "--write", "--json"}));
    QVERIFY2(run.status == 0, qPrintable(run.err));
    const QJsonObject figures = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QCOMPARE(figures.value("channel").toString(), QString("ch2"));
    QCOMPARE(figures.value("reference").toDouble(), 25.3);
    QCOMPARE(figures.value("samples").toInt(), 4);
    QCOMPARE(figures.value("mean").toDouble(), 26.0);
    QCOMPARE(figures.value("stable").toBool(), true);
    QCOMPARE(figures.value("offset").toDouble(), 0.5);
    // The new offset is the old one plus reference minus mean: 0.5 + 25.3 - 26.0 = -0.2. Leaving
    // out the old offset would give -0.7. With the right one the probe's 25.5 reads as 25.3, the
    // mean after the write.
    QCOMPARE(figures.value("proposed").toDouble(), -0.2);
    QCOMPARE(figures.value("mean-after").toDouble(), 25.3);
    QCOMPARE(figures.value("sd-after").toDouble(), 0.0);
    QCOMPARE(figures.value("error-after").toDouble(), 0.0);
    QCOMPARE(figures.value("verdict").toString(), QString("pass"));
    // In tenths -0.2 is -2, stored as FFFE.
    QCOMPARE(sim_->State().ReadRegister(Reg::Ch2Offset).value_or(0), quint16(0xFFFE));
    // The offset, the readings, the write and its read-back, the readings again.
    QCOMPARE(sim_->TakeRequests().size(), 1 + 4 + 2 + 4);
}

void TestCtl::calibrateRefuses_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("offset1");  // the register afterwards

    const QStringList write = {"--write"};
    QTest::newRow("a broken probe: nothing written")
        << "open" << write << 4 << "ch1 reads the sensor fault: its probe is open or broken; " << 0;
    QTest::newRow("no answer") << "silent" << write << 3 << "reading offset1 from station 1 on"
                               << 0;
    QTest::newRow("answers that stop: how many of how many")
        << "silent after 3" << write << 3 << "of 5 readings of ch1 went unanswered (no answer "
        << 0;
    // The second half of the readings lies one degree above the first. A mean over such a jump
    // says nothing about the probe, so it is refused as a bad reading with status 4.
    QTest::newRow("unstable: nothing written")
        << "jumps after 3" << write << 4
        << "the readings of ch1 are not stable: a standard deviation of " << 0;
    // The second --reference overrides the one that calibrateRefuses() gives before it. The offset
    // would be 10 - 26.0 = -16.0, below the lowest that the register can hold.
    QTest::newRow("an offset out of range: nothing written")
        << "" << QStringList{"--write", "--reference", "10"} << 4
        << "the offset ch1 needs, -16.0, is outside the module's range (-12.8 to 12.7); "
           "nothing written"
        << 0;
    QTest::newRow("read back differently")
        << "forgets writes" << write << 5 << "offset1 was written as -0.7 but reads back as 0.0"
        << 0;
    // The bath warms by 4 degrees once the offset is in: the check after the write misses.
    QTest::newRow("the probe moves after the write")
        << "drifts after the write" << write << 6
        << "after the write, more than the tolerance of 0.20" << 0xFFF9;
    // The same drift as in the row above. The offset of -0.7 is in, the bath goes to 30.0 and the
    // channel reads 29.3, which is 4.0 above the reference: too much for the default tolerance of
    // 0.2, but just within 4.
    QTest::newRow("the tolerance given")
        << "drifts after the write" << QStringList{"--write", "--tolerance", "4"} << 0 << ""
        << 0xFFF9;
}

void TestCtl::calibrateRefuses()
{
    QFETCH(QString, module);
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(int, offset1);
    sim_->Update([&](SimModuleCore &m) {
        m.SetMeasured(1, 260);
        m.SetSensorOpen(1, module == "open");
        m.faults.noAnswer = module == "silent";
        m.faults.forgetWrites = module == "forgets writes";
    });
    // A change in the middle of the run, from a thread of its own: after the offset and two
    // readings, or once the offset is written. The samples' interval leaves it a second.
    std::atomic<bool> done = false;
    // The simulator has to change while kt84v-ctl is running, and Ctl() blocks until it has ended.
    // This thread watches from the side and acts once. In rows without a change it finds nothing
    // to do and runs until it is told to stop.
    std::thread change([&] {
        int heard = 0;
        while (!done) {
            heard += int(sim_->TakeRequests().size());
            // The offset starts at 0, and the runs that get to write it store -0.7. A register
            // other than 0 therefore means that the write has been done.
            const bool written = sim_->State().ReadRegister(Reg::Ch1Offset).value_or(0) != 0;
            // Three requests are the reading of the offset and two samples. The other three
            // samples are then asked of a module that is silent or has jumped.
            if (module.endsWith("after 3") && heard >= 3) {
                sim_->Update([&](SimModuleCore &m) {
                    m.faults.noAnswer = module.startsWith("silent");
                    if (module.startsWith("jumps")) m.SetMeasured(1, 270);
                });
                return;
            }
            if (module == "drifts after the write" && written) {
                sim_->Update([](SimModuleCore &m) { m.SetMeasured(1, 300); });
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const ProgramRun run = Ctl(At(QStringList{"calibrate", "ch1", "--reference", "25.3",
                                              "--samples", "5", "--interval", "0.2"} +
                                  options));
    // The flag ends the thread in the rows where nothing changed. Joining has to come before the
    // checks: a failed one returns at once, and destroying a thread that is still running would
    // end the whole test program.
    done = true;
    change.join();
    QVERIFY2(run.status == status, qPrintable(run.err));
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(sim_->State().ReadRegister(Reg::Ch1Offset).value_or(0xFFFF), quint16(offset1));
}

// The module as the report reads it: offsets, types and a rate that the defaults do not have.
void TestCtl::reportHoldsTheModule_data()
{
    QTest::addColumn<QString>("expected");
    QTest::newRow("program") << "kt84v-ctl " KT84V_VERSION;
    QTest::newRow("by") << "检测人 张工";
    QTest::newRow("comment") << "冰水浴, No. 4711";
    QTest::newRow("line") << "19200, 停止位 2, 校验 EVEN";
    QTest::newRow("station") << "站地址 7";
    QTest::newRow("id") << "硬件随机编号 (ID) 23100";
    QTest::newRow("offset1") << "CH1 偏移值 -0.5 ℃";
    QTest::newRow("offset2") << "CH2 偏移值 1.2 ℃";
    QTest::newRow("type1") << "CH1 传感器类型 PT100";
    QTest::newRow("type2") << "CH2 传感器类型 PT1000";
    QTest::newRow("module temperature") << "模块温度 26.8 ℃";
    // The measured 25.3 with the offset of -0.5 is 24.8. The columns are lowest, highest, mean
    // with one more digit, and the number of readings.
    QTest::newRow("CH1's statistics, its offset applied") << "CH1 24.8 24.8 24.80 3";
    // A broken probe gives no number, so its statistics are dashes with a count of 0. A fault code
    // taken for a temperature would show here.
    QTest::newRow("CH2 broken: no value") << "CH2 — — — 0";
    QTest::newRow("no calibration") << "本次没有校准";
    // Three samples at 0.2 s apart span about 0.4 s. The text must start with "0." and not be
    // rounded to a whole second.
    QTest::newRow("sampled for less than a second") << "共采样 0.";
}

// On a production line there is no display: the report needs none.
void TestCtl::reportHoldsTheModule()
{
    QFETCH(QString, expected);
    // The order matters: the three frames are addressed to station 1 and would find no one after
    // SetAddress(7). The address and the line settings are therefore changed last.
    sim_->Update([](SimModuleCore &m) {
        m.HandleRequest(MakeFrame("01 06 01 F4 FF FB"));
        m.HandleRequest(MakeFrame("01 06 01 F5 00 0C"));
        m.HandleRequest(MakeFrame("01 06 02 59 00 01"));
        m.SetSensorOpen(2, true);
        m.SetAddress(7);
        m.SetRate(19200);
        m.SetStopIndex(2);
        m.SetParityIndex(2);
    });
    const QString pdf = TestRoot() + "/report.pdf";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *display : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(display);
    const ProgramRun run =
        RunProgram(KT84V_CTL_PROGRAM,
                   At({"--address", "7", "--baud", "19200", "--stop", "2", "--parity", "even",
                       "report", "--out", pdf, "--count", "3", "--interval", "0.2", "--by", "张工",
                       "--comment", "冰水浴, No. 4711"}),
                   environment, 120000);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(run.out, "report written to " + pdf + "\n");
    const QString text = CopiedText(pdf);
    // The report is made anew for each row, which looks for one phrase in it. The blanks are
    // collapsed, so a label and its value match even when the page sets them far apart.
    QVERIFY2(text.contains(expected), qPrintable(text));
    // Three samples of CH1, CH2 and the module temperature, and the module read whole.
    QCOMPARE(sim_->TakeRequests().size(), 3 * 2 + 8);
}

// Given ones are kept for the next report; an empty one clears its own.
void TestCtl::reportRemembersWhoAndWhy()
{
    const QString pdf = TestRoot() + "/remembered.pdf";
    const QStringList report = {"report", "--out", pdf, "--count", "1", "--interval", "0"};
    ProgramRun run = Ctl(At(report + QStringList{"--by", "张工", "--comment", "first probe"}));
    QVERIFY2(run.status == 0, qPrintable(run.err));
    // A new object reads the settings from the file, where the other process has stored them.
    QCOMPARE(UserSettings().Value(ReportByKey), QString("张工"));
    QCOMPARE(UserSettings().Value(ReportCommentKey), QString("first probe"));
    // Neither option is given this time, so what the report shows can only come from the settings.
    run = Ctl(At(report));
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QString text = CopiedText(pdf);
    QVERIFY2(text.contains("检测人 张工") && text.contains("first probe"), qPrintable(text));
    // An empty name is not the same as no name: it replaces the stored one, while the comment,
    // which is not mentioned, stays.
    run = Ctl(At(report + QStringList{"--by", ""}));
    QVERIFY2(run.status == 0, qPrintable(run.err));
    text = CopiedText(pdf);
    QVERIFY2(!text.contains("张工") && text.contains("first probe"), qPrintable(text));
    QCOMPARE(UserSettings().Value(ReportByKey), QString());
}

// The chart's texts are translated already: they follow the language the window would speak.
void TestCtl::reportInTheWindowsLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("notShown");  // a pattern
    QTest::newRow("zh") << "zh"
                        << "时间"
                        << "Time";
    // The pattern covers the common Chinese characters, so one label left untranslated anywhere in
    // the report is enough to fail.
    QTest::newRow("en: no Chinese left") << "en"
                                         << "Time"
                                         << "[\\x{4e00}-\\x{9fff}]";
}

void TestCtl::reportInTheWindowsLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, shown);
    QFETCH(QString, notShown);
    SetSetting("Config/Language", language);
    const QString pdf = TestRoot() + "/language.pdf";
    // Name and comment are given in plain Latin letters. Chinese ones, or those remembered from
    // another run, would break the pattern of the English row.
    const ProgramRun run = Ctl(At({"report", "--out", pdf, "--count", "2", "--interval", "0",
                                   "--by", "Li Wei", "--comment", "probe 4711"}));
    // The setting is cleared before the first check. A check that fails returns at once and would
    // otherwise leave its language to the tests that follow.
    SetSetting("Config/Language", QString());
    QVERIFY2(run.status == 0, qPrintable(run.err));
    // kt84v-ctl itself speaks English whatever the report's language.
    QCOMPARE(run.out, "report written to " + pdf + "\n");
    const QString text = CopiedText(pdf);
    QVERIFY2(text.contains(shown) && !text.contains(QRegularExpression(notShown)),
             qPrintable(text));
}

void TestCtl::reportRefusesItsOutput_data()
{
    QTest::addColumn<QString>("out");  // within the test's own folder, unless a full path
    QTest::addColumn<QString>("message");
    QTest::newRow("a missing folder") << "absent/report.pdf" << qt_error_string(ENOENT);
    QTest::newRow("a folder") << "folder"
                              << "neither a file, a character device nor a FIFO";
    QTest::newRow("a device that takes nothing") << "/dev/full" << qt_error_string(ENOSPC);
}

// Refused at once: nothing sampled, nothing left behind.
void TestCtl::reportRefusesItsOutput()
{
    QFETCH(QString, out);
    QFETCH(QString, message);
    QTemporaryDir dir(TestRoot() + "/out-XXXXXX");
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    // A full path is used as it is; the other names are put into the folder made for this row.
    const QString path = QDir::isAbsolutePath(out) ? out : dir.path() + "/" + out;
    const ProgramRun run = Ctl(At({"report", "--out", path, "--count", "1"}));
    QCOMPARE(run.status, 7);
    QVERIFY2(run.err.contains("report: cannot write " + path + ": " + message),
             qPrintable(run.err));
    QCOMPARE(run.out, QString());
    // The folder made above must be the only entry, hidden ones included. That also rules out a
    // temporary file left behind by the attempt to write.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"folder"});
    QVERIFY(QDir(dir.path() + "/folder").isEmpty());
    // The output is tried before the first sample. Otherwise a long run could be measured in full
    // and then be lost for a mistyped path.
    QVERIFY(sim_->TakeRequests().isEmpty());
}

// A disk that fills as the report is written: the system's reason in English, as every message
// of kt84v-ctl's, though the report itself speaks the window's language.
void TestCtl::reportOnAFullDisk()
{
    SmallDisk disk(TestRoot() + "/full", 64);
    if (!disk.Mounted()) QSKIP(qPrintable(disk.Why()));
    // The disk is filled before the program starts. The message has to name the report's own path,
    // and no empty or partial file may remain there.
    QVERIFY(disk.Fill());
    const QString pdf = disk.Path() + "/report.pdf";
    const ProgramRun run = Ctl(At({"report", "--out", pdf, "--count", "1"}));
    QCOMPARE(run.status, 7);
    QVERIFY2(run.err.contains("report: cannot write " + pdf + ": No space left on device"),
             qPrintable(run.err));
    QVERIFY(!QFile::exists(pdf));
}

// No report without the module read fresh: the exit status of the read, and no file.
void TestCtl::reportWithoutTheModule()
{
    sim_->Update([](SimModuleCore &m) { m.faults.noAnswer = true; });
    const QString pdf = TestRoot() + "/silent.pdf";
    const ProgramRun run = Ctl(At({"report", "--out", pdf, "--count", "2", "--interval", "0"}));
    QCOMPARE(run.status, 3);
    QVERIFY2(run.err.contains("no answer within"), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    // The samples failed and so did the reading of the settings. A report made all the same would
    // be a document without a module behind it.
    QVERIFY(!QFile::exists(pdf));
}

void TestCtl::reportOnCtrlC_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("status");
    // The user asked for 1000 samples and got fewer, so the status tells that the run was cut
    // short. With a count of 0 there was no number to reach, and Ctrl+C is the normal end with
    // status 0.
    QTest::newRow("a counted run, cut short") << "1000" << 130;
    QTest::newRow("until Ctrl+C") << "0" << 0;
}

// Ctrl+C ends the sampling; the report holds what was sampled.
void TestCtl::reportOnCtrlC()
{
    QFETCH(QString, count);
    QFETCH(int, status);
    const QString pdf = TestRoot() + "/ctrlc.pdf";
    QProcess ctl;
    ctl.start(KT84V_CTL_PROGRAM,
              At({"report", "--out", pdf, "--count", count, "--interval", "0.2"}));
    QVERIFY(ctl.waitForStarted());
    int heard = 0;
    // A sample takes two requests, one for the channels and one for the module temperature. Six
    // requests mean that two samples are complete and the third is at least under way.
    QTRY_VERIFY_WITH_TIMEOUT((heard += int(sim_->TakeRequests().size())) >= 3 * 2, 20000);
    ::kill(pid_t(ctl.processId()), SIGINT);
    // The program still has work to do after the signal: it reads the module and writes the PDF.
    // It therefore gets more time here than a command that just stops.
    QVERIFY(ctl.waitForFinished(30000));
    QCOMPARE(ctl.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ctl.exitCode(), status);
    QCOMPARE(QString::fromUtf8(ctl.readAllStandardOutput()), "report written to " + pdf + "\n");
    const QString text = CopiedText(pdf);
    // The ID shows that the module was still read after the signal. The number of readings depends
    // on when the signal struck, so the text compared ends before it.
    QVERIFY2(text.contains("硬件随机编号 (ID) 23100") && text.contains("CH1 25.3 25.3 25.30 "),
             qPrintable(text));
}

KT84V_TEST_MAIN(QCoreApplication, TestCtl)
#include "tst_ctl.moc"
