#pragma once
// The plant's samples to an MQTT broker, none lost while it is away (serve/mqttmessages.h for
// the topics and payloads):
// - Every sample goes into the spool first and leaves it when the broker has acknowledged it on
//   `state`; the spool goes out in its order, a window at a time, so that samples taken while the
//   broker was away follow in order, with their own time and seq and "replayed":true.
// - `live` gets the newest sample of each station, `availability` each station's state, `status`
//   the poller's; on every connect all three again, and the discovery configs.
// - With writes on, a `set` goes to its line's poller and the outcome to `result`.
// It lives in the main thread; the pollers' events reach it through its queue.

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>

#include "serve/metrics.h"
#include "serve/mqttclient.h"
#include "serve/mqttmessages.h"
#include "serve/serveconfig.h"
#include "serve/spool.h"
#include "serve/stationevents.h"

class LinePoller;

class MqttBridge
{
public:
    // config.mqtt is set; spool is open.
    MqttBridge(const ServeConfig &config, Spool &spool);
    ~MqttBridge();

    // For the pollers: each event is queued to this thread.
    StationEvents Events();
    // pollers[i] polls the configuration's line i; they are there until Close.
    void Start(const QList<LinePoller *> &pollers);
    // Takes the events still queued, stores what is left, says offline and disconnects.
    void Close();

    MqttStats Stats() const;

private:
    struct Station {
        QString line;
        int address = 0;
        QString name;
        std::optional<quint16> id;  // of the module that answers there, once it has
        bool up = false;
        std::optional<SpooledSample> newest;  // its latest sample
        bool liveSent = false;                // on live already
    };

    Station &At(int line, int station) { return lines_[line][station]; }
    void Sampled(const StationSample &sample);
    void Contacted(int line, int station, quint16 id);
    void Down(int line, int station);

    void Connected();
    void Disconnected();
    void Acknowledged(int mid);
    void Message(const QString &topic, const QByteArray &payload, bool retained);
    void Written(const QString &resultTopic, const WriteOutcome &outcome);

    // Keeps what came, and publishes what the window allows and the newest samples on live.
    void Flush();
    // Stores what came and removes what was acknowledged, in one commit.
    void Keep();
    void Publish();
    void PublishStates();  // the spool's next, as far as the window allows
    void PublishLive(Station &station);
    void PublishAvailability(const Station &station);
    void Announce(Station &station);
    void Retain(const QList<RetainedMessage> &messages);
    void SayDropped(const QString &why);
    void SpoolFailed(const QString &why);

    const MqttConfig mqtt_;
    const MqttTopics topics_;
    Spool &spool_;
    QList<QList<Station>> lines_;  // as the configuration's lines and stations
    QList<LinePoller *> pollers_;
    QObject context_;  // this thread's: the events' queue, and the timers'
    std::unique_ptr<MqttClient> client_;
    QTimer flush_;
    QList<SpooledSample> toStore_;
    QList<QPair<int, int>> storeAt_;  // each one's line and station
    QList<qint64> toRemove_;
    QHash<int, qint64> inFlight_;  // message id -> its sample's row
    qint64 next_ = 0;              // the row published next
    qint64 firstLiveRow_ = 0;      // rows before it were taken with no connection: replayed
    quint64 unstoredDropped_ = 0;  // the oldest, while the spool could not store
    quint64 droppedSaid_ = 0;
    QElapsedTimer droppedSaidAt_;
    QString spoolFailure_;
};
