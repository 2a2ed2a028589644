/*
 * Turns an open's error code and the facts about the port into one message, for the window or for
 * the command line. A constant table gives each error two wordings, and each wording lists the
 * facts that its placeholders take. OpenFailureText picks the entry, FactText fetches the facts
 * which that wording names, and Filled puts them into the text, translated beforehand for the
 * window. No state is kept between calls.
 */
#include "serial/openfailures.h"

#include <QCoreApplication>
#include <QStringList>

#include "platform/portlock.h"
#include "platform/usersettings.h"
#include "serial/porttable.h"
#include "serial/sio.h"
#include "serial/sionetwork.h"
#include "serial/systemports.h"

namespace {

// What fills a text's %1, %2, ... in turn.
enum class Fact {
    Where,
    Device,
    Rate,
    LockFile,
    SettingsFile,
    PortName,
    DefaultDevice,
    Group,
    Line,
    ConnectSeconds
};
// Both SIO_NOMAPPING wordings use all three; a text with a fourth fact needs this raised.
constexpr int kMaxFacts = 3;

// facts[0] fills %1, facts[1] fills %2 and so on, so the list follows the numbers and not their
// place in the sentence. Slots beyond count are zero, which is Fact::Where, so count and not the
// content tells where the list ends.
struct Wording {
    const char *text;
    Fact facts[kMaxFacts];
    int count;
};

// A failure's texts; SIO_NOPERM has one with the device's group and one for a device without.
struct FailureText {
    int error;
    // Compared for SIO_NOPERM only; in the other entries its value has no effect.
    bool group;
    Wording window;
    Wording ctl;
};

// clang-format off
constexpr FailureText kTexts[] = {
    {SIO_BADPARM, false,
     {QT_TRANSLATE_NOOP("OpenFailures", "不支持此波特率, 请另选!"), {}, 0},
     {"cannot open %1 at %2 baud: the serial library has no code for this rate",
      {Fact::Where, Fact::Rate}, 2}},
    {SIO_BUSY, false,
     {QT_TRANSLATE_NOOP("OpenFailures", "串口已被其他程序占用!"), {}, 0},
     {"%1 is in use by another program", {Fact::Where}, 1}},
    {SIO_STALELOCK, false,
     {QT_TRANSLATE_NOOP("OpenFailures", "串口被残留的锁文件 %1 占用, 其进程已不存在, 请删除该文件!"),
      {Fact::LockFile}, 1},
     {"%1 is held by the lock file %2, whose process has ended; remove that file",
      {Fact::Where, Fact::LockFile}, 2}},
    {SIO_NODEVICE, false,
     {QT_TRANSLATE_NOOP("OpenFailures", "串口设备 %1 不存在!"), {Fact::Device}, 1},
     {"no device at %1", {Fact::Where}, 1}},
    {SIO_NOMAPPING, false,
     {QT_TRANSLATE_NOOP("OpenFailures", "设置文件 %1 无法完整读取, %2 未必对应 %3, 请修正该文件!"),
      {Fact::SettingsFile, Fact::PortName, Fact::DefaultDevice}, 3},
     {"the settings file %1 cannot be read whole, so %2 may not mean %3; map it there or use a "
      "device path", {Fact::SettingsFile, Fact::PortName, Fact::DefaultDevice}, 3}},
    {SIO_NOPERM, true,
     {QT_TRANSLATE_NOOP("OpenFailures", "没有权限打开串口 %1! 请把当前用户加入 %2 组后重新登录."),
      {Fact::Device, Fact::Group}, 2},
     {"no permission to open %1: join the group '%2' (sudo adduser $USER %2) and log in again",
      {Fact::Device, Fact::Group}, 2}},
    {SIO_NOPERM, false,
     {QT_TRANSLATE_NOOP("OpenFailures", "没有权限打开串口 %1!"), {Fact::Device}, 1},
     {"no permission to open %1", {Fact::Device}, 1}},
    {SIO_BADADDRESS, false,
     {QT_TRANSLATE_NOOP("OpenFailures", "设备服务器地址 %1 无效, 应为 tcp://主机:端口 或 rfc2217://主机:端口!"),
      {Fact::Device}, 1},
     {"%1 is not a device server address: write tcp://HOST:PORT or rfc2217://HOST:PORT",
      {Fact::Device}, 1}},
    {SIO_NOHOST, false,
     {QT_TRANSLATE_NOOP("OpenFailures", "找不到设备服务器 %1 的主机!"), {Fact::Device}, 1},
     {"cannot open %1: host not found", {Fact::Where}, 1}},
    {SIO_REFUSED, false,
     {QT_TRANSLATE_NOOP("OpenFailures", "设备服务器 %1 拒绝连接!"), {Fact::Device}, 1},
     {"cannot open %1: the connection was refused (nothing listens at that port)",
      {Fact::Where}, 1}},
    {SIO_UNREACHABLE, false,
     {QT_TRANSLATE_NOOP("OpenFailures", "无法连接设备服务器 %1 (%2 秒内无应答)!"),
      {Fact::Device, Fact::ConnectSeconds}, 2},
     {"cannot open %1: no connection within %2 s (the host is unreachable or does not answer)",
      {Fact::Where, Fact::ConnectSeconds}, 2}},
    {SIO_NOTRFC2217, false,
     {QT_TRANSLATE_NOOP("OpenFailures", "设备服务器 %1 不支持 RFC 2217!"), {Fact::Device}, 1},
     {"cannot open %1: the server does not speak RFC 2217 (a raw port is tcp://HOST:PORT)",
      {Fact::Where}, 1}},
    {SIO_RATEREFUSED, false,
     {QT_TRANSLATE_NOOP("OpenFailures", "设备服务器不接受波特率 %1!"), {Fact::Rate}, 1},
     {"cannot open %1: the device server refused %2 baud", {Fact::Where, Fact::Rate}, 2}},
};
// Any other failure.
constexpr FailureText kOtherFailure = {
    SIO_OPENFAIL, false,
    {QT_TRANSLATE_NOOP("OpenFailures", "串口打开失败!"), {}, 0},
    {"cannot open %1 at %2", {Fact::Where, Fact::Line}, 2}};
// clang-format on

QString FactText(Fact fact, const OpenFailureFacts &facts)
{
    switch (fact) {
        case Fact::Where:
            return facts.where;
        case Fact::Device:
            return facts.device;
        case Fact::Rate:
            return QString::number(facts.rate);
        case Fact::LockFile:
            return PortLockFile(facts.device);
        case Fact::SettingsFile:
            return UserSettings::FileName();
        case Fact::PortName:
            return PortName(facts.port);
        // SIO_NOMAPPING names the port and this default because FindPortDevice leaves the device
        // itself empty with that result.
        case Fact::DefaultDevice:
            return DefaultPortDevice(facts.port);
        // Empty for a device without a group, but the wordings that use it belong to the entry
        // chosen when there is one.
        case Fact::Group:
            return DeviceGroup(facts.device);
        case Fact::Line:
            return facts.line;
        case Fact::ConnectSeconds:
            // Whole seconds: the division drops any remainder.
            return QString::number(NetworkConnectTimeoutMs / 1000);
    }
    // Reached only by a value outside the enumerators, as each of those returns above.
    return QString();
}

// The text with each %n replaced at once, so that a path holding "%2" stays as it is.
QString Filled(const QString &text, const QStringList &values)
{
    QString filled;
    for (int i = 0; i < text.size(); ++i) {
        // One digit is read, so %10 would be %1 followed by a 0. The last character has no
        // successor, and -1 then keeps a trailing % as text.
        const int n = i + 1 < text.size() ? text.at(i + 1).digitValue() : -1;
        // A number without a value, such as %0 or a %3 with two values, stays in the message as
        // written. One used twice, as %2 in the SIO_NOPERM text, is filled both times.
        if (text.at(i) == QLatin1Char('%') && n >= 1 && n <= values.size()) {
            filled += values.at(n - 1);
            // Passes over the digit; the loop's own step passes over the %.
            ++i;
        } else {
            filled += text.at(i);
        }
    }
    return filled;
}

}  // namespace

QString OpenFailureText(int error, const OpenFailureFacts &facts, OpenFailureLanguage language)
{
    const bool group = !DeviceGroup(facts.device).isEmpty();
    // Stays chosen for an error that the table does not list.
    const FailureText *failure = &kOtherFailure;
    for (const FailureText &t : kTexts) {
        // There is no break, so a later match would win. The table has one entry for each error,
        // and for SIO_NOPERM one for each value of group, so at most one matches; a new entry must
        // keep to that.
        if (t.error == error && (t.error != SIO_NOPERM || t.group == group)) failure = &t;
    }
    const bool window = language == OpenFailureLanguage::Window;
    const Wording &wording = window ? failure->window : failure->ctl;
    QStringList values;
    for (int i = 0; i < wording.count; ++i) values << FactText(wording.facts[i], facts);
    // Translated before the values go in, because the lookup goes by the source text with its
    // placeholders. Where no translation is found, translate returns the source text.
    const QString text = window ? QCoreApplication::translate("OpenFailures", wording.text)
                                : QString::fromUtf8(wording.text);
    return Filled(text, values);
}
