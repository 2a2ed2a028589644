/*
 * Builds the MQTT topics and JSON payloads the poller publishes and checks the JSON it is sent.
 * The discovery configs point Home Assistant at a station's live topic and read it through
 * templates, so their keys must stay those SampleJson writes. Clearing runs through the same code
 * as announcing, so both hit the same topics. A set's payload goes the other way: ParseSetPayload
 * turns it into assignments, and ResultJson reports what became of them. Nothing here keeps state
 * or touches the connection.
 */
#include "serve/mqttmessages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "device/names.h"
#include "device/registermap.h"
#include "device/responses.h"

namespace {

struct Channel {
    const char *key;   // in the sample's JSON
    const char *name;  // of its entities
};
// Each key must also be one that SampleJson passes to AddTemperature: DiscoveryConfigs puts it
// into the template that picks the value, and a key missing there leaves the entity without a
// reading.
constexpr Channel kChannels[] = {{"ch1", "CH1"}, {"ch2", "CH2"}, {"module_temp", "Module"}};

// A unique_id's part: only A-Z, a-z, 0-9 and '-' stand as they are, every other byte is _XX, so
// that the '_' between parts tells them apart ("a.b" and "a_b" are two lines).
QString IdPart(const QString &text)
{
    QString part;
    for (const char c : text.toUtf8()) {
        // Bytes of a multi-byte UTF-8 character fall outside these ranges whether char is signed
        // or not, so they are escaped one by one.
        const bool plain =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        // Through quint8 a byte above 0x7F stays two hex digits instead of a negative number; the
        // fixed width keeps escapes readable back. '_' itself is 0x5F, so "a_b" becomes "a_5Fb"
        // and "a.b" becomes "a_2Eb". Plain letters keep their case, as toUpper works on the escape
        // alone.
        part += plain ? QString(QLatin1Char(c))
                      : QStringLiteral("_%1").arg(quint8(c), 2, 16, QLatin1Char('0')).toUpper();
    }
    return part;
}

QString ModuleId(const MqttTopics &topics, const DiscoveredModule &module)
{
    // Station and ID are plain digits and need no escaping. With the ID in it, another module put
    // at the same address gets entities of its own instead of continuing the old one's.
    return QStringLiteral("kt84v_%1_%2_%3_%4")
        .arg(IdPart(topics.poller), IdPart(module.line))
        .arg(module.station)
        .arg(module.id);
}

// Appends with a leading comma, so the object must already hold a field. A reading of 235 tenths
// goes to DegreesText as 23.5; a fault writes null and adds the "_fault" key, which is left out
// otherwise.
void AddTemperature(QString &json, const char *key, qint16 tenths)
{
    json += QStringLiteral(",\"%1\":").arg(QLatin1String(key));
    if (IsSensorFault(tenths)) {
        json += QStringLiteral("null,\"%1_fault\":true").arg(QLatin1String(key));
    } else {
        json += DegreesText(tenths / 10.0);
    }
}

// The object ID holds only letters, digits, '-' and '_', which is what Home Assistant accepts in a
// discovery topic.
QString ConfigTopic(bool fault, const QString &objectId)
{
    return QStringLiteral("homeassistant/%1/%2/config")
        .arg(fault ? QLatin1String("binary_sensor") : QLatin1String("sensor"), objectId);
}

}  // namespace

QString MqttTopics::Status() const
{
    return QStringLiteral("%1/%2/status").arg(root, poller);
}

QString MqttTopics::Station(const QString &line, int station, const char *leaf) const
{
    return QStringLiteral("%1/%2/%3/%4/%5")
        .arg(root, poller, line)
        .arg(station)
        .arg(QLatin1String(leaf));
}

QByteArray SampleJson(const SpooledSample &sample, bool replayed)
{
    // Put together as text, the keys stay in this order, where a QJsonObject would sort them. UTC
    // makes the time end in 'Z': 0 ms gives 1970-01-01T00:00:00.000Z.
    QString json =
        QStringLiteral("{\"time\":\"%1\",\"seq\":%2,\"id\":%3")
            .arg(QDateTime::fromMSecsSinceEpoch(sample.timeMs, Qt::UTC).toString(Qt::ISODateWithMs))
            .arg(sample.seq)
            .arg(sample.id);
    AddTemperature(json, "ch1", sample.ch1);
    AddTemperature(json, "ch2", sample.ch2);
    AddTemperature(json, "module_temp", sample.moduleTemp);
    if (replayed) json += QStringLiteral(",\"replayed\":true");
    return (json + QLatin1Char('}')).toUtf8();
}

QList<RetainedMessage> DiscoveryConfigs(const MqttTopics &topics, const DiscoveredModule &module)
{
    const QString moduleId = ModuleId(topics, module);
    // The same identifiers in each config make Home Assistant show all the entities as one device.
    const QJsonObject device{
        {"identifiers", QJsonArray{moduleId}},
        {"name", module.name.isEmpty()
                     ? QStringLiteral("KT84-V %1/%2").arg(module.line).arg(module.station)
                     : module.name},
        {"model", "KT84-V"},
        {"manufacturer", "Corvena"},
        {"serial_number", QString::number(module.id)},
    };
    const QJsonObject origin{{"name", QCoreApplication::applicationName()},
                             {"sw_version", QStringLiteral(KT84V_VERSION)}};
    // With availability_mode "all" below, an entity is available only while both the poller and
    // its station are reported online.
    const QJsonArray availability{
        QJsonObject{{"topic", topics.Status()}},
        QJsonObject{{"topic", topics.Station(module.line, module.station, "availability")}}};
    QList<RetainedMessage> configs;
    for (const bool fault : {false, true}) {
        for (const Channel &channel : kChannels) {
            const QString key = QLatin1String(channel.key);
            // The suffix keeps a channel's two entities apart: one ends in "_ch1", the other in
            // "_ch1_fault".
            const QString objectId =
                moduleId + QLatin1Char('_') + key + (fault ? QStringLiteral("_fault") : QString());
            QJsonObject config{
                {"unique_id", objectId},
                {"object_id", objectId},
                {"state_topic", topics.Station(module.line, module.station, "live")},
                {"availability", availability},
                {"availability_mode", "all"},
                {"device", device},
                {"origin", origin},
            };
            if (fault) {
                config["name"] = QStringLiteral("%1 sensor fault").arg(QLatin1String(channel.name));
                config["device_class"] = "problem";
                config["payload_on"] = "ON";
                config["payload_off"] = "OFF";
                // Tests that the key exists, not its value, since a healthy sample has no "_fault"
                // key at all.
                config["value_template"] =
                    QStringLiteral("{{ 'ON' if value_json.%1_fault is defined else 'OFF' }}")
                        .arg(key);
            } else {
                config["name"] = QStringLiteral("%1 temperature").arg(QLatin1String(channel.name));
                config["device_class"] = "temperature";
                config["state_class"] = "measurement";
                config["unit_of_measurement"] = QStringLiteral("°C");
                config["suggested_display_precision"] = 1;
                config["value_template"] = QStringLiteral("{{ value_json.%1 }}").arg(key);
            }
            configs.append({ConfigTopic(fault, objectId),
                            QJsonDocument(config).toJson(QJsonDocument::Compact)});
        }
    }
    return configs;
}

QList<RetainedMessage> DiscoveryClears(const MqttTopics &topics, const DiscoveredModule &module)
{
    QList<RetainedMessage> clears = DiscoveryConfigs(topics, module);
    // The topics depend on poller, line, station and ID, so the module must be given with those it
    // was announced with; its name does not matter.
    for (RetainedMessage &message : clears) message.payload.clear();
    return clears;
}

bool ParseSetPayload(const QByteArray &payload, QList<Assignment> &todo, QString &error)
{
    // Every name of the module and its value fit in far less.
    if (payload.size() > MaxSetPayloadBytes) {
        error = QStringLiteral("longer than %1 bytes").arg(MaxSetPayloadBytes);
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &parse);
    if (parse.error != QJsonParseError::NoError) {
        error =
            QStringLiteral("not JSON: %1 at byte %2").arg(parse.errorString()).arg(parse.offset);
        return false;
    }
    if (!document.isObject() || document.object().isEmpty()) {
        error = QStringLiteral(
            "a JSON object of names and values is wanted, such as "
            "{\"offset1\":-0.5}");
        return false;
    }
    const QJsonObject object = document.object();
    QList<Assignment> asked;
    // QJsonObject iterates in the order of its keys, not in that of the payload's text.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue value = it.value();
        // Refuses true, false, null, arrays and nested objects before they could be turned into
        // text.
        if (!value.isDouble() && !value.isString()) {
            error = QStringLiteral("%1: a number or a text is wanted").arg(it.key());
            return false;
        }
        // An unknown name gives no register here and goes on to Assign with the others.
        const ModuleRegister *reg = FindNamedRegister(it.key());
        if (reg && reg->lineSetting) {
            error =
                QStringLiteral("%1: line settings are not written from the broker").arg(it.key());
            return false;
        }
        // Fifteen significant digits give back the decimal that was sent: 0.1 becomes "0.1",
        // without the binary remainder that 17 digits would show.
        const QString text =
            value.isDouble() ? QString::number(value.toDouble(), 'g', 15) : value.toString();
        if (!Assign(asked, it.key(), text, error)) return false;
    }
    todo = asked;
    return true;
}

QByteArray ResultJson(const WriteOutcome &outcome)
{
    // An error takes the whole answer: registers written before it are not listed.
    if (!outcome.error.isEmpty()) return ResultJson(outcome.error);
    QJsonObject written;
    for (auto it = outcome.written.begin(); it != outcome.written.end(); ++it) {
        const ModuleRegister &r = RegisterAt(it.key());
        written[QLatin1String(r.name)] = ValueJson(r, it.value());
    }
    return QJsonDocument(QJsonObject{{"ok", true}, {"written", written}})
        .toJson(QJsonDocument::Compact);
}

QByteArray ResultJson(const QString &error)
{
    return QJsonDocument(QJsonObject{{"ok", false}, {"error", error}})
        .toJson(QJsonDocument::Compact);
}
