#pragma once
// The main window in tests: its controls by name, and a window on a fake serial library.

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <set>

#include "app/frmmain.h"
#include "tests/support/fakesio.h"
#include "tests/support/virtualtime.h"

template <typename T = QWidget>
T *Find(frmMain &window, const QString &name)
{
    T *control = window.findChild<T *>(name);
    if (!control) qFatal("no control %s", qPrintable(name));
    return control;
}

void Click(frmMain &window, const QString &button);

// "name=value" sets a text box's text, "name=#n" selects entry n of a list.
void Set(frmMain &window, const QString &setting);

// A text box's text or a list's shown text.
QString Shown(frmMain &window, const QString &name);

// The traffic log, a line each (without the empty one after the last line end).
QStringList LogLines(frmMain &window);

// Right-clicks the middle of control and, in the context menu that opens, triggers the entry
// captioned caption; the menu's captions (none when no menu opened).
QStringList ChooseFromContextMenu(QWidget &control, const QString &caption);

// Waits on the window's time, the test's virtual time when given, else the system's: until
// condition holds (false when it still does not after ms), or for ms.
bool WaitUntil(VirtualTime *time, const std::function<bool()> &condition, int ms);
void Wait(VirtualTime *time, int ms);

// Types digits into box by key events posted to it: they arrive only while the event loop runs.
void PostKeys(QWidget *box, const QString &digits);

// "打开" has left a device server connecting: the log's last line says so.
bool Connecting(frmMain &window);
// Clicks "打开" and waits for the open to end, so that a request clicked next goes out at once.
void OpenPort(frmMain &window);

// A window whose port object runs on a fake library with the given ports present, and whose
// timers run on virtual time that the library's clock reads too.
struct FakeWindow {
    explicit FakeWindow(std::set<int> ports);
    // Opens the selected port; the test fails when it stays closed.
    void Open();

    VirtualTime time;
    FakeSio *sio;  // owned by the window's port object
    std::unique_ptr<frmMain> window;
};
