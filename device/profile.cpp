/*
 * Collects register values to be written, from single name and value pairs or from a JSON object
 * in a file, and works on the resulting list. Both sources end in Assign, where ParseValue judges
 * the value. The list can then be ordered for writing, compared with the current line settings and
 * put into words. ProfileJson goes the other way, under the same names that AssignFromFile looks
 * up.
 */
#include "device/profile.h"

#include <QFile>
#include <QJsonDocument>
#include <algorithm>

#include "device/names.h"

bool Assign(QList<Assignment> &todo, const QString &name, const QString &value, QString &error)
{
    const ModuleRegister *r = FindNamedRegister(name);
    if (!r) {
        error = QStringLiteral("unknown name '%1'").arg(name);
        return false;
    }
    if (!r->writable) {
        error = QStringLiteral("%1 is read-only").arg(name);
        return false;
    }
    quint16 raw = 0;
    QString why;
    if (!ParseValue(*r, value, raw, why)) {
        error = QStringLiteral("%1=%2: %3").arg(name, value, why);
        return false;
    }
    todo.erase(
        std::remove_if(todo.begin(), todo.end(), [r](const Assignment &a) { return a.reg == r; }),
        todo.end());
    todo << Assignment{r, raw};
    return true;
}

bool AssignFromFile(const QString &path, bool lineSettings, QList<Assignment> &todo,
                    QStringList &skipped, QString &error)
{
    constexpr qint64 kLargest = 1 << 20;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    // One byte more than is taken, at most, whatever the file is: /dev/zero or a FIFO has no
    // size to look at first, and a FIFO hands over what its writer has written so far.
    QByteArray content;
    while (content.size() <= kLargest) {
        const QByteArray piece = file.read(kLargest + 1 - content.size());
        if (piece.isEmpty()) break;
        content += piece;
    }
    // An empty piece ends the loop at the end of the file and on a failure alike; only the error
    // state tells them apart.
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    if (content.size() > kLargest) {
        error = QStringLiteral("%1 is too large for a module's settings").arg(path);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(content, &parseError);
    // Also true for valid JSON that is an array; there is no parse error to append then.
    if (!document.isObject()) {
        error = QStringLiteral("%1 holds no JSON object%2")
                    .arg(path, parseError.error != QJsonParseError::NoError
                                   ? ": " + parseError.errorString()
                                   : QString());
        return false;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const ModuleRegister *r = FindNamedRegister(it.key());
        // Read-only names are dropped without a word, so a profile that includes temperatures can
        // be loaded again. An unknown name goes on to Assign, which reports it.
        if (r && (!r->writable || (r->lineSetting && !lineSettings))) {
            if (r->writable) skipped << it.key();
            continue;
        }
        const QJsonValue value = it.value();
        if (!value.isDouble() && !value.isString()) {
            error = QStringLiteral("%1: %2 is neither a number nor a text").arg(path, it.key());
            return false;
        }
        // Ten digits keep a rate such as 1000000 out of exponent form, which ParseWhole would
        // refuse, and still give 0.7 as "0.7".
        const QString text =
            value.isDouble() ? QString::number(value.toDouble(), 'g', 10) : value.toString();
        if (!Assign(todo, it.key(), text, error)) {
            error = path + ": " + error;
            return false;
        }
    }
    return true;
}

void OrderForWriting(QList<Assignment> &todo)
{
    // Other registers share -1 and keep their given order through the stable sort; line settings
    // follow in table order. The subtraction needs a.reg to point into the ModuleRegisters()
    // table.
    const auto order = [](const Assignment &a) {
        return a.reg->lineSetting ? int(a.reg - ModuleRegisters().constData()) : -1;
    };
    std::stable_sort(todo.begin(), todo.end(),
                     [&](const Assignment &a, const Assignment &b) { return order(a) < order(b); });
}

QJsonObject ProfileJson(const QList<const ModuleRegister *> &registers,
                        const QMap<quint16, quint16> &values)
{
    QJsonObject object;
    // A register missing from values would be given as raw 0, so each one passed needs its value
    // there.
    for (const ModuleRegister *r : registers)
        object.insert(QLatin1String(r->name), ValueJson(*r, values.value(r->reg)));
    return object;
}

bool LineHolds(const LineSettings &line, const Assignment &a)
{
    switch (a.reg->reg) {
        case Reg::BaudRate:
            return ModuleBaudRate(a.raw) == line.rate;
        case Reg::StopBits:
            return (a.raw == 2) == line.twoStopBits;
        case Reg::Parity:
            return a.raw == line.parity;
        // Registers other than these three count as held, so LineChanges leaves them out.
        default:
            return true;
    }
}

QList<Assignment> LineChanges(const LineSettings &line, const QList<Assignment> &todo)
{
    QList<Assignment> changes;
    for (const Assignment &a : todo) {
        if (!LineHolds(line, a)) changes << a;
    }
    return changes;
}

QString AssignmentText(const Assignment &a, QLatin1String between)
{
    return QLatin1String(a.reg->name) + between + ValueText(*a.reg, a.raw);
}

// Only words the message; the caller compares the values.
QString ReadBackMismatch(const Assignment &a, quint16 readBack)
{
    return QStringLiteral("%1 was written as %2 but reads back as %3")
        .arg(QLatin1String(a.reg->name), ValueText(*a.reg, a.raw), ValueText(*a.reg, readBack));
}

QString LineText(const LineSettings &line)
{
    return QStringLiteral("%1 baud, %2 stop bit%3, parity %4")
        .arg(line.rate)
        .arg(line.twoStopBits ? 2 : 1)
        .arg(line.twoStopBits ? "s" : "")
        .arg(ParityNames[qBound(0, line.parity, ParityCount - 1)]);
}
