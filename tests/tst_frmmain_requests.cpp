// Requests and answers through the real window in virtual time: against the simulated module,
// and against a fake library alone where the exact answer bytes matter.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/controlnames.h"
#include "app/frmmain.h"
#include "codec/frame.h"
#include "device/requests.h"
#include "platform/timers.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/testenv.h"
#include "tests/support/virtualmodule.h"
#include "tests/support/windowrig.h"

namespace {

// The bound counts virtual milliseconds, so a generous value costs no real waiting. It only limits
// how far a wait runs before the check after it fails.
constexpr int kAnswerWaitMs = 5000;  // an answer is shown about 0.5 s after its request

// The catalogue's row of a button of the window.
const RequestSpec &ButtonRequest(const QString &button)
{
    // A linear search by button name. The tests name buttons, while the catalogue knows requests
    // by id, so RequestButton translates each id for the comparison.
    for (const RequestSpec &request : RequestCatalogue()) {
        if (button == RequestButton(request.id)) return request;
    }
    // qFatal ends the whole run, so a misspelt button in a table stops at once instead of testing
    // some other request.
    qFatal("no request for %s", qPrintable(button));
}

// Gives a request as the log prints it: MakeFrame turns the hex text into bytes and adds the CRC,
// and GetHEXString writes them back as text. Expected log lines therefore need no hand-computed
// CRC.
QString FrameText(const QString &request)
{
    return GetHEXString(MakeFrame(request));
}

// The module as the request table expects it: offsets -0.5 and 1, CH2 a PT1000, even parity.
void PrepareModule(SimModuleCore &m)
{
    // Writes two registers from 01F4 in one frame. Offsets are signed tenths: FF FB is -5, so
    // -0.5, and 00 0A is 10, so 1.
    m.HandleRequest(MakeFrame("01 10 01 F4 00 02 04 FF FB 00 0A"));
    // Register 0259 is CH2's sensor type, where 1 reads back as PT1000. CH1's type at 0258 is not
    // written here, and the read rows expect it to be PT100.
    m.HandleRequest(MakeFrame("01 06 02 59 00 01"));
    // Index 2 is the entry the parity read shows as EVEN. It has to match the parity Open selects
    // in the window.
    m.SetParityIndex(2);
}

// The window with COM3 open at 9600, even parity, on the simulated module.
struct ModuleWindow {
    // The module is prepared before it starts, and the window's rate and parity are chosen before
    // the port opens with them. The result is read from the window itself: the close button is
    // enabled only if opening worked, so callers must check it.
    bool Open()
    {
        sim.Update(PrepareModule);
        sim.Start();
        Set(*window, "Combt=#5");
        Set(*window, "Parity=#2");
        OpenPort(*window);
        return Find(*window, "cmdClosePort")->isEnabled();
    }
    // Member order matters. The later members refer to this one, so it has to be built first, and
    // because members are destroyed in reverse order the simulated module is gone before the
    // library and clock it uses.
    FakeWindow fake{{3}};
    VirtualTime &time = fake.time;
    VirtualModule sim{time, *fake.sio, 3};
    std::unique_ptr<frmMain> &window = fake.window;
};

}  // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. Each test function builds its own window, so no row sees the state another row left
// behind.
class TestFrmMainRequests : public QObject
{
    Q_OBJECT
private slots:
    void catalogue_data();
    void catalogue();
    void portClosed();
    void failedWriteNotLoggedAsSent();
    void badFieldSendsNothing_data();
    void badFieldSendsNothing();
    void answers_data();
    void answers();
    void writesReadBack();
    void noAnswer_data();
    void noAnswer();
    void noAnswerWaitFollowsLine_data();
    void noAnswerWaitFollowsLine();
    void rateChangeNeedsReopen();
    void typeListText_data();
    void typeListText();
    void oneRequestAtATime_data();
    void oneRequestAtATime();
    void staleInputDroppedAtSend();
    void lateAnswerIsNoValue();
};

void TestFrmMainRequests::catalogue_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("sent");  // what the module receives, without CRC
    // Fields the click itself must empty, before an answer comes, so that an old value cannot pass
    // for a new one.
    QTest::addColumn<QStringList>("cleared");
    // The code the window must hold right after the click. The rows that set something share
    // WriteOnly, while each kind of read has its own code.
    QTest::addColumn<Pending::Code>("pending");
    QTest::addColumn<QString>("answer");  // what the module answers, without CRC
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("extraLines");  // logged after the answer

    const QStringList address1{"Slaveaddr=1"};
    // A row named by its request's caption, and the request's button as its first column.
    const auto row = [](const char *button, const char *detail = nullptr) -> QTestData & {
        // The detail keeps row names distinct where one button has several rows, as Command3 does.
        // Returning the QTestData lets the caller stream the remaining columns.
        QString name = QString::fromUtf8(ButtonRequest(button).caption);
        if (detail) name += QStringLiteral(": ") + QString::fromUtf8(detail);
        return QTest::newRow(name.toUtf8().constData()) << QString(button);
    };
    // With no setup the window keeps its initial address, so the frame goes out to 00. The module
    // still answers under its own address 01, and the window must accept that as the answer to its
    // request.
    row("Command16", "at address 0")
        << QStringList{} << "00 06 01 0A 00 01" << QStringList{} << Pending::WriteOnly
        << "01 06 01 0A 00 01" << QStringList{} << QStringList{"设置成功"};
    // Temperatures are signed tenths of a degree: 00 F8 is 248, shown as 24.8.
    row("Command8") << address1 << "01 03 00 28 00 01" << QStringList{"CH1"} << Pending::ReadCh1
                    << "01 03 02 00 F8" << QStringList{"CH1=24.8"} << QStringList{};
    // A negative value in two's complement: FF 42 is 65346 - 65536 = -190 tenths. It is shown as
    // -19, without a trailing ".0".
    row("Command9") << address1 << "01 03 00 29 00 01" << QStringList{"CH2"} << Pending::ReadCh2
                    << "01 03 02 FF 42" << QStringList{"CH2=-19"} << QStringList{};
    // One request for two registers. The answer carries four data bytes, CH1 first, and must fill
    // both fields.
    row("Command12") << address1 << "01 03 00 28 00 02" << QStringList{"CH1", "CH2"}
                     << Pending::ReadTemps << "01 03 04 00 F8 FF 42"
                     << QStringList{"CH1=24.8", "CH2=-19"} << QStringList{};
    row("Command2") << address1 << "01 03 01 F4 00 01" << QStringList{"just1"}
                    << Pending::ReadOffset1 << "01 03 02 FF FB" << QStringList{"just1=-0.5"}
                    << QStringList{};
    row("Command14") << address1 << "01 03 01 F5 00 01" << QStringList{"just2"}
                     << Pending::ReadOffset2 << "01 03 02 00 0A" << QStringList{"just2=1"}
                     << QStringList{};
    row("Command22") << address1 << "01 03 01 F4 00 02" << QStringList{"just1", "just2"}
                     << Pending::ReadOffsets << "01 03 04 FF FB 00 0A"
                     << QStringList{"just1=-0.5", "just2=1"} << QStringList{};
    // A single-register write is answered with a copy of the request, so sent and answer are
    // equal. -0.5 becomes -5, which is FF FB.
    row("Command3", "-0.5") << QStringList{"Slaveaddr=1", "just1=-0.5"} << "01 06 01 F4 FF FB"
                            << QStringList{} << Pending::WriteOnly << "01 06 01 F4 FF FB"
                            << QStringList{} << QStringList{"设置成功"};
    // 0.25 is 2.5 tenths, exactly halfway. It goes out as 2, the even neighbour; rounding halves
    // up would send 3.
    row("Command3", "0.25 to even")
        << QStringList{"Slaveaddr=1", "just1=0.25"} << "01 06 01 F4 00 02" << QStringList{}
        << Pending::WriteOnly << "01 06 01 F4 00 02" << QStringList{} << QStringList{"设置成功"};
    // The upper end of the offset range: 12.7 is 127 tenths, which is 7F.
    row("Command13", "12.7") << QStringList{"Slaveaddr=1", "just2=12.7"} << "01 06 01 F5 00 7F"
                             << QStringList{} << Pending::WriteOnly << "01 06 01 F5 00 7F"
                             << QStringList{} << QStringList{"设置成功"};
    // Both offsets in one frame: 1 is 00 0A and -1 is FF F6. The answer to a multiple write
    // repeats only the start register and the count, so it is shorter than the request.
    row("Command19") << QStringList{"Slaveaddr=1", "just1=1", "just2=-1"}
                     << "01 10 01 F4 00 02 04 00 0A FF F6" << QStringList{} << Pending::WriteOnly
                     << "01 10 01 F4 00 02" << QStringList{} << QStringList{"设置成功"};
    row("Command27") << address1 << "01 03 02 58 00 01" << QStringList{"Array_type_CH1"}
                     << Pending::ReadType1 << "01 03 02 00 00"
                     << QStringList{"Array_type_CH1=PT100"} << QStringList{};
    row("Command40") << address1 << "01 03 02 59 00 01" << QStringList{"Array_type_CH2"}
                     << Pending::ReadType2 << "01 03 02 00 01"
                     << QStringList{"Array_type_CH2=PT1000"} << QStringList{};
    row("Command11") << address1 << "01 03 02 58 00 02"
                     << QStringList{"Array_type_CH1", "Array_type_CH2"} << Pending::ReadTypes
                     << "01 03 04 00 00 00 01"
                     << QStringList{"Array_type_CH1=PT100", "Array_type_CH2=PT1000"}
                     << QStringList{};
    // The index in the list is the register value: entry 1 goes out as 00 01.
    row("Command26") << QStringList{"Slaveaddr=1", "Array_type_CH1=#1"} << "01 06 02 58 00 01"
                     << QStringList{} << Pending::WriteOnly << "01 06 02 58 00 01" << QStringList{}
                     << QStringList{"设置成功"};
    row("Command41") << QStringList{"Slaveaddr=1", "Array_type_CH2=#0"} << "01 06 02 59 00 00"
                     << QStringList{} << Pending::WriteOnly << "01 06 02 59 00 00" << QStringList{}
                     << QStringList{"设置成功"};
    row("Command15") << QStringList{"Slaveaddr=1", "Array_type_CH1=#1", "Array_type_CH2=#0"}
                     << "01 10 02 58 00 02 04 00 01 00 00" << QStringList{} << Pending::WriteOnly
                     << "01 10 02 58 00 02" << QStringList{} << QStringList{"设置成功"};
    // This read clears nothing, so the old module temperature stays until the answer replaces it.
    // 01 0C is 268 tenths, shown as 26.8.
    row("Command25") << address1 << "01 03 00 05 00 01" << QStringList{} << Pending::ReadModuleTemp
                     << "01 03 02 01 0C" << QStringList{"NtcTemp=26.8"} << QStringList{};
    row("Command20") << address1 << "01 03 00 01 00 01" << QStringList{"fhGPRSaddr"}
                     << Pending::ReadStationAddress << "01 03 02 00 01"
                     << QStringList{"fhGPRSaddr=1"} << QStringList{};
    // The answer still comes from station 01. The window then logs a second line asking the user
    // to change the address, because later requests must use 5.
    row("Command21", "5") << QStringList{"Slaveaddr=1", "fhGPRSaddr=5"} << "01 06 00 01 00 05"
                          << QStringList{} << Pending::WriteOnly << "01 06 00 01 00 05"
                          << QStringList{}
                          << QStringList{"设置成功", "模块站地址现为 5, 请把地址改为 5"};
    // The register holds an index into the rate list, not the rate: 5 selects 9600. The list is
    // not cleared by the click.
    row("Command7") << address1 << "01 03 00 03 00 01" << QStringList{} << Pending::ReadBaudRate
                    << "01 03 02 00 05" << QStringList{"bt=9600"} << QStringList{};
    // Index 6 is 19200. The answer still arrives at the rate the port has open, and the extra line
    // tells the user to reopen the port at the new one.
    row("Command6") << QStringList{"Slaveaddr=1", "bt=#6"} << "01 06 00 03 00 06" << QStringList{}
                    << Pending::WriteOnly << "01 06 00 03 00 06" << QStringList{}
                    << QStringList{"设置成功", "模块波特率现为 19200, 请以此波特率重新打开串口"};
    row("Command65") << address1 << "01 03 00 08 00 01" << QStringList{"usart_stop"}
                     << Pending::ReadStopBits << "01 03 02 00 00" << QStringList{"usart_stop=1.0"}
                     << QStringList{};
    row("Command64") << QStringList{"Slaveaddr=1", "usart_stop=#0"} << "01 06 00 08 00 00"
                     << QStringList{} << Pending::WriteOnly << "01 06 00 08 00 00" << QStringList{}
                     << QStringList{"设置成功", "模块停止位现为 1.0, 请以此停止位重新打开串口"};
    row("Command55") << address1 << "01 03 00 09 00 01" << QStringList{"usart_PS"}
                     << Pending::ReadParity << "01 03 02 00 02" << QStringList{"usart_PS=EVEN"}
                     << QStringList{};
    row("Command60") << QStringList{"Slaveaddr=1", "usart_PS=#2"} << "01 06 00 09 00 02"
                     << QStringList{} << Pending::WriteOnly << "01 06 00 09 00 02" << QStringList{}
                     << QStringList{"设置成功", "模块校验现为 EVEN, 请以此校验重新打开串口"};
    // The ID is a plain whole number, not tenths: 5A 3C is 90 * 256 + 60 = 23100.
    row("Command36") << address1 << "01 03 00 21 00 01" << QStringList{"random_ID"}
                     << Pending::ReadId << "01 03 02 5A 3C" << QStringList{"random_ID=23100"}
                     << QStringList{};
}

void TestFrmMainRequests::catalogue()
{
    QFETCH(QString, button);
    QFETCH(QStringList, setup);
    QFETCH(QString, sent);
    QFETCH(QStringList, cleared);
    QFETCH(Pending::Code, pending);
    QFETCH(QString, answer);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, extraLines);

    // Collects the message boxes the window would show, so the test can check at its end that
    // there were none.
    MessageRecorder messages;
    ModuleWindow rig;
    QVERIFY(rig.Open());
    frmMain &window = *rig.window;
    // Puts text in the value fields so that clearing them can be seen. The row's own setup comes
    // afterwards because it may need a real value in the same field.
    for (const char *name : {"CH1", "CH2", "just1", "just2", "fhGPRSaddr", "random_ID"})
        Set(window, QString(name) + "=x");
    for (const QString &setting : setup) Set(window, setting);
    // Marks the end of the log before the click. Later checks look only at lines from this index
    // on.
    const int logged = int(LogLines(window).size());

    Click(window, button);
    // Runs before virtual time moves, so it sees what the click did and not what the answer filled
    // in. A list that cannot be edited ends up with no text, while other fields hold a single
    // blank; lists must also lose their selection.
    for (const QString &field : cleared) {
        auto *list = qobject_cast<QComboBox *>(Find(window, field));
        QCOMPARE(Shown(window, field), list && !list->isEditable() ? QString() : QString(" "));
        if (list) QCOMPARE(list->currentIndex(), -1);
    }
    QCOMPARE(window.PendingRequest, pending);

    QList<QByteArray> heard;  // the condition is evaluated more than once, so it gathers
    QVERIFY(rig.time.RunUntil([&] { return !(heard += rig.sim.TakeRequests()).isEmpty(); },
                              kAnswerWaitMs));
    // Comparing the whole list also proves that exactly one frame arrived, not just that the right
    // one was among them.
    QCOMPARE(heard, QList<QByteArray>{MakeFrame(sent)});

    // Request and answer each take two log lines, a heading and the frame. The window's own
    // remarks follow them.
    const QStringList expected =
        QStringList{"发送: ", FrameText(sent), "接收: ", FrameText(answer)} + extraLines;
    // The result of the wait is ignored on purpose: if time runs out, the comparison below fails
    // and prints the actual lines.
    rig.time.RunUntil([&] { return LogLines(window).mid(logged) == expected; }, kAnswerWaitMs);
    QCOMPARE(LogLines(window).mid(logged), expected);
    // Each entry is "control=text" and is split at the equals sign.
    for (const QString &field : shown)
        QCOMPARE(Shown(window, field.section('=', 0, 0)), field.section('=', 1));
    QVERIFY(messages.shown.isEmpty());
}

void TestFrmMainRequests::portClosed()
{
    // The lists a "设置" needs a selection in, by the title the refusal names.
    const QHash<QString, QString> selectFirst = {
        {"Command6", "波特率"},
        {"Command64", "停止位"},
        {"Command60", "校验"},
        {"Command26", "传感器类型设置 CH1"},
        {"Command41", "传感器类型设置 CH2"},
        {"Command15", "传感器类型设置 CH1"},
    };
    MessageRecorder messages;
    FakeWindow fake({3});
    frmMain &window = *fake.window;
    // Walks the whole catalogue in one window, so a newly added request is covered here without a
    // new row.
    for (const RequestSpec &request : RequestCatalogue()) {
        // 7 is valid in each of these fields, so no request is refused for a bad value before it
        // reaches the check for an open port.
        for (const char *name : {"CH1", "CH2", "just1", "just2", "fhGPRSaddr", "random_ID"})
            Set(window, QString(name) + "=7");
        // A planted value that shows whether the click got as far as setting the pending code.
        window.PendingRequest = 99;
        messages.shown.clear();

        Click(window, RequestButton(request.id));
        QCOMPARE(messages.shown.size(), 1);
        // Keeps the table above in step with the catalogue: a request that gains or loses a
        // required selection fails here until the table follows.
        QCOMPARE(!request.requiredSelections.isEmpty(),
                 selectFirst.contains(RequestButton(request.id)));
        if (selectFirst.contains(RequestButton(request.id))) {
            // Command15 needs both type lists, but the refusal names only the first missing one,
            // CH1.
            QCOMPARE(messages.shown[0].text,
                     "请先选择\r\n" + selectFirst[RequestButton(request.id)]);
            QCOMPARE(messages.shown[0].icon, QMessageBox::NoIcon);
            // The selection is checked before the pending code is set and before the port is
            // looked at, so a refused click leaves the planted code alone.
            QCOMPARE(window.PendingRequest, 99);
        } else {
            QCOMPARE(messages.shown[0].text, QString("串口未打开!"));
            QCOMPARE(messages.shown[0].icon, QMessageBox::Information);
            QCOMPARE(messages.shown[0].caption, QString("温度测试仪数据读"));
            // With the port closed the click still sets the pending code and clears the fields;
            // only the sending is refused. This differs from a missing selection, which stops
            // earlier.
            QCOMPARE(window.PendingRequest, request.pendingCode);
            // Trimmed, because a cleared text field holds a blank while a list without a selection
            // holds nothing.
            for (Field field : request.cleared)
                QVERIFY2(Shown(window, FieldControlName(field)).trimmed().isEmpty(),
                         request.caption);
        }
    }
    // Checked once after the loop: no request in the catalogue may have reached the library.
    QVERIFY(fake.sio->written.isEmpty());
    QCOMPARE(LogLines(window).size(), 2);  // the initial text only
}

void TestFrmMainRequests::failedWriteNotLoggedAsSent()
{
    MessageRecorder messages;
    FakeWindow fake({3});
    fake.Open();
    frmMain &window = *fake.window;
    Set(window, "Slaveaddr=1");
    const int logged0 = int(LogLines(window).size());
    // A failed write is logged with the full frame under its own heading, so the log never claims
    // that it was sent.
    const QStringList failed{"发送失败: ", GetHEXString(MakeFrame("01 03 01 F4 00 01"))};

    // The frame has 8 bytes, six from the text and two of CRC, so 3 is a short write and not an
    // error code.
    fake.sio->writeResult = 3;  // the line took only part of the frame
    Click(window, "Command2");
    QCOMPARE(LogLines(window).mid(logged0), failed);
    QVERIFY(messages.shown.isEmpty());
    // A short write alone must not close the port.
    QVERIFY(Find(window, "cmdClosePort")->isEnabled());

    // The same button is clicked again without moving time, so this also needs the failed first
    // request to be out of the way: if it still counted as waiting, the second click would be
    // dropped as a repeat.
    fake.sio->writeResult = int(SIO_LOST);  // the adapter was pulled
    Click(window, "Command2");
    // The loss is found, and logged, while the frame goes out.
    QCOMPARE(LogLines(window).mid(logged0 + 2), QStringList{"串口已断开"} + failed);
    QCOMPARE(messages.Texts(), QStringList{"串口已断开!"});
    // The open button being usable again shows that the window closed the port after the loss.
    QVERIFY(Find(window, "cmdOpenPort")->isEnabled());
}

void TestFrmMainRequests::badFieldSendsNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty address") << "Command8"
                                   << "Slaveaddr="
                                   << "地址无效, 请输入数字!";
    QTest::newRow("address text") << "Command12"
                                  << "Slaveaddr=abc"
                                  << "地址无效, 请输入数字!";
    QTest::newRow("offset text") << "Command3"
                                 << "just1=abc"
                                 << "CH1偏移值无效!\n范围 -12.8~12.7, 例如 1.5";
    // A number outside the range gets the same message as text that is no number.
    QTest::newRow("offset too large") << "Command13"
                                      << "just2=5000"
                                      << "CH2偏移值无效!\n范围 -12.8~12.7, 例如 1.5";
    // The message names CH2, so just1 with its initial text passed and each offset is checked on
    // its own.
    QTest::newRow("second offset of all") << "Command19"
                                          << "just2="
                                          << "CH2偏移值无效!\n范围 -12.8~12.7, 例如 1.5";
    QTest::newRow("station address text") << "Command21"
                                          << "fhGPRSaddr=1,2,3"
                                          << "站地址无效, 请输入数字!";
    // Wider addresses would lose their high bits: 256 reaches every module on the bus.
    for (const char *address : {"256", "-1", "255.5"}) {
        // 256 and -1 lie just outside 0 to 255. 255.5 is refused too, instead of being cut down to
        // a valid 255.
        QTest::addRow("address %s", address)
            << "Command8" << QString("Slaveaddr=") + address << "地址超出范围, 请输入 0-255!";
    }
    for (const char *station : {"0", "248", "256", "300", "-1"}) {
        // Station addresses have a narrower range than the request address, 1 to 247. 0 and 248
        // are the first values outside it.
        QTest::addRow("station address %s", station)
            << "Command21" << QString("fhGPRSaddr=") + station << "站地址超出范围, 请输入 1-247!";
    }
}

void TestFrmMainRequests::badFieldSendsNothing()
{
    QFETCH(QString, button);
    QFETCH(QString, setting);
    QFETCH(QString, message);

    MessageRecorder messages;
    FakeWindow fake({3});
    fake.Open();
    frmMain &window = *fake.window;
    // Command8 and Command12 would clear these fields if they went ahead, so the planted 7 and 8
    // show whether a refused click touched them.
    Set(window, "CH1=7");
    Set(window, "CH2=8");
    Set(window, setting);
    window.PendingRequest = 99;

    Click(window, button);
    QCOMPARE(messages.Texts(), QStringList{message});
    QVERIFY(fake.sio->written.isEmpty());
    // A bad field must be found before anything changes: no frame written, the pending code kept
    // and the old readings still shown.
    QCOMPARE(window.PendingRequest, 99);
    QCOMPARE(Shown(window, "CH1"), QString("7"));
    QCOMPARE(Shown(window, "CH2"), QString("8"));
}

void TestFrmMainRequests::answers_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("answer");  // whole frame as hex text
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("logged");  // lines after the request's two

    // 8 is not shown as its own entry of the rate list: the window falls back to 9600, the entry
    // for 5. The frame itself is valid and is logged as received.
    QTest::newRow("baud 8 turned to 9600 by the guard")
        << "Command7"
        << "01 03 02 00 08 B9 82" << QStringList{"bt=9600"}
        << QStringList{"接收: ", "01 03 02 00 08 B9 82"};
    // F8 00 would be -2048 tenths, or -204.8, as a plain signed value. The window must show the
    // error text instead of that number.
    QTest::newRow("open sensor") << "Command8"
                                 << "01 03 02 F8 00 FB 84" << QStringList{"CH1=错误"}
                                 << QStringList{"接收: ", "01 03 02 F8 00 FB 84"};
    // A damaged or short answer fills nothing and is not logged as received; the log says what
    // became of the request.
    const QString invalidCh1 = "应答无效: 实时温度(℃) / CH1 读取";
    // The correct last byte is C5. Only the CRC differs from a good answer, so the data must not
    // be used even though it looks plausible.
    QTest::newRow("changed CRC byte: nothing")
        << "Command8"
        << "01 03 02 00 FD 79 C6" << QStringList{"CH1= "} << QStringList{invalidCh1};
    QTest::newRow("one byte: nothing") << "Command8"
                                       << "01" << QStringList{"CH1= "} << QStringList{invalidCh1};
    // An answer that does not fit the request is logged and fills nothing.
    const auto misfit = [](const char *name, const char *button, const QString &frame,
                           const QString &invalid) {
        // The frames given here have a correct CRC, which is why they are logged as received first
        // and called invalid after that. A frame with a bad CRC gets the last line only.
        QTest::newRow(name) << button << frame << QStringList{"CH1= "}
                            << QStringList{"接收: ", frame, invalid};
    };
    misfit("one register for two", "Command12", "01 03 02 00 FD 79 C5",
           "应答无效: 实时温度(℃) / 读取所有");
    // 21 is hexadecimal, so the answer comes from station 33 while the request went to 1.
    misfit("from station 33", "Command8", GetHEXString(MakeFrame("21 03 02 00 FD")), invalidCh1);
    misfit("function 04", "Command8", GetHEXString(MakeFrame("01 04 02 00 FD")), invalidCh1);
    misfit("a write echo", "Command8", GetHEXString(MakeFrame("01 06 00 28 04 00")), invalidCh1);
    // 83 is function 03 with the top bit set, which marks an exception; the next byte, 02, is the
    // code that is logged. Both fields stay blank from the click.
    QTest::newRow("exception: no field, code logged")
        << "Command12"
        << "01 83 02 C0 F1" << QStringList{"CH1= ", "CH2= "}
        << QStringList{"接收: ", "01 83 02 C0 F1", "异常应答: 02 非法数据地址"};
    // Command25 does not clear its field, so NtcTemp keeps the text it had before, 1.
    QTest::newRow("device failure")
        << "Command25" << GetHEXString(MakeFrame("01 83 04")) << QStringList{"NtcTemp=1"}
        << QStringList{"接收: ", GetHEXString(MakeFrame("01 83 04")), "异常应答: 04 设备故障"};
}

void TestFrmMainRequests::answers()
{
    QFETCH(QString, button);
    QFETCH(QString, answer);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, logged);

    MessageRecorder messages;
    FakeWindow fake({3});
    fake.Open();
    frmMain &window = *fake.window;
    Set(window, "Slaveaddr=1");
    Click(window, button);
    // Taken after the click, so the two lines of the request are already behind this index.
    const int logged0 = int(LogLines(window).size());
    // The bytes are supplied only after the click. Input already waiting when a request is made is
    // dropped as stale, as staleInputDroppedAtSend shows.
    fake.sio->input = GetByteArrForHexString(answer);

    fake.time.RunUntil([&] { return LogLines(window).mid(logged0) == logged; }, kAnswerWaitMs);
    QCOMPARE(LogLines(window).mid(logged0), logged);
    for (const QString &field : shown)
        QCOMPARE(Shown(window, field.section('=', 0, 0)), field.section('=', 1));
    QVERIFY(messages.shown.isEmpty());
}

void TestFrmMainRequests::writesReadBack()
{
    MessageRecorder messages;
    ModuleWindow rig;
    QVERIFY(rig.Open());
    frmMain &window = *rig.window;
    // Clicks and waits until the answer is logged, so that the next step starts with the exchange
    // finished. A QVERIFY that fails in here records the failure but leaves only the lambda, so
    // the test goes on.
    const auto ask = [&](const QString &button) {
        const int logged = int(LogLines(window).size());
        Click(window, button);
        QVERIFY(rig.time.RunUntil([&] { return LogLines(window).mid(logged).contains("接收: "); },
                                  kAnswerWaitMs));
    };

    Set(window, "Slaveaddr=1");
    Set(window, "just1=2.5");
    // -12.8 is -128 tenths, the lower end of the offset range.
    Set(window, "just2=-12.8");
    ask("Command19");
    Set(window, "Array_type_CH1=#1");
    Set(window, "Array_type_CH2=#0");
    ask("Command15");
    Set(window, "fhGPRSaddr=7");
    ask("Command21");

    Set(window, "Slaveaddr=7");  // the module answers at its new address only
    // These reads clear their fields on the click, so the values checked below come from the
    // module and are not the text typed above.
    ask("Command22");
    ask("Command11");
    ask("Command20");
    ask("Command12");
    QCOMPARE(Shown(window, "just1"), QString("2.5"));
    QCOMPARE(Shown(window, "just2"), QString("-12.8"));
    QCOMPARE(Shown(window, "Array_type_CH1"), QString("PT1000"));
    QCOMPARE(Shown(window, "Array_type_CH2"), QString("PT100"));
    QCOMPARE(Shown(window, "fhGPRSaddr"), QString("7"));
    QCOMPARE(Shown(window, "CH1"), QString("27.8"));  // measured 25.3 + offset 2.5
    // With offset 1 this channel reads -19, so it measures -20, and -20 - 12.8 = -32.8.
    QCOMPARE(Shown(window, "CH2"), QString("-32.8"));
    QVERIFY(messages.shown.isEmpty());
}

void TestFrmMainRequests::noAnswer_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("answer");  // whole frame as hex text; empty: silence
    QTest::addColumn<QString>("line");    // empty: none

    QTest::newRow("silent CH1 read") << "Command8"
                                     << ""
                                     << "无应答: 实时温度(℃) / CH1 读取";
    QTest::newRow("silent type read") << "Command27"
                                      << ""
                                      << "无应答: 传感器类型设置 / 读取CH1";
    QTest::newRow("silent enter settings") << "Command16"
                                           << ""
                                           << "无应答: 进入设置";
    QTest::newRow("answered") << "Command8"
                              << "01 03 02 00 FD 79 C5"
                              << "";
    // Bytes did arrive, so this must not count as silence. Such an answer is reported as invalid
    // instead, which answers() covers.
    QTest::newRow("damaged answer: something came") << "Command8"
                                                    << "01 03 02 00 FD 79 C6"
                                                    << "";
}

void TestFrmMainRequests::noAnswer()
{
    QFETCH(QString, button);
    QFETCH(QString, answer);
    QFETCH(QString, line);

    MessageRecorder messages;
    FakeWindow fake({3});
    fake.Open();
    frmMain &window = *fake.window;
    Set(window, "Slaveaddr=1");
    const int logged = int(LogLines(window).size());
    Click(window, button);
    fake.sio->input = GetByteArrForHexString(answer);
    if (line.isEmpty()) {
        fake.time.Advance(3000);  // three times the wait at 9600
        QCOMPARE(LogLines(window).mid(logged).filter("无应答"), QStringList{});
    } else {
        // Skips the two lines of the request. The list must then hold exactly the one line.
        fake.time.RunUntil([&] { return LogLines(window).mid(logged + 2) == QStringList{line}; },
                           kAnswerWaitMs);
        QCOMPARE(LogLines(window).mid(logged + 2), QStringList{line});
        fake.time.Advance(500);
        QCOMPARE(LogLines(window).size(), logged + 3);  // said once
    }
    QVERIFY(messages.shown.isEmpty());
}

void TestFrmMainRequests::noAnswerWaitFollowsLine_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("stopBit");  // list indexes, as in the port panel
    QTest::addColumn<int>("parity");
    // For example 8E2 has 1 start, 8 data, 1 parity and 2 stop bits, 12 in all: 9 * 12 = 108 bits
    // at 9600 take 11.25 ms, which gives 1011.
    QTest::addColumn<int>("waitMs");  // 9 characters on the wire, to the ms, and a second

    QTest::newRow("300 8N1: 10 bits") << 300 << 0 << 0 << 1300;
    QTest::newRow("9600 8E2: 12 bits") << 9600 << 1 << 2 << 1011;
    QTest::newRow("2400 8O1: 11 bits") << 2400 << 0 << 1 << 1041;
}

void TestFrmMainRequests::noAnswerWaitFollowsLine()
{
    QFETCH(int, rate);
    QFETCH(int, stopBit);
    QFETCH(int, parity);
    QFETCH(int, waitMs);

    MessageRecorder messages;
    FakeWindow fake({3});
    frmMain &window = *fake.window;
    // Chosen by text because the row gives the rate itself, not an index. The line settings have
    // to be in place before the port opens, since the wait is worked out from them.
    Find<QComboBox>(window, "Combt")->setCurrentText(QString::number(rate));
    Set(window, QStringLiteral("StopBit=#%1").arg(stopBit));
    Set(window, QStringLiteral("Parity=#%1").arg(parity));
    fake.Open();
    Click(window, "Command8");
    // Found by object name, so renaming the timer makes this a null pointer. The test reads the
    // interval directly instead of waiting it out.
    auto *wait = window.findChild<Timer *>("LineTimer");  // the request queue's
    QVERIFY(wait->isActive());
    QCOMPARE(wait->interval(), waitMs);
}

void TestFrmMainRequests::rateChangeNeedsReopen()
{
    MessageRecorder messages;
    ModuleWindow rig;
    QVERIFY(rig.Open());
    frmMain &window = *rig.window;
    // Kept outside the lambda so that the checks after a call can count from where that call's log
    // began.
    int logged = 0;
    const auto ask = [&](const QString &button, const QString &outcome) {
        logged = int(LogLines(window).size());
        Click(window, button);
        QVERIFY(rig.time.RunUntil([&] { return LogLines(window).mid(logged).contains(outcome); },
                                  kAnswerWaitMs));
    };

    Set(window, "Slaveaddr=1");
    Set(window, "bt=#7");
    ask("Command6", "设置成功");
    const QStringList rateSaid{"模块波特率现为 38400, 请以此波特率重新打开串口"};
    // Request and answer take four lines and "设置成功" the fifth, so the remark about the rate is the
    // line at index 5.
    rig.time.RunUntil([&] { return LogLines(window).mid(logged + 5) == rateSaid; }, 5000);
    QCOMPARE(LogLines(window).mid(logged + 5), rateSaid);
    // The module now listens at 38400, so a request sent at 9600 gets no answer. The setting
    // changes the module only, not the open port.
    ask("Command7", "无应答: 波特率 / 读取");  // the port is still at 9600

    Click(window, "cmdClosePort");
    Find<QComboBox>(window, "Combt")->setCurrentText("38400");
    Click(window, "cmdOpenPort");
    // Selects another entry first. The read does not clear this list, so 38400 can only appear if
    // the answer set it.
    Set(window, "bt=#0");
    ask("Command7", "接收: ");
    QCOMPARE(Shown(window, "bt"), QString("38400"));
    QVERIFY(messages.shown.isEmpty());
}

void TestFrmMainRequests::typeListText_data()
{
    QTest::addColumn<QString>("typed");  // over a selected PT1000
    QTest::addColumn<QString>("sent");   // without CRC; empty: refused

    QTest::newRow("no entry") << "abc"
                              << "";
    QTest::newRow("trailing blank") << "PT1000 "
                                    << "";
    // The match is case-sensitive: "pt100" must not select PT100.
    QTest::newRow("another case") << "pt100"
                                  << "";
    QTest::newRow("the prompt") << "请选择"
                                << "";
    QTest::newRow("PT100 exactly") << "PT100"
                                   << "01 06 02 58 00 00";
    QTest::newRow("PT1000 exactly") << "PT1000"
                                    << "01 06 02 58 00 01";
}

void TestFrmMainRequests::typeListText()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);

    MessageRecorder messages;
    FakeWindow fake({3});
    fake.Open();
    frmMain &window = *fake.window;
    // The window has to be visible for its controls to take the focus used below.
    window.show();
    Set(window, "Slaveaddr=1");
    // Starts with PT1000 selected. If the old selection survived the typing, a text such as "abc"
    // would send 00 01 instead of being refused.
    Set(window, "Array_type_CH1=#1");
    auto *list = Find<QComboBox>(window, "Array_type_CH1");
    list->setFocus();
    list->lineEdit()->clear();
    for (const QChar c : typed)  // key by key, as typed; keyClicks takes Latin-1 only
        QTest::sendKeyEvent(QTest::Click, list->lineEdit(), Qt::Key_unknown, c, Qt::NoModifier);
    Find(window, "Slaveaddr")->setFocus();  // leaves the box
    // Leaving the box must not complete or correct the text, otherwise the refused rows would test
    // a valid entry.
    QCOMPARE(list->currentText(), typed);

    Click(window, "Command26");
    if (sent.isEmpty()) {
        QCOMPARE(list->currentIndex(), -1);
        QCOMPARE(messages.Texts(), QStringList{"请先选择\r\n传感器类型设置 CH1"});
        QVERIFY(fake.sio->written.isEmpty());
    } else {
        QVERIFY(messages.shown.isEmpty());
        // Compares everything written, so a second or an extra frame would fail as well.
        QCOMPARE(fake.sio->written, MakeFrame(sent));
    }
}

void TestFrmMainRequests::oneRequestAtATime_data()
{
    QTest::addColumn<int>("delayMs");         // the module's answers come this much later
    QTest::addColumn<QStringList>("clicks");  // 100 ms apart
    QTest::addColumn<QStringList>("heard");   // by the module, in order, without CRC
    QTest::addColumn<QStringList>("shown");

    // The second click comes at 100 ms while the first answer is still 600 ms away. The second
    // request has to wait its turn, and the delay is short enough not to count as no answer.
    QTest::newRow("late answer, another read meanwhile")
        << 600 << QStringList{"Command8", "Command9"}
        << QStringList{"01 03 00 28 00 01", "01 03 00 29 00 01"}
        << QStringList{"CH1=24.8", "CH2=-19"};
    QTest::newRow("double click is one request")
        << 0 << QStringList{"Command8", "Command8"} << QStringList{"01 03 00 28 00 01"}
        << QStringList{"CH1=24.8"};
    // Requests clicked while another is under way go out in the order of the clicks, not in the
    // order of their registers.
    QTest::newRow("three buttons in a row")
        << 0 << QStringList{"Command9", "Command2", "Command8"}
        << QStringList{"01 03 00 29 00 01", "01 03 01 F4 00 01", "01 03 00 28 00 01"}
        << QStringList{"CH2=-19", "just1=-0.5", "CH1=24.8"};
}

void TestFrmMainRequests::oneRequestAtATime()
{
    QFETCH(int, delayMs);
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, heard);
    QFETCH(QStringList, shown);

    MessageRecorder messages;
    ModuleWindow rig;
    // Set before Open, so the first exchange already has the delay.
    rig.sim.Update([&](SimModuleCore &m) { m.faults.extraDelayMs = delayMs; });
    QVERIFY(rig.Open());
    frmMain &window = *rig.window;
    Set(window, "Slaveaddr=1");
    for (const QString &button : clicks) {
        Click(window, button);
        rig.time.Advance(100);
    }

    QList<QByteArray> requests;
    const auto expected = [&] {
        QList<QByteArray> frames;
        for (const QString &text : heard) frames << MakeFrame(text);
        return frames;
    }();
    // Each call takes the frames that arrived since the last one, so they are added up until the
    // list is complete. The time limit grows with the number of requests because they run one
    // after another.
    rig.time.RunUntil([&] { return (requests += rig.sim.TakeRequests()) == expected; },
                      kAnswerWaitMs * int(heard.size()));
    QCOMPARE(requests, expected);
    rig.time.RunUntil([&] { return LogLines(window).filter("接收: ").size() == heard.size(); },
                      kAnswerWaitMs);
    QCOMPARE(LogLines(window).filter("接收: ").size(), heard.size());
    rig.time.Advance(1500);  // a repeated click would have gone out by now
    requests += rig.sim.TakeRequests();
    // The list is compared again after the extra time, because the first comparison would miss a
    // repeat that was only queued.
    QCOMPARE(requests, expected);
    for (const QString &field : shown)
        QCOMPARE(Shown(window, field.section('=', 0, 0)), field.section('=', 1));
    QCOMPARE(LogLines(window).filter("无应答"), QStringList{});
    QVERIFY(messages.shown.isEmpty());
}

void TestFrmMainRequests::staleInputDroppedAtSend()
{
    MessageRecorder messages;
    FakeWindow fake({3});
    fake.Open();
    frmMain &window = *fake.window;
    Set(window, "Slaveaddr=1");
    // A whole earlier answer still waits in the library when the request is clicked: it is
    // dropped and said, and the request goes out once the line has been quiet a while.
    fake.sio->input = MakeFrame("01 03 02 00 FD");
    // The real answer is added only when the request is written, so it cannot be mistaken for old
    // input. The two differ in value: the stale 00 FD would show as 25.3, the real 01 0C as 26.8.
    fake.sio->onWrite = [&](int, int, const QByteArray &) {
        fake.sio->input += MakeFrame("01 03 02 01 0C");
    };
    const int logged = int(LogLines(window).size());
    Click(window, "Command8");

    const QString answer = GetHEXString(MakeFrame("01 03 02 01 0C"));
    // The order matters: the dropped bytes are logged before the request goes out, and only the
    // later frame counts as received.
    const QStringList expected{"已丢弃 (迟到或无关): ",
                               GetHEXString(MakeFrame("01 03 02 00 FD")),
                               "发送: ",
                               FrameText("01 03 00 28 00 01"),
                               "接收: ",
                               answer};
    fake.time.RunUntil([&] { return LogLines(window).mid(logged) == expected; }, kAnswerWaitMs);
    QCOMPARE(LogLines(window).mid(logged), expected);
    QCOMPARE(Shown(window, "CH1"), QString("26.8"));
    QVERIFY(messages.shown.isEmpty());
}

void TestFrmMainRequests::lateAnswerIsNoValue()
{
    // The module answers 1.15 s late, past the window's wait: CH1's answer comes while the
    // module temperature's request would be on the line, and must not fill its field.
    MessageRecorder messages;
    ModuleWindow rig;
    // At this line speed the wait is about 1.01 s, so an answer 1.15 s late misses it by a small
    // margin. That puts it close to the moment the next request could be sent.
    rig.sim.Update([](SimModuleCore &m) { m.faults.extraDelayMs = 1150; });
    QVERIFY(rig.Open());
    frmMain &window = *rig.window;
    Set(window, "Slaveaddr=1");
    const int logged = int(LogLines(window).size());
    Click(window, "Command8");
    // Clicked without moving time, so this request queues behind the first, which is still
    // waiting.
    Click(window, "Command25");
    const QString ch1Answer = GetHEXString(MakeFrame("01 03 02 00 F8"));  // 24.8
    // The limit is longer than elsewhere because two waits follow each other, with the line having
    // to settle in between.
    QVERIFY(rig.time.RunUntil(
        [&] { return LogLines(window).mid(logged).contains("无应答: 模块温度 / 读取"); },
        4 * kAnswerWaitMs));
    // The second answer is late as well and arrives after its own request was given up, so two
    // dropped frames are expected.
    QVERIFY(rig.time.RunUntil(
        [&] { return LogLines(window).mid(logged).filter("丢弃").size() == 2; }, kAnswerWaitMs));
    const QStringList log = LogLines(window).mid(logged);
    QVERIFY2(log.contains(ch1Answer), qPrintable(log.join('\n')));
    QCOMPARE(log.filter("接收"), QStringList{});
    // 1 is the initial text, which Command25 does not clear. If CH1's answer had been taken for
    // the module temperature, 24.8 would stand here.
    QCOMPARE(Shown(window, "NtcTemp"), QString("1"));
    // CH1 stays blank from its click: an answer that comes after its request was given up is not
    // shown even in the right field.
    QCOMPARE(Shown(window, "CH1"), QString(" "));
    // The second request went out only once the first one's late answer had passed.
    QCOMPARE(rig.sim.TakeRequests().size(), 2);
    QVERIFY(messages.shown.isEmpty());
}

// The window is made of widgets, so the test needs a full QApplication. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
KT84V_TEST_MAIN(QApplication, TestFrmMainRequests)
#include "tst_frmmain_requests.moc"
