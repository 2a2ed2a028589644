// The window's "保存配置...", "载入配置..." and "批量配置..." against the simulated module in
// virtual time.

#include <QApplication>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include "app/frmbatch.h"
#include "app/frmmain.h"
#include "codec/frame.h"
#include "device/names.h"
#include "device/profile.h"
#include "device/registermap.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/testenv.h"
#include "tests/support/virtualmodule.h"
#include "tests/support/windowrig.h"

namespace {

// Drives the window's profile saving, loading and batch entries through its real menus and
// buttons, then checks the log, the message boxes and the registers the simulated module holds.
// Each test builds a ProfileRig of its own, whose constructor opens the port, and then picks menu
// entries with the file dialogs answered in advance. Exchanges with the module run in virtual
// time, so a test has to wait, through LogHas, Next or Wait, before it looks at the module. The
// limit here is 60 s of that virtual time, not of the clock on the wall.
constexpr int kWaitMs = 60000;

// The main window with COM3 open at the module's rate, the module at address 1.
struct ProfileRig {
    // Both ends are set by the same index 5 before the port opens, so the first request already
    // goes out at the rate the module listens at.
    ProfileRig()
    {
        sim.Update([](SimModuleCore &m) { m.SetRate(ModuleBaudRate(5)); });
        sim.Start();
        Set(*window, QStringLiteral("Combt=#5"));
        ::OpenPort(*window);
    }
    // Searches the whole log since the window was made, not just new lines, so a text that an
    // earlier step also logged would match at once. On a timeout the log and the messages are
    // printed, since the caller's QVERIFY shows only the expression.
    bool LogHas(const QString &text)
    {
        const bool has = WaitUntil(
            &time, [&] { return LogLines(*window).join('\n').contains(text); }, kWaitMs);
        if (!has) qWarning().noquote() << LogLines(*window).join('\n') << messages.Texts();
        return has;
    }
    // Reads the simulated module directly, with no request on the line, so it works at any address
    // or rate. Module 0 is the rig's own and 1 the first one added; reg must exist, as the result
    // is dereferenced unchecked.
    quint16 Held(quint16 reg, int module = 0) { return *sim.State(module).ReadRegister(reg); }
    // Chooses a context menu entry of the window, with path as the file dialog's answer.
    QStringList Choose(const QString &caption, const QString &path)
    {
        // The handlers refer to path, which ends with this call, so they are cleared before
        // returning. Both kinds are set because the caption alone decides which dialog opens.
        SetSaveFileHandler([&](const SaveFileQuestion &, const QString &) { return path; });
        SetOpenFileHandler([&](const QString &, const QString &) { return path; });
        const QStringList captions =
            ChooseFromContextMenu(*window->findChild<QGroupBox *>("Frame1"), caption);
        SetSaveFileHandler({});
        SetOpenFileHandler({});
        return captions;
    }
    // The batch's "下一个" on the module on the line now: its row once it is in.
    QStringList Next()
    {
        auto *table = window->Batch()->findChild<QTableWidget *>("tblModules");
        // The count before the click is also the index of the row to come: with 2 rows present,
        // the new one is row 2. A timeout gives an empty list, which fails the caller's
        // comparison.
        const int rows = table->rowCount();
        window->Batch()->findChild<QPushButton *>("cmdNext")->click();
        if (!WaitUntil(
                &time, [&] { return table->rowCount() > rows; }, kWaitMs))
            return {};
        QStringList row;
        for (int column = 0; column < table->columnCount(); ++column)
            row << table->item(rows, column)->text();
        return row;
    }

    // Members are built in this order and destroyed in reverse: the recorder is there before the
    // window and outlasts it, and sim needs fake's time and port to exist first.
    MessageRecorder messages;
    FakeWindow fake{{3}};
    VirtualTime &time = fake.time;
    VirtualModule sim{time, *fake.sio, 3};
    std::unique_ptr<frmMain> &window = fake.window;
};

// True only if every byte was accepted; the file is closed, and so flushed, when it goes out of
// scope at the return.
bool Write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Offsets are held in tenths as a signed 16-bit value: -0.5 becomes -5, that is 0xFFFB. Address,
// rate and parity are line settings, and ch1 is a measured value that cannot be written, so a
// plain load writes 2 settings and a full one 5.
const QByteArray kProfile = R"({"offset1": -0.5, "type2": "PT1000", "address": 9,
                                "rate": 9600, "parity": "none", "ch1": 25.3})";

}  // namespace

class TestFrmProfiles : public QObject
{
    Q_OBJECT
private slots:
    void savesWhatKt84vCtlWrites()
    {
        ProfileRig rig;
        // Changes the registers by handing write requests straight to the module: function 06,
        // register 0x01F4 set to 0xFFFB (offset1 = -0.5) and register 0x0259 set to 1 (type2 =
        // PT1000).
        rig.sim.Update([](SimModuleCore &m) {
            m.HandleRequest(MakeFrame("01 06 01 F4 FF FB"));
            m.HandleRequest(MakeFrame("01 06 02 59 00 01"));
        });
        const QString path = TestRoot() + "/saved.json";
        // Choose also returns the captions of the menu, so this pins their wording and order.
        QCOMPARE(rig.Choose("保存配置...", path),
                 (QStringList{"保存配置...", "载入配置...", "载入配置 (含通讯设置)...", "",
                              "批量配置..."}));
        QVERIFY(rig.LogHas("配置已保存到 " + path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
        // One key for each register of the map, the line settings included; it is the loading that
        // leaves those out.
        QCOMPARE(saved.size(), AllModuleRegisters().size());
        QCOMPARE(saved.value("offset1").toDouble(), -0.5);
        QCOMPARE(saved.value("type2").toString(), QString("PT1000"));
        QCOMPARE(saved.value("address").toInt(), 1);

        // What kt84v-ctl's write --from takes of it, loaded into a module of factory settings.
        QList<Assignment> todo;
        QStringList skipped;
        QString error;
        QVERIFY2(AssignFromFile(path, false, todo, skipped, error), qPrintable(error));
        QCOMPARE(skipped, (QStringList{"address", "parity", "rate", "stop"}));
        // Both registers go back to 0, otherwise the checks after the load would pass on the
        // values still there from before.
        rig.sim.Update([](SimModuleCore &m) {
            m.HandleRequest(MakeFrame("01 06 01 F4 00 00"));
            m.HandleRequest(MakeFrame("01 06 02 59 00 00"));
        });
        rig.Choose("载入配置...", path);
        QVERIFY(rig.LogHas("配置已载入: 4 项已写入并校验"));
        QCOMPARE(rig.Held(Reg::Ch1Offset), quint16(0xFFFB));
        QCOMPARE(rig.Held(Reg::Ch2Type), quint16(1));
        QVERIFY(rig.messages.shown.isEmpty());
    }

    void loadsWithAndWithoutLineSettings()
    {
        ProfileRig rig;
        const QString path = TestRoot() + "/profile.json";
        QVERIFY(Write(path, kProfile));
        rig.Choose("载入配置...", path);
        QVERIFY(rig.LogHas("配置已载入: 2 项已写入并校验"));
        const QStringList lines = LogLines(*rig.window);
        QVERIFY2(lines.contains("未载入通讯设置: address parity rate"),
                 qPrintable(lines.join('\n')));
        QVERIFY(lines.contains("offset1 = -0.5: 已写入并读回"));
        QVERIFY(lines.contains("type2 = PT1000: 已写入并读回"));
        QCOMPARE(rig.sim.State().Address(), 1);

        // Asked for, the line settings come last, the address read back at the new one.
        rig.Choose("载入配置 (含通讯设置)...", path);
        QVERIFY(rig.LogHas("配置已载入: 5 项已写入并校验"));
        // The log still holds the lines of the first load, so a count of 1 also shows that the
        // first one did not write the address.
        QCOMPARE(LogLines(*rig.window).filter("address = 9: 已写入并读回").size(), 1);
        QCOMPARE(rig.sim.State().Address(), 9);

        // Two settings that change the line cannot both be followed: nothing is written.
        QVERIFY(Write(path, R"({"offset1": 1.0, "rate": 19200, "parity": "even"})"));
        rig.Choose("载入配置 (含通讯设置)...", path);
        QCOMPARE(rig.messages.Texts().size(), 1);
        QVERIFY(rig.messages.Texts().first().contains("一次只能改一项"));
        // Gives a wrongly sent write time to arrive; offset1 = 1.0 would have replaced 0xFFFB with
        // 0x000A.
        Wait(&rig.time, 2000);
        QCOMPARE(rig.Held(Reg::Ch1Offset), quint16(0xFFFB));

        // Only values the module cannot be given: said, not loaded as nothing.
        QVERIFY(Write(path, R"({"ch1": 25.3, "id": 1})"));
        rig.Choose("载入配置...", path);
        QCOMPARE(rig.messages.Texts().value(1), path + " 中没有可写入的设置");
    }

    void loadStopsAtAFailedReadBack()
    {
        ProfileRig rig;
        const QString path = TestRoot() + "/bad.json";
        // The module confirms the write but keeps its old value: the rest is not written.
        QVERIFY(Write(path, R"({"offset1": 1.5, "offset2": 2.5})"));
        rig.sim.Update([](SimModuleCore &m) { m.faults.forgetWrites = true; });
        rig.Choose("载入配置...", path);
        QVERIFY(rig.LogHas("载入配置中止: 0 项已写入, 其余未写入"));
        QVERIFY(LogLines(*rig.window).contains("offset1 = 1.5: 读回 0.0, 与写入的不符"));
        QCOMPARE(LogLines(*rig.window).filter("offset2").size(), 0);
        // The request that would have written offset2: register 0x01F5 with 0x0019, which is 25
        // tenths or 2.5.
        QVERIFY(!rig.sim.TakeRequests().contains(MakeFrame("01 06 01 F5 00 19")));
    }

    void batchOfModules()
    {
        ProfileRig rig;
        const QString profile = TestRoot() + "/batch.json";
        QVERIFY(Write(profile, kProfile));
        // Opening the batch window asks for no file, so an empty path will do; the profile is
        // chosen in the window itself below.
        rig.Choose("批量配置...", QString());
        frmBatch *batch = rig.window->Batch();
        QVERIFY(batch && batch->isVisible());
        SetOpenFileHandler([&](const QString &, const QString &) { return profile; });
        batch->findChild<QPushButton *>("cmdProfile")->click();
        SetOpenFileHandler({});
        batch->findChild<QSpinBox *>("spnAddress")->setValue(20);
        const QString id = QString::number(rig.Held(Reg::RandomId));

        // The address comes from the spin box, 20, and not from the profile, which says 9. After a
        // module that passed, the box moves on to 21.
        QCOMPARE(rig.Next(), (QStringList{id, "20", "合格"}));
        QCOMPARE(rig.sim.State().Address(), 20);
        QCOMPARE(rig.Held(Reg::Ch1Offset), quint16(0xFFFB));
        QCOMPARE(batch->findChild<QSpinBox *>("spnAddress")->value(), 21);
        // The same module again: it is one done.
        QCOMPARE(rig.Next(), (QStringList{id, "20", "已配置, 请取下"}));

        // A second module on the line: neither is written.
        SimModuleCore second;
        second.SetAddress(5);
        rig.sim.AddModule(second);
        // Drops the requests of the earlier steps, which include writes, so that the loop below
        // sees only what this attempt sent.
        rig.sim.TakeRequests();
        QCOMPARE(rig.Next(), (QStringList{"", "", "不止一个模块应答或应答损坏, 请只放一个模块"}));
        // Byte 0 of a request is the station and byte 1 the function code, so this proves that
        // nothing but reads went out.
        for (const QByteArray &request : rig.sim.TakeRequests())
            QCOMPARE(quint8(request.at(1)), Fn::ReadRegisters);
        QCOMPARE(rig.sim.State(1).Address(), 5);
        QCOMPARE(rig.Held(Reg::Ch1Offset, 1), quint16(0));

        const QString csv = TestRoot() + "/batch.csv";
        SetSaveFileHandler([&](const SaveFileQuestion &, const QString &) { return csv; });
        batch->findChild<QPushButton *>("cmdSave")->click();
        SetSaveFileHandler({});
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A result containing a comma has to be quoted to stay one field. The refused attempt is
        // kept as well, with its id and address empty.
        QCOMPARE(QString::fromUtf8(file.readAll())
                     .split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts),
                 (QStringList{"id,address,result", id + ",20,合格", id + ",20,\"已配置, 请取下\"",
                              ",,\"不止一个模块应答或应答损坏, 请只放一个模块\""}));
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // The profile's rate the line does not have: written last; two such: nothing written.
    void batchGivesTheLineSetting()
    {
        ProfileRig rig;
        const QString profile = TestRoot() + "/batch.json";
        rig.Choose("批量配置...", QString());
        frmBatch *batch = rig.window->Batch();
        const auto choose = [&](const QByteArray &content) {
            QVERIFY(Write(profile, content));
            SetOpenFileHandler([&](const QString &, const QString &) { return profile; });
            batch->findChild<QPushButton *>("cmdProfile")->click();
            SetOpenFileHandler({});
        };
        batch->findChild<QSpinBox *>("spnAddress")->setValue(20);

        // Rate and stop bits both differ from the line's. The profile can be chosen all the same;
        // the refusal comes with the click on the next module.
        choose(R"({"offset1": -0.5, "rate": 19200, "stop": "2"})");
        batch->findChild<QPushButton *>("cmdNext")->click();
        QCOMPARE(rig.messages.shown.size(), 1);
        QVERIFY2(rig.messages.Texts().first().contains("一次只能改一项"),
                 qPrintable(rig.messages.Texts().first()));
        // Nothing was taken from the list earlier in this test, so the 0 also covers opening the
        // port and the batch window.
        QCOMPARE(rig.sim.TakeRequests().size(), 0);

        // Stop bits of 1 are what the line has already, which leaves the rate as the one change to
        // follow.
        choose(R"({"offset1": -0.5, "rate": 19200, "stop": "1"})");
        const QString id = QString::number(rig.Held(Reg::RandomId));
        QCOMPARE(rig.Next(), (QStringList{id, "20", "合格"}));
        QCOMPARE(rig.sim.State().Address(), 20);
        QCOMPARE(rig.sim.State().Rate(), 19200);
        QCOMPARE(rig.Held(Reg::Ch1Offset), quint16(0xFFFB));
    }
};

// The class with Q_OBJECT is defined in this source file rather than a header, so its moc output
// has to be included after it.
KT84V_TEST_MAIN(QApplication, TestFrmProfiles)
#include "tst_frmprofiles.moc"
