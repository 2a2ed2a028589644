// kt84v-sim: a KT84-V module on a pseudo-terminal, for trying the tool without hardware; with
// several addresses, one module at each on the same line. The first line printed is the device
// path; the modules answer until they are stopped.

#include <unistd.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#include "device/registermap.h"
#include "platform/standardoptions.h"
#include "platform/stopsignals.h"
#include "platform/usersettings.h"
#include "serial/ccomm.h"
#include "serial/porttable.h"
#include "sim/simmoduleonpty.h"
#include "translations/language.h"

namespace {

// The simulator's texts are Chinese, as the tool's are; their English is in the tool's
// translations.
class Sim
{
    Q_DECLARE_TR_FUNCTIONS(Sim)
};

int Fail(const QString &message)
{
    std::fprintf(stderr, "kt84v-sim: %s\n", qPrintable(message));
    return 2;
}

// Degrees from low to high; "nan" is none.
bool ParseDegrees(const QString &text, double low, double high, double &degrees)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !(value >= low && value <= high)) return false;
    degrees = value;
    return true;
}

// A temperature in degrees with at most one decimal, as tenths.
bool ParseTenths(const QString &text, qint16 &tenths)
{
    double degrees = 0;
    if (!ParseDegrees(text, -3276.8, 3276.7, degrees)) return false;
    tenths = qint16(qRound(degrees * 10));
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

// Saves the tool's settings; false when their file cannot be read whole (it is left as it is) or
// written, and then stderr says so and what the module goes without.
bool Saved(UserSettings &settings, const QString &without)
{
    if (settings.Save()) return true;
    const QString problem = settings.Whole() ? Sim::tr("设置文件 %1 无法写入, %2")
                                             : Sim::tr("设置文件 %1 无法完整读取, 保持原样, %2");
    std::fprintf(stderr, "kt84v-sim: %s\n",
                 qPrintable(problem.arg(UserSettings::FileName(), without)));
    return false;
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
        UserSettings settings;
        const QString previous = settings.Value(key_);
        const QString previousDevice = QFileInfo(previous).canonicalFilePath();
        if (!previousDevice.isEmpty() && previousDevice != QFileInfo(device).canonicalFilePath())
            previous_ = previous;
        settings.SetValue(key_, device_);
        made_ = Saved(settings, Sim::tr("本次不映射 %1").arg(name_));
    }
    ~ComMapping()
    {
        if (!made_) return;
        UserSettings settings;
        // Changed by the user meanwhile: theirs. A file that cannot be read whole is kept, and
        // Saved says so.
        if (settings.Whole() && settings.Value(key_) != device_) return;
        if (previous_.isEmpty()) settings.Remove(key_);
        else settings.SetValue(key_, previous_);
        Saved(settings, Sim::tr("%1 的映射未撤销").arg(name_));
    }
    bool Made() const { return made_; }     // false when the settings could not take it
    QString Name() const { return name_; }  // COMn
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
    UserSettings settings;
    if (settings.Whole()) {
        QVector<int> ports;
        cComm().GetComPortList(ports);
        const int index = int(ports.indexOf(port));
        if (index < 0) return false;
        settings.SetValue(ComPortKey, QString::number(index));
        settings.SetValue(BaudrateKey, QString::number(ModuleBaudIndex(rate)));
    }
    Saved(settings, Sim::tr("本次不选中 %1").arg(PortName(port)));
    return true;
}

// As --parity names them, in the order of the module's parity register.
const QStringList kParities(std::begin(ParityNames), std::end(ParityNames));

// The options as --help lists them; the steps below look them up by name. The exit status when
// the module should not start: after --help, --version or a bad command line.
std::optional<int> ReadCommandLine(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        Sim::tr("KT84-V 模拟模块: 在伪终端上应答, 首行输出设备路径.\n"
                "运行中从标准输入读命令: open 1|2 使该通道传感器断开, close 1|2 恢复;\n"
                "多站时 open 2@7 只对站地址 7, 否则对所有站. 每条命令的结果输出到标准错误."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QString bias = Sim::tr("CH%1 探头的固定偏差 (-100 至 100 ℃), 由校准消除, 默认 0");
    parser.addOptions({
        {"address", Sim::tr("站地址 (1-247), 默认 1; 多个地址以逗号分隔 (如 1,2,7), 各一个模块"),
         "n,...", "1"},
        {"id",
         Sim::tr("首个模块的随机 ID (0-65535), 默认 23100; 其后各模块依次加 1, 65535 之后为 0"),
         "n", QString::number(SimModuleCore::DefaultId)},
        {"baud", Sim::tr("波特率, 默认 9600"), "rate", "9600"},
        {"stop-bits", Sim::tr("停止位 1 或 2, 默认 1"), "n", "1"},
        {"parity", Sim::tr("校验 none, odd 或 even, 默认 none"), "p", "none"},
        {"ch1", Sim::tr("CH1 温度(℃), 默认 25.3"), "t", "25.3"},
        {"ch2", Sim::tr("CH2 温度(℃), 默认 -20"), "t", "-20"},
        {"open-sensor", Sim::tr("该通道传感器断开 (1 或 2, 可重复)"), "ch"},
        {"noise", Sim::tr("测量噪声的标准差 (0-10 ℃), 每次读取重新抽取, 默认 0"), "sd", "0"},
        {"drift", Sim::tr("漂移 (-10 至 10 ℃/分钟), 自启动起累积, 默认 0"), "c/min", "0"},
        {"bias1", bias.arg(1), "d", "0"},
        {"bias2", bias.arg(2), "d", "0"},
        {"link", Sim::tr("在此路径放置指向设备的符号链接"), "path"},
        {"as-com", Sim::tr("在工具的设置中把模块映射为本机未用的 COM 号 (1-16)")},
        {"com", Sim::tr("在工具的设置中把模块映射为此 COM 号 (1-100)"), "n"},
        {"select", Sim::tr("并在工具的串口面板中选中此 COM 号和波特率 (需 --as-com 或 --com)")},
    });
    if (const auto status = ReadStandardOptions(parser)) return status;
    const QStringList arguments = parser.positionalArguments();
    if (!arguments.isEmpty())
        return UsageError(parser, Sim::tr("多余的参数: %1").arg(arguments.first()));
    return std::nullopt;
}

// The station addresses --address lists, one module each; the message when one does not hold.
QString ReadStations(const QCommandLineParser &parser, QList<int> &stations)
{
    for (const QString &item : parser.value("address").split(',')) {
        bool ok = false;
        const int station = item.toInt(&ok);
        if (!ok || station < MinStationAddress || station > MaxStationAddress)
            return Sim::tr("站地址应为 1-247");
        if (stations.contains(station)) return Sim::tr("站地址 %1 重复").arg(station);
        stations.append(station);
    }
    return {};
}

// How far the probes' readings stray, as the options ask; the message for the first option that
// does not hold, empty when they all do.
QString ReadProbeErrors(const QCommandLineParser &parser, SimModuleCore &module)
{
    double degrees = 0;
    if (!ParseDegrees(parser.value("noise"), 0, 10, degrees)) return Sim::tr("噪声应为 0-10 ℃");
    module.SetNoise(degrees);
    if (!ParseDegrees(parser.value("drift"), -10, 10, degrees))
        return Sim::tr("漂移应为 -10 至 10 ℃/分钟");
    module.SetDrift(degrees);
    for (const int channel : {1, 2}) {
        if (!ParseDegrees(parser.value(QString("bias%1").arg(channel)), -100, 100, degrees))
            return Sim::tr("CH%1 偏差应为 -100 至 100 ℃").arg(channel);
        module.SetBias(channel, degrees);
    }
    return {};
}

// The module the options describe, at the first station; the message for the first option that
// does not hold, empty when they all do.
QString ReadModule(const QCommandLineParser &parser, SimModuleCore &module, QList<int> &stations)
{
    const QString error = ReadStations(parser, stations);
    if (!error.isEmpty()) return error;
    module.SetAddress(stations.first());
    bool ok = false;
    const uint id = parser.value("id").toUInt(&ok);
    if (!ok || id > 0xFFFF) return Sim::tr("ID 应为 0-65535");
    module.SetId(quint16(id));
    const int rate = parser.value("baud").toInt(&ok);
    if (!ok || rate == 43000 || !module.SetRate(rate)) return Sim::tr("不支持的波特率");
    const QString stop = parser.value("stop-bits");
    if (stop != "1" && stop != "2") return Sim::tr("停止位应为 1 或 2");
    module.SetStopIndex(stop == "2" ? 2 : 0);
    const int parityIndex = int(kParities.indexOf(parser.value("parity").toLower()));
    if (parityIndex < 0) return Sim::tr("校验应为 none, odd 或 even");
    module.SetParityIndex(parityIndex);
    qint16 tenths = 0;
    if (!ParseTenths(parser.value("ch1"), tenths)) return Sim::tr("CH1 温度无效");
    module.SetMeasured(1, tenths);
    if (!ParseTenths(parser.value("ch2"), tenths)) return Sim::tr("CH2 温度无效");
    module.SetMeasured(2, tenths);
    for (const QString &channel : parser.values("open-sensor")) {
        if (channel != "1" && channel != "2") return Sim::tr("--open-sensor 应为 1 或 2");
        module.SetSensorOpen(channel.toInt(), true);
    }
    return ReadProbeErrors(parser, module);
}

// The COM mapping the options ask for, if any, and the selection in the port panel; the message
// when they cannot be made, empty otherwise.
QString MapToCom(const QCommandLineParser &parser, const SimModuleOnPty &sim, int rate,
                 std::unique_ptr<ComMapping> &mapping)
{
    const bool asCom = parser.isSet("as-com");
    const bool com = parser.isSet("com");
    if (parser.isSet("select") && !asCom && !com) return Sim::tr("--select 需要 --as-com 或 --com");
    if (!asCom && !com) return {};
    // The link when there is one: it is the path that stays valid across restarts. Absolute, so
    // that the tool finds it from any working folder.
    const QString device = parser.isSet("link") ? QFileInfo(parser.value("link")).absoluteFilePath()
                                                : sim.DevicePath();
    const int port = com ? parser.value("com").toInt() : FirstFreePort(device);
    if (com && (port < 1 || port > MaxPortNumber)) return Sim::tr("COM 号应为 1-100");
    if (port == 0) return Sim::tr("COM1-COM16 均有设备, 无法映射");
    mapping = std::make_unique<ComMapping>(port, device);
    if (parser.isSet("select") && !SelectInPortPanel(port, rate))
        return Sim::tr("%1 无法打开, 未能选中").arg(PortName(port));
    return {};
}

// The device path first on stdout, for whoever started the module; what it is on stderr.
void PrintBanner(const QCommandLineParser &parser, const SimModuleCore &module,
                 const QList<int> &stations, const QString &device, const ComMapping *mapping)
{
    const QString mapped =
        mapping && mapping->Made() ? Sim::tr(", 映射为 %1").arg(mapping->Name()) : QString();
    QStringList addresses;
    for (const int station : stations) addresses.append(QString::number(station));
    std::printf("%s\n", qPrintable(device));
    const QString linked =
        parser.isSet("link") ? Sim::tr(", 链接 %1").arg(parser.value("link")) : QString();
    std::fprintf(stderr, "%s\n",
                 qPrintable(Sim::tr("KT84-V 模拟模块: 站地址 %1, %2, 停止位 %3, 校验 %4%5%6; "
                                    "Ctrl+C 退出")
                                .arg(addresses.join(','))
                                .arg(module.Rate())
                                .arg(QString::number(module.StopIndex() == 2 ? 2 : 1),
                                     kParities.at(module.ParityIndex()), linked, mapped)));
    std::fflush(stdout);
}

// Carries out a line of stdin: "open N" breaks channel N's sensor, "close N" mends it, on every
// module or, as "open N@S", on the one at station S. The answer says what it did.
QString RunCommand(SimModuleOnPty &sim, int modules, const QByteArray &line)
{
    const QList<QByteArray> words = line.split(' ');
    const bool open = words.at(0) == "open";
    const QList<QByteArray> target = words.value(1).split('@');
    const int channel = target.at(0).toInt();
    bool stationOk = true;
    const int station = target.size() == 2 ? target.at(1).toInt(&stationOk) : 0;  // 0: every one
    if (words.size() != 2 || (!open && words.at(0) != "close") || (channel != 1 && channel != 2) ||
        target.size() > 2 || !stationOk)
        return Sim::tr("未知命令 %1 (可用: open 1|2, close 1|2; 只对一个站: open 2@7)")
            .arg(QString::fromUtf8(line));
    QStringList reached;
    for (int index = 0; index < modules; ++index) {
        sim.Update(index, [&](SimModuleCore &m) {
            if (station != 0 && m.Address() != station) return;
            m.SetSensorOpen(channel, open);
            reached.append(QString::number(m.Address()));
        });
    }
    if (reached.isEmpty()) return Sim::tr("线上没有站地址 %1").arg(station);
    const QString done = open ? Sim::tr("CH%1 传感器已断开").arg(channel)
                              : Sim::tr("CH%1 传感器已恢复").arg(channel);
    return modules == 1 ? done : Sim::tr("%1 (站地址 %2)").arg(done, reached.join(','));
}

// Lines on stdin change the running modules, for a demonstration or a picture of one; each gets
// its answer on stderr.
void FollowStdin(SimModuleOnPty &sim, int modules, QObject *parent)
{
    // A terminal only while the module runs in its foreground: a read from the background would
    // stop the module (SIGTTIN).
    if (::isatty(STDIN_FILENO) && ::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) return;
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, parent);
    // pending: a line not yet ended.
    auto readSome = [&sim, modules, notifier, pending = QByteArray()]() mutable {
        char chunk[256];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n > 0) {
            pending.append(chunk, int(n));
        } else {
            notifier->setEnabled(false);  // the end of stdin, or none at all
            if (!pending.isEmpty()) pending.append('\n');
        }
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            const QByteArray line = pending.left(end).simplified();
            pending.remove(0, end + 1);
            if (!line.isEmpty())
                std::fprintf(stderr, "kt84v-sim: %s\n", qPrintable(RunCommand(sim, modules, line)));
        }
    };
    QObject::connect(notifier, &QSocketNotifier::activated, parent, std::move(readSome));
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    InstallTranslations(app);
    QCoreApplication::setApplicationName("kt84v-sim");
    QCoreApplication::setApplicationVersion(KT84V_VERSION);
    QCommandLineParser parser;
    if (const auto status = ReadCommandLine(parser)) return *status;
    SimModuleCore module;
    QList<int> stations;
    QString error = ReadModule(parser, module, stations);
    if (!error.isEmpty()) return Fail(error);

    SimModuleOnPty sim;
    sim.Update([&](SimModuleCore &m) { m = module; });
    // Each its own ID, counting up from the first's (a 16-bit register: 65535 is followed by 0),
    // so that a scan tells them apart, and its own noise; the first keeps the default noise.
    for (int index = 1; index < stations.size(); ++index) {
        SimModuleCore other = module;
        other.SetAddress(stations.at(index));
        other.SetId(quint16(module.Id() + index));
        other.SetNoiseSeed(SimModuleCore::DefaultNoiseSeed + quint32(index));
        sim.AddModule(other);
    }
    if (!sim.Start(&error)) return Fail(error);
    if (parser.isSet("link") && !sim.PlaceLink(parser.value("link"), &error)) return Fail(error);
    std::unique_ptr<ComMapping> mapping;
    error = MapToCom(parser, sim, module.Rate(), mapping);
    if (!error.isEmpty()) return Fail(error);

    // Each ends the module as Ctrl+C does, so that the link and the mapping are taken back.
    if (!QuitOnSignals(&QCoreApplication::quit)) return Fail("pipe");
    PrintBanner(parser, module, stations, sim.DevicePath(), mapping.get());
    FollowStdin(sim, int(stations.size()), &app);
    return app.exec();
}
