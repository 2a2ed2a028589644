// kt84v-tool: configures and tests a KT84-V temperature transmitter on a serial line.

#include <QApplication>
#include <QIcon>

#include "app/commandline.h"
#include "app/module1.h"
#include "translations/language.h"

int main(int argc, char *argv[])
{
    // The command line first, under a core application that needs no display; it is gone before
    // the window's application is made, since only one can exist at a time.
    {
        QCoreApplication app(argc, argv);
        InstallTranslations(app);
        if (const auto status = ReadCommandLine()) return *status;
    }
    QApplication app(argc, argv);
    InstallTranslations(app);
    CloseOnSignals();  // if it fails, a signal ends the tool as before, leaving the port's lock
    Main();
    app.setWindowIcon(QIcon(":/icon.png"));
    return app.exec();
}
