// The port table: the built-in devices of COM1-COM100, and the settings' mapping over them.

#include "serial/porttable.h"
#include "tests/support/testenv.h"

class TestPortTable : public QObject
{
    Q_OBJECT
private slots:
    void defaultDevices_data();
    void defaultDevices();
    void mappingOverDefault();
};

void TestPortTable::defaultDevices_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("device");  // empty: none

    // The first and last port of each range, and one past each end.
    QTest::newRow("0") << 0 << "";
    QTest::newRow("1") << 1 << "/dev/ttyS0";
    QTest::newRow("4") << 4 << "/dev/ttyS3";
    QTest::newRow("5") << 5 << "/dev/ttyUSB0";
    QTest::newRow("12") << 12 << "/dev/ttyUSB7";
    QTest::newRow("13") << 13 << "/dev/ttyACM0";
    QTest::newRow("16") << 16 << "/dev/ttyACM3";
    QTest::newRow("17") << 17 << "/dev/ttyAMA0";
    QTest::newRow("20") << 20 << "/dev/ttyAMA3";
    QTest::newRow("21") << 21 << "/dev/ttyUSB8";
    QTest::newRow("100") << 100 << "/dev/ttyUSB87";
    QTest::newRow("101") << 101 << "";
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
    QCOMPARE(PortDevice(13), QString("/dev/ttyACM0"));
    const QString mapped = TestRoot() + "/pty13";
    MapPorts({{13, mapped}});
    QCOMPARE(PortDevice(13), mapped);
}

KT84V_TEST_MAIN(QCoreApplication, TestPortTable)
#include "tst_porttable.moc"
