#pragma once
// The readings in Prometheus's text exposition format 0.0.4: each family with its # HELP and
// # TYPE, and a sensor whose register holds the fault marker is no temperature but a fault.
// - A station that is down shows only kt84v_up 0 and the time of its latest sample.
// - The poller's name is only in kt84v_serve_info: Prometheus adds its target's labels itself.

#include <QByteArray>
#include <QList>
#include <QString>

#include "serve/readings.h"

// The content type that goes with the text.
inline constexpr char MetricsContentType[] = "text/plain; version=0.0.4; charset=utf-8";

QByteArray MetricsText(const QString &pollerName, const QList<LineReading> &lines);

// The broker's connection and the spool, with MQTT.
struct MqttStats {
    bool connected = false;
    qint64 spooled = 0;   // samples not yet acknowledged
    quint64 dropped = 0;  // the oldest, past the spool's limit, in this run
};
QByteArray MqttMetricsText(const MqttStats &stats);
