#pragma once
// A module's settings as a file keeps them: the JSON object `kt84v-ctl read all --json` prints,
// names as kt84v-ctl gives them (device/names.h). The window's "保存配置..."/"载入配置..." and
// kt84v-ctl's `write --from` read and write the same.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "device/registermap.h"

struct Assignment {
    const ModuleRegister *reg;
    quint16 raw;
};

// Adds name=value to what is written, in place of an earlier value of the same register; false
// with error set (in English) when the name is unknown or read-only or the value cannot be held.
bool Assign(QList<Assignment> &todo, const QString &name, const QString &value, QString &error);

// The writable values of the profile in path. Read-only names are skipped, and the line
// settings unless lineSettings; those left out are named in skipped. False with error set.
bool AssignFromFile(const QString &path, bool lineSettings, QList<Assignment> &todo,
                    QStringList &skipped, QString &error);

// A setting as kt84v-ctl names it, "offset1=-0.5"; between stands between name and value.
QString AssignmentText(const Assignment &a, QLatin1String between = QLatin1String("="));
// "offset1 was written as -0.5 but reads back as 0.0".
QString ReadBackMismatch(const Assignment &a, quint16 readBack);

// The module takes a line setting after its answer: the rest goes first, on the line as it is,
// and the line settings after it in the register map's order.
void OrderForWriting(QList<Assignment> &todo);

// A line as a port is open on it.
struct LineSettings {
    int rate = 9600;
    bool twoStopBits = false;
    int parity = 0;  // 0 none, 1 odd, 2 even, as the module's register and the port object
};
// The line's character format: "9600 baud, 1 stop bit, parity none".
QString LineText(const LineSettings &line);
// Whether a module answering on line holds a's line setting already (any other setting: true).
bool LineHolds(const LineSettings &line, const Assignment &a);
// The line settings of todo that line does not hold: the module takes one after its answer and
// is then on another line, so that only one can be written there.
QList<Assignment> LineChanges(const LineSettings &line, const QList<Assignment> &todo);

// The registers' values as a profile holds them.
QJsonObject ProfileJson(const QList<const ModuleRegister *> &registers,
                        const QMap<quint16, quint16> &values);
