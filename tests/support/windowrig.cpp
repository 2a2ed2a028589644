/*
 * Drives the main window by its controls' names: clicks, sets and reads them, and waits until it
 * reaches a state. The waits take a VirtualTime to move on, or null to run the real event loop, as
 * OpenPort does. FakeWindow puts a window, its fake library and its timers on one clock.
 */
#include "tests/support/windowrig.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest>

void Click(frmMain &window, const QString &button)
{
    QTest::mouseClick(Find(window, button), Qt::LeftButton);
}

void Set(frmMain &window, const QString &setting)
{
    const QString name = setting.section('=', 0, 0);
    // Takes everything after the first equals sign, so a value may hold more of them. For a list,
    // "#3" loses its first character and selects index 3.
    const QString value = setting.section('=', 1);
    if (auto *list = qobject_cast<QComboBox *>(Find(window, name)))
        list->setCurrentIndex(value.mid(1).toInt());
    else Find<QLineEdit>(window, name)->setText(value);
}

QString Shown(frmMain &window, const QString &name)
{
    if (auto *list = qobject_cast<QComboBox *>(Find(window, name))) return list->currentText();
    return Find<QLineEdit>(window, name)->text();
}

QStringList LogLines(frmMain &window)
{
    QStringList lines = Find<QPlainTextEdit>(window, "txtMonitor")->toPlainText().split('\n');
    // Text ending in a line end splits into one empty part too many: "a\nb\n" gives three. An
    // empty log gives a single empty part and so ends as no lines.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QStringList ChooseFromContextMenu(QWidget &control, const QString &caption)
{
    QStringList captions;
    // Fires inside the menu's own event loop; destroyed unfired when no menu opened.
    QTimer choose;
    choose.setSingleShot(true);
    QObject::connect(&choose, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) return;
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            captions << action->text();
            if (action->text() == caption) chosen = action;
        }
        menu->close();
        if (chosen) chosen->trigger();
    });
    choose.start(0);
    const QPoint middle = control.rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, middle, control.mapToGlobal(middle));
    QApplication::sendEvent(&control, &event);
    return captions;
}

bool WaitUntil(VirtualTime *time, const std::function<bool()> &condition, int ms)
{
    return time ? time->RunUntil(condition, ms) : QTest::qWaitFor(condition, ms);
}

void Wait(VirtualTime *time, int ms)
{
    if (time) time->Advance(ms);
    else QTest::qWait(ms);
}

void PostKeys(QWidget *box, const QString &digits)
{
    // Only digits map to the right key: '7' gives Key_0 + 7, which is Key_7. The event queue owns
    // each posted event and deletes it.
    for (const QChar c : digits)
        QApplication::postEvent(
            box, new QKeyEvent(QEvent::KeyPress, Qt::Key_0 + (c.unicode() - '0'), Qt::NoModifier,
                               QString(c)));
}

bool Connecting(frmMain &window)
{
    const QStringList lines = LogLines(window);
    return !Find(window, "cmdOpenPort")->isEnabled() && !lines.isEmpty() &&
           lines.last() == frmMain::tr("正在连接 …");
}

void OpenPort(frmMain &window)
{
    Click(window, "cmdOpenPort");
    // A device server's connect ends on the event loop, within its time-outs.
    WaitUntil(
        nullptr, [&] { return !Connecting(window); }, 15000);
}

FakeWindow::FakeWindow(std::set<int> ports) : sio(new FakeSio)
{
    sio->openable = std::move(ports);
    sio->clock = &time.clock;
    // The ports and the clock are set before the window's constructor runs. The window takes the
    // library over, so sio is valid only while the window lives.
    window = std::make_unique<frmMain>(std::unique_ptr<SioLibrary>(sio), &time);
}

void FakeWindow::Open()
{
    OpenPort(*window);
    QVERIFY(Find(*window, "cmdClosePort")->isEnabled());
}
