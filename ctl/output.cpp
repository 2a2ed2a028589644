/*
 * Formats results as lines or JSON and sends them through Print, which notes the first failed
 * write in a flag shared by the whole file. After that, Print gives up at once. CloseOutput comes
 * last: it closes stdout and turns a noted failure into the exit status.
 */
#include "ctl/output.h"

#include <QJsonObject>
#include <cerrno>
#include <cstdio>

#include "device/profile.h"
#include "device/responses.h"
#include "platform/stopsignals.h"

namespace {

bool g_outputFailed = false;  // a write of standard output failed, and was said

void OutputFailed(int code)
{
    if (g_outputFailed) return;
    g_outputFailed = true;
    PrintError(QStringLiteral("cannot write standard output: ") + qt_error_string(code));
}

}  // namespace

bool Print(const QString &text)
{
    if (g_outputFailed) return false;
    // The flush brings out an error, such as a full disk, that buffering would hide until later,
    // while errno still tells the reason.
    if (std::fputs(text.toUtf8().constData(), stdout) >= 0 && std::fflush(stdout) == 0) return true;
    OutputFailed(errno);
    return false;
}

QString OutputErrorText(const OutputError &error)
{
    switch (error.kind) {
        case OutputError::NoReader:
            return QStringLiteral("a FIFO that no program reads");
        case OutputError::NotAFile:
            return QStringLiteral("neither a file, a character device nor a FIFO");
        case OutputError::System:
            break;
    }
    return error.reason;
}

void PrintJson(const QJsonDocument &document)
{
    Print(QString::fromUtf8(document.toJson(QJsonDocument::Indented)));
}

void PrintValues(const QList<const ModuleRegister *> &registers,
                 const QMap<quint16, quint16> &values, bool json)
{
    if (json) {
        PrintJson(QJsonDocument(ProfileJson(registers, values)));
        return;
    }
    QString text;
    // A register missing from the values prints as if its raw word were 0, so callers should have
    // filled them all.
    for (const ModuleRegister *r : registers)
        text += QStringLiteral("%1 %2\n").arg(QLatin1String(r->name),
                                              ValueText(*r, values.value(r->reg)));
    Print(text);
}

// The JSON number is parsed back from the rounded text, so that both forms of output agree on the
// digits.
Figure Number(const QString &name, double value, int decimals)
{
    const QString text = FixedText(value, decimals);
    return {name, text, text.toDouble()};
}

Figure Flag(const QString &name, bool value)
{
    return {name, QLatin1String(value ? "yes" : "no"), value};
}

void PrintFigures(const QList<Figure> &figures, bool json)
{
    if (json) {
        // QJsonObject orders its keys itself and keeps the last of two equal names; the lines
        // below keep the order of the list.
        QJsonObject object;
        for (const Figure &f : figures) object.insert(f.name, f.json);
        PrintJson(QJsonDocument(object));
        return;
    }
    QString text;
    for (const Figure &f : figures) text += QStringLiteral("%1 %2\n").arg(f.name, f.text);
    Print(text);
}

int CloseOutput(int status)
{
    // Closing can fail too, when remaining data is written out. The output status replaces only
    // ExitOk, so an earlier error of the command keeps its own status.
    if (std::fclose(stdout) != 0) OutputFailed(errno);
    return g_outputFailed && status == ExitOk ? ExitOutput : status;
}
