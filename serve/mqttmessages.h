#pragma once
// What kt84v-serve publishes and takes over MQTT, as topics and payloads:
// - ROOT/NAME/LINE/STATION/state, …/live: a sample as one compact JSON object; a sensor at fault
//   is null with its "_fault" key true, never a number.
// - Home Assistant's discovery configs, one per temperature and one per sensor fault, their
//   unique_id from the poller, the line, the station, the module's ID and the channel.
// - …/set: a JSON object of kt84v-ctl's names, checked against the register table; …/result.

#include <QByteArray>
#include <QList>
#include <QString>

#include "device/profile.h"
#include "serve/linepoller.h"
#include "serve/spool.h"

// ROOT/NAME: the topics of one poller.
struct MqttTopics {
    QString root;
    QString poller;
    QString Status() const;
    // ROOT/NAME/LINE/STATION/leaf
    QString Station(const QString &line, int station, const char *leaf) const;
};

// {"time":…,"seq":…,"id":…,"ch1":…,"ch2":…,"module_temp":…}, and "replayed":true when it goes late.
QByteArray SampleJson(const SpooledSample &sample, bool replayed);

struct DiscoveredModule {
    QString line;
    int station = 0;
    quint16 id = 0;
    QString name;  // name.N, or empty
};

struct RetainedMessage {
    QString topic;
    QByteArray payload;  // empty: clears the retained one
};

// The six configs of a module: CH1, CH2 and the module's temperature, and their faults.
QList<RetainedMessage> DiscoveryConfigs(const MqttTopics &topics, const DiscoveredModule &module);
// The same topics with empty payloads: the module's entities go from Home Assistant.
QList<RetainedMessage> DiscoveryClears(const MqttTopics &topics, const DiscoveredModule &module);

constexpr int MaxSetPayloadBytes = 4096;
// The writes a set's payload asks for, in the order to write them; false with error (English)
// for anything the module cannot take or the broker may not ask, and then nothing is written.
bool ParseSetPayload(const QByteArray &payload, QList<Assignment> &todo, QString &error);
// {"ok":true,"written":{…}} or {"ok":false,"error":"…"}.
QByteArray ResultJson(const WriteOutcome &outcome);
QByteArray ResultJson(const QString &error);
