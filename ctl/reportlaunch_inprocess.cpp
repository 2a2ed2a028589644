#include <QGuiApplication>

#include "ctl/reportcommand.h"
#include "ctl/reportlaunch.h"
#include "platform/drawing.h"
#include "platform/stopsignals.h"

int RunReport(int argc, char *argv[], const CtlOptions &options, const ReportOptions &report)
{
    // The report's text is drawn with the GUI's fonts, with no window, so that a production
    // line's machine needs no display. Its application comes once the command line is read,
    // since only one can exist at a time; it is given no arguments, of which it would take its
    // own.
    Q_UNUSED(argc);
    UseDrawingPlatform();
    int guiArgc = 1;
    char *guiArgv[] = {argv[0], nullptr};
    QGuiApplication app(guiArgc, guiArgv);
    CatchStopSignals();
    return CloseOutput(ReportCommand(options, report));
}
