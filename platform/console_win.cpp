#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"

namespace {

UINT g_startingCodePage = 0;

void RestoreCodePage()
{
    SetConsoleOutputCP(g_startingCodePage);
}

}  // namespace

void UseStartingConsole()
{
    // Output that is redirected (a pipe, a file) has a handle already and stays where it goes.
    if (GetStdHandle(STD_OUTPUT_HANDLE) == nullptr && AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
    if (g_startingCodePage != 0) return;
    g_startingCodePage = GetConsoleOutputCP();
    if (g_startingCodePage != 0 && SetConsoleOutputCP(CP_UTF8)) std::atexit(RestoreCodePage);
}
