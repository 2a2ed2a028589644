// kt84v-tool: configures and tests a KT84-V temperature transmitter on a serial line.

#include <QApplication>

#include "app/frmmain.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    auto *window = new frmMain;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return app.exec();
}
