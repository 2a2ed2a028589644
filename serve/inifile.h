#pragma once
// kt84v-serve's configuration file as it is written: `key=value` lines under `[section]` headers.
// - `;` or `#` at a line's start, or after a blank, begins a comment to the line's end.
// - Blanks around keys, values and section names do not count; blank lines neither.
// - Each entry keeps its line number, so that a value that does not hold can be named with it.

#include <QList>
#include <QString>

struct IniEntry {
    QString key;
    QString value;
    int line = 0;
};

struct IniSection {
    QString name;  // what stands between the brackets; empty for entries before any header
    int line = 0;
    QList<IniEntry> entries;
};

constexpr int MaxIniBytes = 1024 * 1024;

// The file's sections in the order they stand. False with error ("FILE: cannot be read: …",
// "FILE:LINE: …") when the file cannot be read or a line is neither a header nor `key=value`.
bool ReadIniFile(const QString &path, QList<IniSection> &sections, QString &error);
// The same for text already read; path only names it in error.
bool ParseIni(const QString &path, const QByteArray &text, QList<IniSection> &sections,
              QString &error);
