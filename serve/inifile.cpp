/*
 * Reads a configuration file into sections of entries that remember their line numbers.
 * ReadIniFile bounds the size and passes the bytes to ParseIni, which decodes them and goes line
 * by line, stopping at the first line it cannot take. On such a failure sections holds what came
 * before that line.
 */
#include "serve/inifile.h"

#include <QFile>
#include <QStringConverter>
#include <QStringDecoder>

namespace {

// The line without its comment: `;` or `#` at its start or after a blank.
QString WithoutComment(const QString &line)
{
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // "a ;b" is cut to "a ", while "a;b" stays whole, so a value may hold either sign inside a
        // word.
        if ((c == ';' || c == '#') && (i == 0 || line.at(i - 1).isSpace())) return line.left(i);
    }
    return line;
}

}  // namespace

bool ParseIni(const QString &path, const QByteArray &text, QList<IniSection> &sections,
              QString &error)
{
    sections.clear();
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString decoded = utf8.decode(text);
    if (utf8.hasError()) {
        error = QStringLiteral("%1: not UTF-8 text").arg(path);
        return false;
    }
    const QStringList lines = decoded.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int number = i + 1;
        QString line = WithoutComment(lines.at(i)).trimmed();
        // A byte order mark still in the text is not a blank, so it would become part of the first
        // key or hide a header's '['.
        if (i == 0 && line.startsWith(QChar(0xFEFF))) line = line.mid(1).trimmed();
        if (line.isEmpty()) continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) {
                error = QStringLiteral("%1:%2: a section header without its closing ']'")
                            .arg(path)
                            .arg(number);
                return false;
            }
            sections.append(IniSection{line.mid(1, line.size() - 2).simplified(), number, {}});
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // 0 means an empty key, as in "=5", and is refused too; "a=" passes with an empty value.
        if (equals <= 0) {
            error = QStringLiteral("%1:%2: expected key=value or [section], found '%3'")
                        .arg(path)
                        .arg(number)
                        .arg(line);
            return false;
        }
        // Gives entries before any header a section to go into, and makes last() below valid.
        if (sections.isEmpty()) sections.append(IniSection{QString(), 0, {}});
        sections.last().entries.append(
            {line.left(equals).trimmed(), line.mid(equals + 1).trimmed(), number});
    }
    return true;
}

bool ReadIniFile(const QString &path, QList<IniSection> &sections, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    // A configuration is a few kilobytes; more is another file named by mistake (or a device).
    const QByteArray text = file.read(MaxIniBytes + 1);
    // One byte more than the limit was asked for, so exactly MaxIniBytes passes and a larger file
    // shows without being read whole.
    if (text.size() > MaxIniBytes) {
        error = QStringLiteral("%1: larger than %2 KiB: not a configuration file")
                    .arg(path)
                    .arg(MaxIniBytes / 1024);
        return false;
    }
    return ParseIni(path, text, sections, error);
}
