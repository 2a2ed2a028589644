// kt84v-tool: configures and tests a KT84-V temperature transmitter on a serial line.

#include <QApplication>
#include <QIcon>

#include "app/module1.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    CloseOnSignals();  // if it fails, a signal ends the tool as before, leaving the port's lock
    Main();
    app.setWindowIcon(QIcon(":/icon.png"));
    return app.exec();
}
