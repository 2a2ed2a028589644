#pragma once
// What kt84v-ctl's commands print: results on stdout, as lines or as JSON, and the one record of
// whether standard output could be written.

#include <QJsonDocument>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include "ctl/commands.h"
#include "device/records.h"
#include "device/registermap.h"

// Results on stdout, flushed at once so that a script reading a pipe has each as it comes; false
// when they could not be written (said on stderr once).
bool Print(const QString &text);
void PrintJson(const QJsonDocument &document);
// "cannot write FILE: " and this.
QString OutputErrorText(const OutputError &error);

// "NAME VALUE" a line, or a JSON object as `write --from` takes it.
void PrintValues(const QList<const ModuleRegister *> &registers,
                 const QMap<quint16, quint16> &values, bool json);

// One figure of a calibration, as a line prints it and as JSON holds it.
struct Figure {
    QString name;
    QString text;
    QJsonValue json;
};
Figure Number(const QString &name, double value, int decimals);
Figure Flag(const QString &name, bool value);
void PrintFigures(const QList<Figure> &figures, bool json);
