/*
 * Carries station events from the pollers to the broker by way of the spool. Events queues each
 * callback to context_; Sampled collects in toStore_, Keep commits that to the spool, and
 * PublishStates sends the rows from next_ on. inFlight_ ties each message ID to its row until
 * Acknowledged hands the row to toRemove_ for a later commit. Connected and Disconnected reset
 * next_ and inFlight_, so sending starts over from the first row left. In the other direction
 * Message passes a set request to its line's poller and Written publishes the outcome.
 */
#include "serve/mqttbridge.h"

#include <QCoreApplication>

#include "serve/linepoller.h"
#include "serve/servelog.h"

namespace {

constexpr int kWindow = 100;                // state messages awaiting their PUBACK at a time
constexpr int kCloseWaitMs = 2000;          // for the broker to take the last status
constexpr qsizetype kMaxUnstored = 100000;  // samples kept in memory while the spool fails
constexpr int kRetryMs = 1000;              // a failed commit, again
constexpr int kRemoveWithinMs = 1000;       // the acknowledged, from the spool

}  // namespace

// lines_ takes the order of the configuration's lines and stations, since events, storeAt_ and
// pollers_ refer to them by index. The client is made here but connects only in Start.
MqttBridge::MqttBridge(const ServeConfig &config, Spool &spool)
    : mqtt_(*config.mqtt), topics_{config.mqtt->topic, config.name}, spool_(spool)
{
    for (const LineConfig &line : config.lines) {
        QList<Station> stations;
        for (const StationConfig &s : line.stations) {
            Station station;
            station.line = line.name;
            station.address = s.address;
            station.name = s.name;
            stations.append(station);
        }
        lines_.append(stations);
    }
    flush_.setSingleShot(true);
    QObject::connect(&flush_, &QTimer::timeout, &context_, [this] { Flush(); });
    // The status topic with "offline" is the client's will: the broker publishes it should the
    // connection break without a proper disconnect.
    MqttOptions options{mqtt_.host,
                        mqtt_.port,
                        mqtt_.tls,
                        mqtt_.ca,
                        mqtt_.user,
                        mqtt_.password,
                        QStringLiteral("kt84v-serve-%1").arg(config.name),
                        topics_.Status(),
                        "offline"};
    MqttHandlers handlers{[this] { Connected(); }, [this] { Disconnected(); },
                          [this](int mid) { Acknowledged(mid); },
                          [this](const QString &topic, const QByteArray &payload, bool retained) {
                              Message(topic, payload, retained);
                          }};
    client_ = std::make_unique<MqttClient>(options, handlers);
}

MqttBridge::~MqttBridge() = default;

StationEvents MqttBridge::Events()
{
    QObject *context = &context_;
    // The arguments are captured by value, as the queued calls run later, in context_'s thread.
    // That lets the handlers change lines_ and toStore_ without a lock.
    return {
        [this, context](const StationSample &sample) {
            QMetaObject::invokeMethod(
                context, [this, sample] { Sampled(sample); }, Qt::QueuedConnection);
        },
        [this, context](int line, int station, quint16 id) {
            QMetaObject::invokeMethod(
                context, [=] { Contacted(line, station, id); }, Qt::QueuedConnection);
        },
        [this, context](int line, int station) {
            QMetaObject::invokeMethod(
                context, [=] { Down(line, station); }, Qt::QueuedConnection);
        },
    };
}

void MqttBridge::Start(const QList<LinePoller *> &pollers)
{
    // Set before the client starts, as Message looks a request's poller up here once the
    // connection is there.
    pollers_ = pollers;
    if (spool_.Count() > 0)
        ServeLog(QStringLiteral("mqtt: %1 sample(s) in the spool %2 go out once the broker has "
                                "them")
                     .arg(spool_.Count())
                     .arg(mqtt_.spool));
    client_->Start();
}

void MqttBridge::Close()
{
    // The pollers have said their stations' going down at their stop.
    QCoreApplication::sendPostedEvents(&context_);
    // Stores and sends what those events brought while the connection still stands. client_->Close
    // then runs the event loop for a while, and the acknowledgements that arrive meanwhile fill
    // toRemove_ for the second Flush.
    Flush();
    client_->Close(kCloseWaitMs);
    Flush();  // what the last acknowledgements freed
    if (spool_.Count() > 0)
        ServeLog(QStringLiteral("mqtt: %1 sample(s) kept in the spool for the next start")
                     .arg(spool_.Count()));
}

MqttStats MqttBridge::Stats() const
{
    // Acknowledged rows still in the spool do not count, samples not yet stored do: 50 rows with 8
    // of them in toRemove_ and 3 samples in toStore_ give 45.
    return {client_->Connected(),
            std::max<qint64>(0, spool_.Count() - toRemove_.size()) + toStore_.size(),
            spool_.Dropped() + unstoredDropped_};
}

void MqttBridge::Sampled(const StationSample &sample)
{
    const Station &s = At(sample.line, sample.station);
    toStore_.append({0, s.line, s.address, 0, sample.id, sample.timeMs, sample.ch1, sample.ch2,
                     sample.moduleTemp});
    storeAt_.append({sample.line, sample.station});
    // Restarting the timer also cuts short a longer wait for a retry or a removal, so a new sample
    // is tried at once even after a failed commit.
    flush_.start(0);  // what came in one turn of the loop goes in one commit
}

void MqttBridge::Contacted(int line, int station, quint16 id)
{
    Station &s = At(line, station);
    // Set before Announce, which with discovery on does nothing without an ID.
    s.id = id;
    s.up = true;
    PublishAvailability(s);
    Announce(s);
}

void MqttBridge::Down(int line, int station)
{
    Station &s = At(line, station);
    s.up = false;
    PublishAvailability(s);
}

void MqttBridge::Flush()
{
    // Storing comes first, because PublishStates reads its samples back from the spool and
    // PublishLive sends only what Keep has put in newest.
    Keep();
    Publish();
}

void MqttBridge::Keep()
{
    if (toStore_.isEmpty() && toRemove_.isEmpty()) return;
    QString why;
    // Kept to try again at the next flush when the disk does not take them now, as many as a
    // spool's limit would hold.
    if (!spool_.Commit(toRemove_, toStore_, why)) {
        // With 100003 samples waiting, over is 3 and the first three go. Both lists lose the same
        // entries, as storeAt_.at(i) must go on naming the station of toStore_.at(i). toRemove_
        // stays whole for the next try.
        const qsizetype over = toStore_.size() - kMaxUnstored;
        if (over > 0) {
            toStore_.remove(0, over);
            storeAt_.remove(0, over);
            unstoredDropped_ += quint64(over);
            SayDropped(QStringLiteral("the spool cannot store them"));
        }
        return SpoolFailed(why);
    }
    // Cleared only after a commit that succeeded. An emptied spoolFailure_ lets the same failure
    // be logged again should it come back.
    toRemove_.clear();
    spoolFailure_.clear();
    // The samples are in order of arrival, so where a station has several in one commit the last
    // one stays as newest and the earlier ones never go to live.
    for (int i = 0; i < toStore_.size(); ++i) {
        Station &s = At(storeAt_.at(i).first, storeAt_.at(i).second);
        s.newest = toStore_.at(i);
        s.liveSent = false;
    }
    toStore_.clear();
    storeAt_.clear();
    // A commit can succeed and still have dropped old rows at the limit; without new drops this
    // says nothing.
    SayDropped(QStringLiteral("the spool is at its limit of %1 bytes").arg(mqtt_.spoolLimitBytes));
}

void MqttBridge::SpoolFailed(const QString &why)
{
    const QString failure = QStringLiteral("mqtt: the spool %1 fails: %2").arg(mqtt_.spool, why);
    // With a retry every second, the same failure is logged once and not at each try.
    if (failure != spoolFailure_) ServeLog(failure);
    spoolFailure_ = failure;
    flush_.start(kRetryMs);
}

void MqttBridge::SayDropped(const QString &why)
{
    const quint64 dropped = spool_.Dropped() + unstoredDropped_;
    // The first drop at once, then at most a line a minute.
    if (dropped == droppedSaid_ || (droppedSaidAt_.isValid() && !droppedSaidAt_.hasExpired(60000)))
        return;
    droppedSaidAt_.start();
    ServeLog(QStringLiteral("mqtt: %1: %2 oldest sample(s) dropped unpublished (%3 in all)")
                 .arg(why)
                 .arg(dropped - droppedSaid_)
                 .arg(dropped));
    // Moved on only when a line was written, so drops passed over in silence are counted in the
    // next one: 5 said before and 12 now gives 7 dropped, 12 in all.
    droppedSaid_ = dropped;
}

void MqttBridge::Publish()
{
    PublishStates();
    for (auto &line : lines_) {
        for (Station &s : line) PublishLive(s);
    }
}

void MqttBridge::PublishStates()
{
    if (!client_->Connected()) return;
    // Only the free part of the window is asked for: with 70 messages in flight, 30 rows at most.
    while (inFlight_.size() < kWindow && next_ <= spool_.LastRow()) {
        const QList<SpooledSample> batch = spool_.From(next_, kWindow - int(inFlight_.size()));
        if (batch.isEmpty()) {
            // No row is left from next_ on although LastRow is not below it. Going past LastRow
            // ends the search until a new row is stored.
            next_ = spool_.LastRow() + 1;
            break;
        }
        for (const SpooledSample &sample : batch) {
            // Rows below firstLiveRow_ are marked as replayed. The state messages are not
            // retained, unlike those on live and availability.
            const int mid = client_->Publish(topics_.Station(sample.line, sample.station, "state"),
                                             SampleJson(sample, sample.row < firstLiveRow_), false);
            // By now a failed Publish has called Disconnected, which emptied inFlight_ and set
            // next_ to 0. Going on would overwrite that and skip rows.
            if (mid < 0) return;  // the connection went: it starts again from the spool's first
            inFlight_.insert(mid, sample.row);
            next_ = sample.row + 1;
        }
    }
}

void MqttBridge::PublishLive(Station &station)
{
    // liveSent turns true only when the client took the message, so a sample that could not go out
    // is tried again at the next Publish, unless a newer one has replaced it.
    if (!station.newest || station.liveSent || !client_->Connected()) return;
    if (client_->Publish(topics_.Station(station.line, station.address, "live"),
                         SampleJson(*station.newest, false), true) >= 0)
        station.liveSent = true;
}

void MqttBridge::PublishAvailability(const Station &station)
{
    // Nothing needs keeping for later: station.up holds the state, and Connected publishes it for
    // every station.
    if (!client_->Connected()) return;
    client_->Publish(topics_.Station(station.line, station.address, "availability"),
                     station.up ? "online" : "offline", true);
}

void MqttBridge::Retain(const QList<RetainedMessage> &messages)
{
    for (const RetainedMessage &m : messages) client_->Publish(m.topic, m.payload, true);
}

// The module's entities, once its ID is known; those of another module announced on the station
// before, in this run or an earlier one, are cleared first. With discovery off, any announced
// before are cleared.
void MqttBridge::Announce(Station &station)
{
    if (!client_->Connected() || (mqtt_.discovery && !station.id)) return;
    // The announced ID is kept in the spool, so a module exchanged between two runs is noticed
    // too.
    const std::optional<quint16> announced = spool_.AnnouncedId(station.line, station.address);
    const std::optional<quint16> wanted = mqtt_.discovery ? station.id : std::nullopt;
    // With 7 announced and 9 wanted, the entities of 7 are cleared, those of 9 published and 9
    // stored. With discovery off wanted is empty, which differs from any announced ID and leads to
    // clearing alone.
    if (announced && announced != wanted)
        Retain(DiscoveryClears(topics_, {station.line, station.address, *announced, station.name}));
    if (wanted)
        Retain(DiscoveryConfigs(topics_, {station.line, station.address, *wanted, station.name}));
    QString why;
    // An unchanged ID is not written again, though its configs have just been published anew.
    if (announced != wanted && !spool_.SetAnnouncedId(station.line, station.address, wanted, why))
        SpoolFailed(why);
}

void MqttBridge::Connected()
{
    // The message IDs belonged to the previous connection; one of them used again now would
    // acknowledge the wrong row.
    inFlight_.clear();
    next_ = 0;
    // Run before firstLiveRow_ is set, so that samples still in memory get rows below it and go
    // out as replayed, and before Publish, so that rows already acknowledged are not sent a second
    // time. With 40 as the last row, live rows start at 41.
    Keep();
    firstLiveRow_ = spool_.LastRow() + 1;
    client_->Publish(topics_.Status(), "online", true);
    for (auto &line : lines_) {
        for (Station &s : line) {
            PublishAvailability(s);
            Announce(s);
            s.liveSent = false;
        }
    }
    // Needed at every connect, as the client opens clean sessions and the broker forgets the
    // subscriptions of the last one.
    if (mqtt_.writes)
        client_->Subscribe(QStringLiteral("%1/%2/+/+/set").arg(topics_.root, topics_.poller));
    Publish();
}

void MqttBridge::Disconnected()
{
    // What was not acknowledged goes again, from the spool's first, at the next connect.
    inFlight_.clear();
    next_ = 0;
}

void MqttBridge::Acknowledged(int mid)
{
    // Acknowledgements come for every message published, also for live, availability and
    // discovery; only those of samples on state are found here.
    const auto it = inFlight_.constFind(mid);
    if (it == inFlight_.constEnd()) return;
    toRemove_.append(it.value());
    inFlight_.erase(it);
    // Its removal goes with the next samples' commit, or alone a little later: a sync of the disk
    // each, not two. Should the poller end before, it is only sent again.
    if (!flush_.isActive()) flush_.start(kRemoveWithinMs);
    PublishStates();  // the window has room again
}

void MqttBridge::Message(const QString &topic, const QByteArray &payload, bool retained)
{
    // ROOT/NAME/LINE/STATION/set, ROOT itself perhaps of several levels.
    const QStringList levels =
        topic.mid(topics_.root.size() + topics_.poller.size() + 2).split(QLatin1Char('/'));
    // With root plant and poller north, 12 characters are cut from plant/north/L1/3/set, which
    // leaves the three levels L1, 3 and set.
    if (levels.size() != 3 || levels.at(2) != QLatin1String("set")) return;
    const QString resultTopic = QStringLiteral("%1/%2/%3/%4/result")
                                    .arg(topics_.root, topics_.poller, levels.at(0), levels.at(1));
    if (retained) {
        ServeLog(QStringLiteral("mqtt: %1 is retained: ignored, or it would write again at every "
                                "connect")
                     .arg(topic));
        return;
    }
    for (int line = 0; line < lines_.size(); ++line) {
        for (int station = 0; station < lines_[line].size(); ++station) {
            const Station &s = lines_[line][station];
            // The address is compared as text, so 3 matches station 3 and 03 does not.
            if (s.line != levels.at(0) || QString::number(s.address) != levels.at(1)) continue;
            QList<Assignment> todo;
            QString error;
            if (!ParseSetPayload(payload, todo, error)) {
                client_->Publish(resultTopic, ResultJson(error), false);
                return;
            }
            QObject *context = &context_;
            // The outcome is queued to context_, so that Written publishes from the client's own
            // thread whichever thread reports it.
            pollers_.at(line)->Write(
                station, todo, [this, context, resultTopic](const WriteOutcome &outcome) {
                    QMetaObject::invokeMethod(
                        context, [this, resultTopic, outcome] { Written(resultTopic, outcome); },
                        Qt::QueuedConnection);
                });
            return;
        }
    }
    // Reached only when no configured station matched; the sender still gets an answer.
    client_->Publish(
        resultTopic,
        ResultJson(
            QStringLiteral("no station %1 on a line %2 here").arg(levels.at(1), levels.at(0))),
        false);
}

void MqttBridge::Written(const QString &resultTopic, const WriteOutcome &outcome)
{
    client_->Publish(resultTopic, ResultJson(outcome), false);
}
