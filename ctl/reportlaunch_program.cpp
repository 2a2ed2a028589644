#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "ctl/reportlaunch.h"
#include "ctl/session.h"

int RunReport(int argc, char *argv[], const CtlOptions &options, const ReportOptions &report)
{
    Q_UNUSED(argc);
    Q_UNUSED(options);
    Q_UNUSED(report);
    // Beside this program in the build, or where it is installed; the same command line, which
    // it reads again, and the same process, which a stop request reaches as before.
    const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    const QString candidates[] = {folder + QStringLiteral("/kt84v-ctl-report"),
                                  folder + QStringLiteral("/" KT84V_REPORT_PROGRAM_FROM_BINDIR)};
    int code = ENOENT;
    for (const QString &program : candidates) {
        ::execv(QFile::encodeName(program).constData(), argv);
        if (errno != ENOENT) code = errno;
    }
    PrintError(QStringLiteral("report: cannot start kt84v-ctl-report, which draws the report: ") +
               qt_error_string(code));
    return ExitUsage;
}
