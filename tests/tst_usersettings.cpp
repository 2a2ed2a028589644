// The per-user settings store as every program reaches it, on Linux (the file) and on Windows
// (the registry) alike: what is saved is read back by the next reader, and nothing before Save.

#include "platform/usersettings.h"
#include "serial/porttable.h"
#include "serial/sio.h"
#include "tests/support/testenv.h"

class TestUserSettings : public QObject
{
    Q_OBJECT
private slots:
    void readsBackWhatWasSaved_data();
    void readsBackWhatWasSaved();
    void nothingBeforeSave();
    void removed();
    void mappingWinsOverTheTable();
};

void TestUserSettings::readsBackWhatWasSaved_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("list index") << ComPortKey << "4";
    QTest::newRow("device path") << "Ports/COM3"
                                 << "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0";
    QTest::newRow("Windows device") << "Ports/COM12"
                                    << "\\\\.\\COM12";
    QTest::newRow("blanks, quotes, semicolon") << "Ports/COM4"
                                               << " a \"b\"; c ";
    QTest::newRow("Chinese") << "Config/Language"
                             << "中文";
}

void TestUserSettings::readsBackWhatWasSaved()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    UserSettings settings;
    settings.SetValue(key, value);
    QVERIFY(settings.Save());
    QCOMPARE(UserSettings().Value(key), value);
    QVERIFY(UserSettings().Whole());
}

void TestUserSettings::nothingBeforeSave()
{
    UserSettings settings;
    settings.SetValue(BaudrateKey, "7");
    QCOMPARE(settings.Value(BaudrateKey), QString("7"));
    QCOMPARE(UserSettings().Value(BaudrateKey), QString());
}

void TestUserSettings::removed()
{
    UserSettings settings;
    settings.SetValue("Ports/COM9", "COM19");
    QVERIFY(settings.Save());
    UserSettings again;
    again.Remove("Ports/COM9");
    QCOMPARE(again.Value("Ports/COM9"), QString());
    QVERIFY(again.Save());
    QCOMPARE(UserSettings().Value("Ports/COM9"), QString());
}

// The ports' own names (Windows "COM5", Linux /dev/ttyUSB0) unless the store maps the number.
void TestUserSettings::mappingWinsOverTheTable()
{
    QString device;
    QCOMPARE(FindPortDevice(5, device), int(SIO_OK));
    QCOMPARE(device, DefaultPortDevice(5));
    QVERIFY(!device.isEmpty());

    UserSettings settings;
    settings.SetValue("Ports/COM5", "COM17");
    QVERIFY(settings.Save());
    QCOMPARE(FindPortDevice(5, device), int(SIO_OK));
    QCOMPARE(device, QString("COM17"));
}

KT84V_TEST_MAIN(QCoreApplication, TestUserSettings)
#include "tst_usersettings.moc"
