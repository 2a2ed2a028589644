/*
 * Starts the tool with a splash that deletes itself on closing, and ties termination signals to an
 * orderly quit.
 */
#include "app/module1.h"

#include <QApplication>

#include "app/frmsplash.h"
#include "platform/stopsignals.h"

bool SplashActive = false;

void Main()
{
    SplashActive = true;
    auto *splash = new frmSplash;
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
}

bool CloseOnSignals()
{
    return QuitOnSignals([] {
        QApplication::closeAllWindows();
        QApplication::quit();
    });
}
