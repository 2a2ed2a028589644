#pragma once
// kt84v-serve's configuration from a test's text, named serve.ini in its complaints.

#include <QByteArray>
#include <QString>

#include "serve/inifile.h"
#include "serve/serveconfig.h"

inline bool Parse(const QByteArray &text, ServeConfig &config, QString &error)
{
    QList<IniSection> sections;
    return ParseIni("serve.ini", text, sections, error) &&
           ParseServeConfig("serve.ini", sections, config, error);
}

// The smallest line a configuration needs.
inline const QByteArray kLine = "[line a]\nport=/dev/ttyUSB0\nstations=1\n";
