#pragma once
// The module's registers by the names kt84v-ctl gives them, their values as a script reads and
// writes them.

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include "device/registermap.h"

// A register by its kt84v-ctl name (device/registermap.h: ModuleRegisters).
const ModuleRegister *FindNamedRegister(const QString &name);

// The registers that names stand for: a register's own name or a group (temps, offsets, types,
// all), each register once, in the order given. Empty with error set for an unknown name.
QList<const ModuleRegister *> ExpandNames(const QStringList &names, QString &error);

// A value as printed: "25.3", "open" (a broken sensor), "PT1000", "9600", "1.5", "even", "23100".
// A code the module should not hold reads "code N".
QString ValueText(const ModuleRegister &r, quint16 raw);
// The same in JSON: numbers where the text is one.
QJsonValue ValueJson(const ModuleRegister &r, quint16 raw);

// Numbers and ranges "a-b", comma-separated, each within lowest-highest, each number once in the
// order given: a list of station addresses, "1-8,12".
bool ParseNumberList(const QString &text, int lowest, int highest, QList<int> &numbers);

// The parity code of a name of ParityNames, in any letter case and with spaces around it; -1 for
// any other text.
int ParityIndex(const QString &name);

// A whole number within lowest-highest; spaces around it are allowed.
bool ParseWhole(const QString &text, int lowest, int highest, int &value);

// The register value a text asks for; false with error set (why, without the name) when the
// module cannot take it or the serial line could not follow it.
bool ParseValue(const ModuleRegister &r, const QString &text, quint16 &raw, QString &error);
