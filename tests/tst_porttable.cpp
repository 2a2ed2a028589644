// The port table: the built-in devices of COM1-COM100, the settings' mapping over them, and the
// numbers of COM names.

#include "serial/openfailures.h"
#include "serial/porttable.h"
#include "serial/sio.h"
#include "tests/support/testenv.h"

namespace {
#ifdef Q_OS_WIN
// Checks the port table's lookups and the open-failure texts by comparing plain strings and
// numbers; no serial port is opened. Most tests are table driven: a _data slot fills rows of input
// and expected result, and the slot of the same name fetches one row by column name and makes one
// call on it. The mapping test is the exception, as it changes the settings' mapping and reads the
// same port before and after. Where no port, host or number is to be had, the expected answer is
// an empty string or 0.
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif
}  // namespace

// Qt Test runs the private slots in the order declared here, not in the order of their bodies
// below, and calls a _data slot before its partner. A _data slot whose name does not match its
// partner's would leave that test without its rows.
class TestPortTable : public QObject
{
    Q_OBJECT
private slots:
    void openFailures_data();
    void openFailures();
    void defaultDevices_data();
    void defaultDevices();
    void mappingOverDefault();
    void portNumbers_data();
    void portNumbers();
    void deviceServers_data();
    void deviceServers();
};

// The USB names come in two ranges that count on from each other: ports 5-12 give ttyUSB0-7 (port
// minus 5), then 21-100 give ttyUSB8-87 (port minus 13, so 21 gives 8 and 100 gives 87). Between
// them, ACM and AMA each start again at 0.
void TestPortTable::defaultDevices_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("device");  // empty: none

    // The first and last port of each range, and one past each end; on Windows the system's own
    // name of each.
    const QList<std::pair<int, QString>> table = {{0, ""},
                                                  {1, "/dev/ttyS0"},
                                                  {4, "/dev/ttyS3"},
                                                  {5, "/dev/ttyUSB0"},
                                                  {12, "/dev/ttyUSB7"},
                                                  {13, "/dev/ttyACM0"},
                                                  {16, "/dev/ttyACM3"},
                                                  {17, "/dev/ttyAMA0"},
                                                  {20, "/dev/ttyAMA3"},
                                                  {21, "/dev/ttyUSB8"},
                                                  {100, "/dev/ttyUSB87"},
                                                  {101, ""}};
    // The isEmpty() test keeps ports 0 and 101 without a device on Windows too; without it their
    // rows would expect PortName() of a number outside the table.
    for (const auto &[port, device] : table)
        QTest::addRow("%d", port) << port
                                  << (kWindows && !device.isEmpty() ? PortName(port) : device);
}

void TestPortTable::defaultDevices()
{
    QFETCH(int, port);
    QFETCH(QString, device);
    QCOMPARE(DefaultPortDevice(port), device);
}

// The order matters: the first comparison holds only while port 13 is unmapped, and after MapPorts
// the same call must give the mapped path instead.
void TestPortTable::mappingOverDefault()
{
    // The test's store starts empty: the table answers.
    QCOMPARE(PortDevice(13), DefaultPortDevice(13));
    // Only the text of the path counts: nothing is created there, and PortDevice is expected to
    // return it all the same.
    const QString mapped = TestRoot() + "/pty13";
    MapPorts({{13, mapped}});
    QCOMPARE(PortDevice(13), mapped);
}

// 0 can stand for "not a port's name" because COM0 is itself refused.
void TestPortTable::portNumbers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("port");  // 0: not a port's name

    QTest::newRow("COM1") << "COM1" << 1;
    // Leading zeros are allowed only within three digits: com07 is 7, but COM0001 below is refused
    // although its value would be 1.
    QTest::newRow("lower case, a leading zero") << "com07" << 7;
    // The expected value is the constant, so this row and COM101 together pin MaxPortNumber to
    // 100.
    QTest::newRow("COM100, the highest") << "COM100" << MaxPortNumber;
    QTest::newRow("COM101") << "COM101" << 0;
    QTest::newRow("COM0") << "COM0" << 0;
    QTest::newRow("four digits") << "COM0001" << 0;
    QTest::newRow("a path") << "/dev/ttyS0" << 0;
}

void TestPortTable::portNumbers()
{
    QFETCH(QString, name);
    QFETCH(int, port);
    QCOMPARE(PortNumberOf(name), port);
}

// Each error has two texts: a Chinese one for the window and an English one for the command line.
// The path holds %2 on purpose: if a text were built by chained arg() calls, a later call would
// take the path's own %2 for a placeholder and replace it.
void TestPortTable::openFailures_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("ctl");
    QTest::newRow("no code for the rate")
        << int(SIO_BADPARM) << "不支持此波特率, 请另选!"
        << "cannot open COM3 (/dev/k%2) at 56000 baud: the serial library has no code for this "
           "rate";
    QTest::newRow("busy") << int(SIO_BUSY) << "串口已被其他程序占用!"
                          << "COM3 (/dev/k%2) is in use by another program";
    // A path holding %2 is named as it stands.
    QTest::newRow("no device") << int(SIO_NODEVICE) << "串口设备 /dev/k%2 不存在!"
                               << "no device at COM3 (/dev/k%2)";
    QTest::newRow("another failure") << int(SIO_FAIL) << "串口打开失败!"
                                     << "cannot open COM3 (/dev/k%2) at 56000 8N1";
    // A device server's own failures name its address and what went wrong there.
    QTest::newRow("not an address")
        << int(SIO_BADADDRESS)
        << "设备服务器地址 /dev/k%2 无效, 应为 tcp://主机:端口 或 rfc2217://主机:端口!"
        << "/dev/k%2 is not a device server address: write tcp://HOST:PORT or rfc2217://HOST:PORT";
    QTest::newRow("host not found") << int(SIO_NOHOST) << "找不到设备服务器 /dev/k%2 的主机!"
                                    << "cannot open COM3 (/dev/k%2): host not found";
    QTest::newRow("refused") << int(SIO_REFUSED) << "设备服务器 /dev/k%2 拒绝连接!"
                             << "cannot open COM3 (/dev/k%2): the connection was refused "
                                "(nothing listens at that port)";
    QTest::newRow("unreachable") << int(SIO_UNREACHABLE)
                                 << "无法连接设备服务器 /dev/k%2 (3 秒内无应答)!"
                                 << "cannot open COM3 (/dev/k%2): no connection within 3 s (the "
                                    "host is unreachable or does not answer)";
    QTest::newRow("not RFC 2217") << int(SIO_NOTRFC2217) << "设备服务器 /dev/k%2 不支持 RFC 2217!"
                                  << "cannot open COM3 (/dev/k%2): the server does not speak RFC "
                                     "2217 (a raw port is tcp://HOST:PORT)";
    QTest::newRow("rate refused") << int(SIO_RATEREFUSED) << "设备服务器不接受波特率 56000!"
                                  << "cannot open COM3 (/dev/k%2): the device server refused "
                                     "56000 baud";
}

void TestPortTable::deviceServers_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    const int device = int(PortKind::Device);
    const int raw = int(PortKind::RawTcp);
    const int rfc2217 = int(PortKind::Rfc2217);
    QTest::newRow("raw") << "tcp://192.0.2.10:4001" << raw << "192.0.2.10" << 4001;
    QTest::newRow("RFC 2217, scheme in capitals")
        << "RFC2217://plc-7.example:4002" << rfc2217 << "plc-7.example" << 4002;
    // The brackets only keep the address's colons apart from the port's, so the host comes back
    // without them.
    QTest::newRow("IPv6") << "rfc2217://[::1]:65535" << rfc2217 << "::1" << 65535;
    // A device server address that names no host and port is still one: opening it says so.
    QTest::newRow("no port") << "tcp://192.0.2.10" << raw << "" << 0;
    QTest::newRow("port 0") << "tcp://192.0.2.10:0" << raw << "" << 0;
    QTest::newRow("port past 65535") << "tcp://192.0.2.10:65536" << raw << "" << 0;
    QTest::newRow("no host") << "rfc2217://:4001" << rfc2217 << "" << 0;
    QTest::newRow("a path") << "tcp://192.0.2.10:4001/dev" << raw << "" << 0;
    QTest::newRow("a user") << "tcp://me@192.0.2.10:4001" << raw << "" << 0;
    QTest::newRow("a query") << "tcp://192.0.2.10:4001?x=1" << raw << "" << 0;
    QTest::newRow("a space") << "tcp://192.0.2.10 :4001" << raw << "" << 0;
    QTest::newRow("device") << "/dev/ttyUSB0" << device << "" << 0;
    // An unknown scheme, or a known one without its two slashes, is taken as an ordinary device
    // path and not as a faulty server address.
    QTest::newRow("other scheme") << "udp://192.0.2.10:4001" << device << "" << 0;
    QTest::newRow("one slash") << "tcp:/192.0.2.10:4001" << device << "" << 0;
}

void TestPortTable::deviceServers()
{
    QFETCH(QString, device);
    QFETCH(int, kind);
    QFETCH(QString, host);
    QFETCH(int, port);
    const PortTarget target = ParsePortTarget(device);
    QCOMPARE(int(target.kind), kind);
    QCOMPARE(target.host, host);
    QCOMPARE(int(target.port), port);
}

// All rows share the same facts, and each text picks those it needs. A mismatch in the window's
// text ends the row, so the second text is then not compared.
void TestPortTable::openFailures()
{
    QFETCH(int, error);
    QFETCH(QString, window);
    QFETCH(QString, ctl);
    const OpenFailureFacts facts{"COM3 (/dev/k%2)", "/dev/k%2", 3, 56000, "56000 8N1"};
    QCOMPARE(OpenFailureText(error, facts, OpenFailureLanguage::Window), window);
    QCOMPARE(OpenFailureText(error, facts, OpenFailureLanguage::Ctl), ctl);
}

KT84V_TEST_MAIN(QCoreApplication, TestPortTable)
#include "tst_porttable.moc"
