// kt84v-sim: a KT84-V module on a pseudo-terminal, for trying the tool without hardware.
// The first line printed is the device path; the module answers until it is stopped.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <cstdio>
#include <memory>

#include "device/registermap.h"
#include "serial/ccomm.h"
#include "serial/porttable.h"
#include "serial/usersettings.h"
#include "serial/quitonsignals.h"
#include "sim/simulatedmodule.h"

namespace {

int Fail(const QString &message)
{
    std::fprintf(stderr, "kt84v-sim: %s\n", qPrintable(message));
    return 2;
}

// A temperature in degrees with at most one decimal, as tenths.
bool ParseTenths(const QString &text, qint16 &tenths)
{
    bool ok = false;
    const double value = text.toDouble(&ok) * 10;
    if (!ok || value < -32768 || value > 32767) return false;
    tenths = qint16(qRound(value));
    return true;
}

// The first searched COM number whose device is not there, or is `device` itself; 0 when
// every one is taken. A mapping left by a simulator that could not remove it (killed) names a
// path that is gone, or the pseudo-terminal that a later one was given in its place.
int FirstFreePort(const QString &device)
{
    const QString ours = QFileInfo(device).canonicalFilePath();
    for (int port = 1; port <= LastSearchedPort; ++port) {
        const QString mapped = QFileInfo(PortDevice(port)).canonicalFilePath();
        if (mapped.isEmpty() || mapped == ours) return port;
    }
    return 0;
}

// The tool's settings for a change; null when their file cannot be read whole: it is left as it
// is, and stderr says what the module goes without.
std::unique_ptr<QSettings> SettingsToWrite(const QString &without)
{
    auto settings = OpenUserSettingsToWrite();
    if (!settings) {
        std::fprintf(stderr, "kt84v-sim: 设置文件 %s 无法完整读取, 保持原样, %s\n",
                     qPrintable(OpenUserSettings()->fileName()), qPrintable(without));
    }
    return settings;
}

// A COM mapping in the tool's settings that lasts as long as the simulator. At the end it is
// removed, or a mapping it replaced that named another device is put back; a mapping the user
// has changed meanwhile is left alone.
class ComMapping
{
public:
    ComMapping(int port, const QString &device)
        : name_(PortName(port)), key_("Ports/" + name_), device_(device)
    {
        auto settings = SettingsToWrite("本次不映射 " + name_);
        if (!settings) return;
        const QString previous = settings->value(key_).toString();
        const QString previousDevice = QFileInfo(previous).canonicalFilePath();
        if (!previousDevice.isEmpty() && previousDevice != QFileInfo(device).canonicalFilePath())
            previous_ = previous;
        settings->setValue(key_, device_);
        made_ = true;
    }
    ~ComMapping()
    {
        if (!made_) return;
        auto settings = SettingsToWrite(name_ + " 的映射未撤销");
        if (!settings || settings->value(key_).toString() != device_) return;
        if (previous_.isEmpty()) settings->remove(key_);
        else settings->setValue(key_, previous_);
    }
    bool Made() const { return made_; }  // false when the settings could not take it
    ComMapping(const ComMapping &) = delete;
    ComMapping &operator=(const ComMapping &) = delete;

private:
    QString name_;
    QString key_;
    QString device_;
    QString previous_;  // to put back
    bool made_ = false;
};

// Selects the port and the rate in the tool's port panel as an open there would have saved
// them. The port panel keeps list indexes: the port's place among the ports that open now.
// A settings file that cannot be read whole is no failure: the module serves unselected.
bool SelectInPortPanel(int port, int rate)
{
    auto settings = SettingsToWrite("本次不选中 " + PortName(port));
    if (!settings) return true;
    QVector<int> ports;
    cComm().GetComPortList(ports);
    const int index = int(ports.indexOf(port));
    if (index < 0) return false;
    settings->setValue(ComPortKey, QString::number(index));
    settings->setValue(BaudrateKey, QString::number(ModuleBaudIndex(rate)));
    return true;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("KT84-V 模拟模块: 在伪终端上应答, 首行输出设备路径");
    parser.addHelpOption();
    const QCommandLineOption address("address", "站地址 (1-247), 默认 1", "n", "1");
    const QCommandLineOption baud("baud", "波特率, 默认 9600", "rate", "9600");
    const QCommandLineOption stopBits("stop-bits", "停止位 1 或 2, 默认 1", "n", "1");
    const QCommandLineOption parity("parity", "校验 none, odd 或 even, 默认 none", "p", "none");
    const QCommandLineOption ch1("ch1", "CH1 温度(℃), 默认 25.3", "t", "25.3");
    const QCommandLineOption ch2("ch2", "CH2 温度(℃), 默认 -20", "t", "-20");
    const QCommandLineOption open("open-sensor", "该通道传感器断开 (1 或 2, 可重复)", "ch");
    const QCommandLineOption link("link", "在此路径放置指向设备的符号链接", "path");
    const QCommandLineOption asCom("as-com", "在工具的设置中把模块映射为本机未用的 COM 号 (1-16)");
    const QCommandLineOption com("com", "在工具的设置中把模块映射为此 COM 号 (1-100)", "n");
    const QCommandLineOption select(
        "select", "并在工具的串口面板中选中此 COM 号和波特率 (需 --as-com 或 --com)");
    parser.addOptions({address, baud, stopBits, parity, ch1, ch2, open, link, asCom, com, select});
    parser.process(app);

    SimModule module;
    bool ok = false;
    const int station = parser.value(address).toInt(&ok);
    if (!ok || station < 1 || station > 247) return Fail("站地址应为 1-247");
    module.SetAddress(station);
    const int rate = parser.value(baud).toInt(&ok);
    if (!ok || rate == 43000 || !module.SetRate(rate)) return Fail("不支持的波特率");
    const QString stop = parser.value(stopBits);
    if (stop != "1" && stop != "2") return Fail("停止位应为 1 或 2");
    module.SetStopIndex(stop == "2" ? 2 : 0);
    const QStringList parities = {"none", "odd", "even"};
    const int parityIndex = int(parities.indexOf(parser.value(parity).toLower()));
    if (parityIndex < 0) return Fail("校验应为 none, odd 或 even");
    module.SetParityIndex(parityIndex);
    qint16 tenths = 0;
    if (!ParseTenths(parser.value(ch1), tenths)) return Fail("CH1 温度无效");
    module.SetMeasured(1, tenths);
    if (!ParseTenths(parser.value(ch2), tenths)) return Fail("CH2 温度无效");
    module.SetMeasured(2, tenths);
    for (const QString &channel : parser.values(open)) {
        if (channel != "1" && channel != "2") return Fail("--open-sensor 应为 1 或 2");
        module.SetSensorOpen(channel.toInt(), true);
    }

    SimulatedModule sim;
    sim.Update([&](SimModule &m) { m = module; });
    QString error;
    if (!sim.Start(&error)) return Fail(error);
    if (parser.isSet(link) && !sim.PlaceLink(parser.value(link), &error)) return Fail(error);
    QString mapped;
    std::unique_ptr<ComMapping> mapping;
    if (parser.isSet(select) && !parser.isSet(asCom) && !parser.isSet(com))
        return Fail("--select 需要 --as-com 或 --com");
    if (parser.isSet(asCom) || parser.isSet(com)) {
        // The link when there is one: it is the path that stays valid across restarts. Absolute,
        // so that the tool finds it from any working folder.
        const QString device = parser.isSet(link) ? QFileInfo(parser.value(link)).absoluteFilePath()
                                                  : sim.DevicePath();
        const int port = parser.isSet(com) ? parser.value(com).toInt() : FirstFreePort(device);
        if (parser.isSet(com) && (port < 1 || port > MaxPortNumber))
            return Fail("COM 号应为 1-100");
        if (port == 0) return Fail("COM1-COM16 均有设备, 无法映射");
        mapping = std::make_unique<ComMapping>(port, device);
        if (mapping->Made()) mapped = ", 映射为 " + PortName(port);
        if (parser.isSet(select) && !SelectInPortPanel(port, rate))
            return Fail(PortName(port) + " 无法打开, 未能选中");
    }

    // Each ends the module as Ctrl+C does, so that the link and the mapping are taken back.
    if (!QuitOnSignals(&QCoreApplication::quit)) return Fail("pipe");

    std::printf("%s\n", qPrintable(sim.DevicePath()));
    std::fprintf(stderr, "KT84-V 模拟模块: 站地址 %d, %d, 停止位 %s, 校验 %s%s%s; Ctrl+C 退出\n",
                 station, rate, qPrintable(stop), qPrintable(parities.at(parityIndex)),
                 parser.isSet(link) ? qPrintable(", 链接 " + parser.value(link)) : "",
                 qPrintable(mapped));
    std::fflush(stdout);
    return app.exec();
}
