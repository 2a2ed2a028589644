// The port table: the built-in devices of COM1-COM100, the settings' mapping over them, and the
// numbers of COM names.

#include "serial/openfailures.h"
#include "serial/porttable.h"
#include "serial/sio.h"
#include "tests/support/testenv.h"

namespace {
#ifdef Q_OS_WIN
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif
}  // namespace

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
};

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

void TestPortTable::mappingOverDefault()
{
    // The test's store starts empty: the table answers.
    QCOMPARE(PortDevice(13), DefaultPortDevice(13));
    const QString mapped = TestRoot() + "/pty13";
    MapPorts({{13, mapped}});
    QCOMPARE(PortDevice(13), mapped);
}

void TestPortTable::portNumbers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("port");  // 0: not a port's name

    QTest::newRow("COM1") << "COM1" << 1;
    QTest::newRow("lower case, a leading zero") << "com07" << 7;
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
}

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
