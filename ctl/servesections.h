#pragma once
// What a scan found, as kt84v-serve's configuration: a [line] section for each device where
// modules answered, ready for its file.

#include <QList>
#include <QString>

struct LineSettings;

struct FoundModule {
    QString port;
    QString device;
    int rate;
    int address;
    QString id;  // empty when the module answered with an exception
};

// The sections on stdout, in the order scanned, each named after its device. A line is polled at
// one rate: the one most of its modules answered at; the others are named in a comment and on
// stderr. False when a device could not be given a section (said on stderr).
bool PrintServeSections(const QList<FoundModule> &found, const LineSettings &settings);
