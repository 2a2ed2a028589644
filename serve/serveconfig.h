#pragma once
// What kt84v-serve polls and where it serves, read from its configuration file (serve/inifile.h):
// a [serve] section for the poller, and a [line NAME] section for each port.
// - Every key is known: an unknown key or section, a repeated one and a value that does not hold
//   are refused, each with "FILE:LINE: key: why".
// - The same port on two lines would put two request queues on one line: refused.

#include <QList>
#include <QString>
#include <optional>

#include "device/profile.h"
#include "serve/inifile.h"

struct StationConfig {
    int address = 0;
    QString name;  // name.N: the label "module"; empty when not given
};

struct LineConfig {
    QString name;  // from its header: the label "line"
    QString port;  // COMn, a device path, tcp://HOST:PORT or rfc2217://HOST:PORT
    LineSettings line;
    QList<StationConfig> stations;
    int timeoutMs = 0;  // 0: the line's own default for each request
};

// [mqtt]: the broker that the samples are published to, and the spool that keeps them until it
// has them.
struct MqttConfig {
    QString broker;  // as written: mqtt://HOST[:PORT] or mqtts://HOST[:PORT]
    QString host;
    quint16 port = 1883;
    bool tls = false;
    QString topic = QStringLiteral("kt84v");  // the root of every topic
    QString user;
    QString password;  // read from password-file; never said anywhere
    QString ca;        // mqtts: the CA certificates; empty: the system's
    QString spool;
    qint64 spoolLimitBytes = 100 * 1000 * 1000;
    bool discovery = true;
    bool writes = false;
};

// The smallest spool-limit: a spool of a few pages holds a handful of samples at most.
constexpr qint64 MinSpoolLimitBytes = 64 * 1000;

struct ServeConfig {
    QString name;           // the poller's; the machine's host name unless given
    int intervalMs = 5000;  // between two samples of one module; 0 samples back to back
    QString metricsHost = QStringLiteral("127.0.0.1");
    quint16 metricsPort = 9884;
    QList<LineConfig> lines;
    std::optional<MqttConfig> mqtt;  // none: no MQTT
};

// Longest interval between two samples that the file may ask for: a day.
constexpr int MaxIntervalMs = 24 * 60 * 60 * 1000;

bool ReadServeConfig(const QString &path, ServeConfig &config, QString &error);
// The same for the sections of a file already read; path only names it in error.
bool ParseServeConfig(const QString &path, const QList<IniSection> &sections, ServeConfig &config,
                      QString &error);

// The device a line's port opens: a COM number is the system's own device of that number (a
// service has no technician's port table), anything else is opened as it is written.
QString LineDevice(const LineConfig &line);

// What the configuration polls and serves, in lines for a person: --check prints it.
QString PlanText(const ServeConfig &config);
