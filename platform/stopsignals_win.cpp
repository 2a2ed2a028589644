#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <mutex>

#include "platform/stopsignals.h"

// The console runs its handler on a thread of its own. After a close, log-off or shut-down event
// Windows ends the process once the handler returns (or after five seconds), so the handler waits
// there for the program to close its ports and exit.

namespace {

constexpr DWORD kClosingWaitMs = 4500;

std::atomic<bool> g_stop{false};
std::mutex g_quitMutex;
std::function<void()> g_quit;  // run from the event loop; empty: only g_stop is set

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    g_stop = true;
    {
        const std::lock_guard<std::mutex> lock(g_quitMutex);
        if (g_quit && QCoreApplication::instance())
            QMetaObject::invokeMethod(QCoreApplication::instance(), g_quit, Qt::QueuedConnection);
    }
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(kClosingWaitMs);
    return TRUE;
}

bool TakeConsoleEvents()
{
    return SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

}  // namespace

bool QuitOnSignals(std::function<void()> quit)
{
    {
        const std::lock_guard<std::mutex> lock(g_quitMutex);
        g_quit = std::move(quit);
    }
    return TakeConsoleEvents();
}

void CatchStopSignals()
{
    TakeConsoleEvents();
}

bool StopRequested()
{
    return g_stop;
}
