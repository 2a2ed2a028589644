// A settings file that cannot be read whole is kept as it is: the window says so once and saves
// nothing, the simulator maps and selects nothing; what Qt could read is used all the same.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

#include "serial/porttable.h"
#include "serial/usersettings.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/testenv.h"
#include "tests/support/windowrig.h"

namespace {

QString SettingsFile()
{
    return TestRoot() + "/config/kt84v-tool/kt84v-tool.conf";
}

// Puts `content` in place of the settings file; a null one leaves none.
void WriteSettings(const QByteArray &content)
{
    QFile::remove(SettingsFile());
    if (content.isNull()) return;
    QDir().mkpath(QFileInfo(SettingsFile()).path());
    QVERIFY(WriteFile(SettingsFile(), content));
}

// Where the simulator places its link: COM3 in the files below.
QString ModuleLink()
{
    return TestRoot() + "/module";
}

// A [Ports] group's lines that keep every port but COM3 off real hardware.
QByteArray PortLines()
{
    QByteArray lines;
    for (int port = 1; port <= MaxPortNumber; ++port) {
        const QString device = port == 3 ? ModuleLink() : TestRoot() + "/absent/" + PortName(port);
        lines += (PortName(port) + '=' + device + '\n').toUtf8();
    }
    return lines;
}

}  // namespace

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void windowKeepsUnreadableFile_data();
    void windowKeepsUnreadableFile();
    void simulatorKeepsUnreadableFile_data() { windowKeepsUnreadableFile_data(); }
    void simulatorKeepsUnreadableFile();
};

void TestSettings::windowKeepsUnreadableFile_data()
{
    QTest::addColumn<QByteArray>("content");  // null: no file
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>("com3");  // COM3's device by what Qt reads

    const QByteArray ports = "[Ports]\n" + PortLines();
    const QString mapped = ModuleLink();
    const QString unmapped = "/dev/ttyS2";
    QTest::newRow("no file") << QByteArray() << true << unmapped;
    QTest::newRow("sound") << "; by hand\n[Config]\nComPort=0\nBaudrate=4\n\n" + ports << true
                           << mapped;
    QTest::newRow("lone quote in [Config]")
        << "[Config]\nComPort=\"0\nBaudrate=4\n\n" + ports << false << unmapped;
    QTest::newRow("backslash at a line end")
        << "[Config]\nComPort=0\\\nBaudrate=4\n" + ports << false << mapped;
    QTest::newRow("binary junk in [Config]")
        << QByteArrayLiteral("[Config]\nComPort=\x01\xff\xfe\0\x80zz\nBaudrate=4\n") + ports
        << false << mapped;
    QTest::newRow("binary junk after [Ports]")
        << "[Config]\nComPort=0\n" + ports + QByteArrayLiteral("\xc3(\0\x1b\n") << false << mapped;
    QTest::newRow("Latin-1 byte in a value")
        << "[Config]\nComPort=0\nBaudrate=4\xe9\n" + ports << false << mapped;
    QTest::newRow("control character in UTF-8")
        << "[Config]\nComPort=\x1b[0m\n" + ports << false << mapped;
    QTest::newRow("line neither group nor key=value")
        << "[Config]\nComPort=0\n[Ports] by hand\n" + PortLines() << false << mapped;
}

void TestSettings::windowKeepsUnreadableFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, whole);
    QFETCH(QString, com3);

    WriteSettings(content);
    MessageRecorder messages;
    FakeWindow rig({3});
    QCOMPARE(Find<QComboBox>(*rig.window, "ComboPort")->toolTip(), com3);
    Set(*rig.window, "Combt=#7");
    rig.Open();

    const QString warning =
        QString("设置文件 %1 无法完整读取, 本次不保存设置!").arg(SettingsFile());
    QCOMPARE(messages.Texts(), whole ? QStringList() : QStringList{warning});
    for (const MessageBoxShown &m : messages.shown) {
        QCOMPARE(m.caption, QString("警告"));
        QCOMPARE(m.icon, QMessageBox::Warning);
    }
    if (whole) QCOMPARE(OpenUserSettings()->value(BaudrateKey).toString(), QString("7"));
    else QCOMPARE(ReadFile(SettingsFile()), content);
}

void TestSettings::simulatorKeepsUnreadableFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, whole);
    QFETCH(QString, com3);

    WriteSettings(content);
    QStringList arguments = {"--link", ModuleLink(), "--com", "3"};
    // Selecting probes every port: only where Qt reads them all mapped away.
    if (com3 == ModuleLink()) arguments << "--select";
    QProcess sim;
    sim.start(KT84V_SIM_PROGRAM, arguments);
    QVERIFY(sim.waitForReadyRead(10000));
    QCOMPARE(ReadFile(SettingsFile()) == content, !whole);  // a sound one is mapped to
    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitCode(), 0);  // it served all the same

    const QString said = QString::fromUtf8(sim.readAllStandardError());
    const QString kept = QString("设置文件 %1 无法完整读取, 保持原样").arg(SettingsFile());
    QVERIFY2(said.contains(kept) != whole, qPrintable(said));
    if (!whole) QCOMPARE(ReadFile(SettingsFile()), content);
}

KT84V_TEST_MAIN(QApplication, TestSettings)
#include "tst_settings.moc"
