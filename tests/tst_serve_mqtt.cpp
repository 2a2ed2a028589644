// kt84v-serve publishing to a broker of the test's own (mosquitto), read by mosquitto_sub:
// its topics and payloads, its will, what it keeps while the broker or itself is away, Home
// Assistant discovery, writes from the broker, credentials and the spool's limit.

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <memory>

#include "tests/support/broker.h"
#include "tests/support/plant.h"
#include "tests/support/testenv.h"

namespace {

// A payload that is no JSON object comes back as an empty one. Looking up a key in it then gives 0
// or an empty string, so a broken payload fails at the comparison and not here.
QJsonObject Json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

// A set, so that comparing the fields of a payload does not depend on their order.
QSet<QString> Keys(const QJsonObject &object)
{
    const QStringList keys = object.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

// kt84v-serve's configuration: [serve] with name, its lines, and [mqtt] on broker with more.
QByteArray Config(const QString &name, const QString &lines, const TestBroker &broker,
                  const QString &mqtt)
{
    // Port 0 lets the system pick a free port for the metrics, so a fixed one cannot be taken
    // already. The [mqtt] section comes last and its own lines end it, which lets a test add keys
    // there. spoolLimit replaces the text "interval=0.5", so it has to stay as written here.
    return QString("[serve]\nname=%1\ninterval=0.5\nmetrics=127.0.0.1:0\n%2[mqtt]\nbroker=%3\n%4")
        .arg(name, lines, broker.Url(), mqtt)
        .toUtf8();
}

// The broker, then the subscriber on it; false with why.
bool Started(TestBroker &broker, MqttSubscriber &subscriber, QString &why)
{
    // The subscriber needs the broker running, and the && skips it when the broker failed. Tests
    // call this before they start kt84v-serve, so that its first messages are seen too.
    return broker.Start(why) && subscriber.Start(why);
}

// [line a] on the device at link, with its stations.
QString LineA(const QString &link, const QString &stations)
{
    // The section is left open at its end: a key appended to the result, such as baud=115200,
    // still belongs to this line.
    return QString("[line a]\nport=%1\nstations=%2\n").arg(link, stations);
}

// The spool NAME.db in the test's folder, as [mqtt] names it.
QString Spool(const QString &name)
{
    // The tests share one folder, so the name keeps a test from finding the samples and sequence
    // numbers of another.
    return QString("spool=%1/%2.db\n").arg(TestRoot(), name);
}

// A simulator with arguments at the link ROOT/LINK, then kt84v-serve polling it as line a
// (stations) with [mqtt] on broker: a spool named as the link, and mqtt; false with why.
bool StartLineA(TestProcess &sim, const QStringList &arguments, const QString &link, Serve &serve,
                const QString &stations, const TestBroker &broker, const QString &mqtt,
                QString &why)
{
    const QString device = TestRoot() + "/" + link;
    // The simulator comes first, so that the link exists when kt84v-serve opens the line. StartSim
    // gives no reason for a failure, hence the text set here.
    if (!StartSim(sim, arguments + QStringList{"--link", device})) {
        why = "kt84v-sim did not start";
        return false;
    }
    return serve.Start(Config("hall-2", LineA(device, stations), broker, Spool(link) + mqtt), why);
}

// The topic of a station's TOPIC ("state", "live", ...) under the default root.
QString At(const QString &line, int station, const QString &topic, const QString &name = "hall-2")
{
    // The first arg fills two places in one go, so a percent sign in the name is not taken for a
    // place in turn. Line a, station 1 and "state" give kt84v/hall-2/a/1/state.
    return QString("kt84v/%1/%2/%3/%4").arg(name, line).arg(station).arg(topic);
}

int Count(const QList<MqttMessage> &messages, const QString &topic)
{
    int count = 0;
    // The comparison adds 1 or 0. The topic has to match exactly; wildcards are not understood
    // here.
    for (const MqttMessage &message : messages) count += message.topic == topic;
    return count;
}

// The seqs on a topic in order of first arrival, each once.
QList<int> Seqs(const QList<MqttMessage> &messages)
{
    QList<int> seqs;
    for (const MqttMessage &message : messages) {
        const int seq = Json(message.payload)["seq"].toInt();
        // A message that is acknowledged may still be delivered twice, so repeats are left out.
        // The order of arrival is kept and not sorted, so a sample that overtakes another shows as
        // a break in NotContiguous.
        if (!seqs.contains(seq)) seqs.append(seq);
    }
    return seqs;
}

// What is wrong with seqs as one run from their first to their last: empty when nothing.
QString NotContiguous(const QList<int> &seqs)
{
    // Starting at the second number makes an empty list and a single number count as one run. For
    // 4, 5, 7 the answer is "after 5 came 7: 4,5,7".
    for (int i = 1; i < seqs.size(); ++i) {
        if (seqs.at(i) != seqs.at(i - 1) + 1) {
            QStringList all;
            for (const int seq : seqs) all << QString::number(seq);
            return QString("after %1 came %2: %3")
                .arg(seqs.at(i - 1))
                .arg(seqs.at(i))
                .arg(all.join(','));
        }
    }
    return {};
}

// Waits until every station's state topic has had at least count messages.
bool EachHas(MqttSubscriber &subscriber, const QStringList &topics, int count, int ms = 60000)
{
    // The condition looks at the whole list of messages so far, so those that arrived before the
    // call count as well, and repeats count too.
    return subscriber.WaitFor(
        [&](const QList<MqttMessage> &messages) {
            for (const QString &topic : topics) {
                if (Count(messages, topic) < count) return false;
            }
            return true;
        },
        ms);
}

// The newest payload on topic as JSON.
QJsonObject Newest(MqttSubscriber &subscriber, const QString &topic)
{
    // Newest means last to arrive. Before the first message the result is an empty object, whose
    // seq reads as 0.
    const QList<MqttMessage> on = subscriber.Messages(topic);
    return on.isEmpty() ? QJsonObject() : Json(on.last().payload);
}

// Waits for a live sample taken after the newest one so far, and gives it.
QJsonObject NextLive(MqttSubscriber &subscriber, const QString &live)
{
    // The sample with the next number may have been taken already when this is called, so the wait
    // is for the one after it: with 7 as the newest it ends at 9. If the time runs out, the newest
    // so far is returned and the caller's comparison has to notice.
    const int after = Newest(subscriber, live)["seq"].toInt();
    subscriber.WaitFor([&](const QList<MqttMessage> &) {
        return Newest(subscriber, live)["seq"].toInt() > after + 1;
    });
    return Newest(subscriber, live);
}

}  // namespace

// Apart from configuration, which needs no broker, a test starts its own broker, subscriber,
// simulator and kt84v-serve and reads the results from the subscriber, the metrics and the logs.
// The processes share nothing but the test folder, so links, spools and sessions carry names of
// their own. The subscriber goes first, the simulator next and kt84v-serve last.
class TestServeMqtt : public QObject
{
    Q_OBJECT
private slots:
    void configuration_data();
    void configuration();
    void topicsAndPayloads();
    void brokerAway_data();
    void brokerAway();
    void discovery();
    void switchedOff();
    void writes();
    void credentials();
    void spoolLimit();
};

void TestServeMqtt::configuration_data()
{
    QTest::addColumn<QString>("mqtt");  // the [mqtt] section's lines after broker=
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");  // the one line on stderr starts so; %1 the file
    QTest::newRow("password in the file") << "password=s3cret\n"
                                          << 1 << "kt84v-serve: %1:8: password: ";
    QTest::newRow("topic with a wildcard") << "topic=a/+\n" << 1 << "kt84v-serve: %1:8: topic: ";
    QTest::newRow("spool limit too small") << "spool-limit=10kB\n"
                                           << 1 << "kt84v-serve: %1:8: spool-limit: ";
    QTest::newRow("password file not there") << "password-file=/nonexistent/password\n"
                                             << 1 << "kt84v-serve: %1:8: password-file: ";
    // No directory can be made under /proc, not even by root, so opening fails wherever the test
    // runs. The configuration itself is well formed: the status is 3 instead of 1 and the message
    // names no line of the file.
    QTest::newRow("spool that cannot be opened") << "spool=/proc/nonexistent/spool.db\n"
                                                 << 3 << "kt84v-serve: ";
}

void TestServeMqtt::configuration()
{
    QFETCH(QString, mqtt);
    QFETCH(int, status);
    QFETCH(QString, said);
    const QString path = TestRoot() + "/configuration.ini";
    QVERIFY(WriteFile(path,
                      QString("[serve]\nmetrics=127.0.0.1:0\n[line a]\nport=/dev/null\nstations=1\n"
                              "[mqtt]\nbroker=mqtt://127.0.0.1:1883\n%1")
                          .arg(mqtt)
                          .toUtf8()));
    const ProgramRun run = RunProgram(KT84V_SERVE_PROGRAM, {"--config", path},
                                      QProcessEnvironment::systemEnvironment(), 20000);
    QCOMPARE(run.status, status);
    // The row for the spool has no %1 in its text; arg then leaves the text unchanged and merely
    // prints a warning.
    QVERIFY2(run.err.startsWith(said.arg(path)), qPrintable(run.err));
    QCOMPARE(run.err.count('\n'), 1);
}

void TestServeMqtt::topicsAndPayloads()
{
    const QString root = TestRoot();
    TestBroker broker;
    QString why;
    MqttSubscriber all(broker, {"plant/kt84v/#"});
    QVERIFY2(Started(broker, all, why), qPrintable(why));
    TestProcess sim;
    // The IDs count up from 100, so station 2 has 101. The simulator has no station 3, although
    // the configuration below lists it: it is the silent one.
    QVERIFY(StartSim(sim, {"--address", "1,2", "--id", "100", "--link", root + "/line-t"}));
    // The command reaches the running simulator, so station 2's first samples may still show a
    // sound sensor. That is why its newest sample is looked at later.
    sim.write("open 2@2\n");
    const QByteArray config = Config("hall-2", LineA(root + "/line-t", "1-3"), broker,
                                     Spool("topics") + "topic=plant/kt84v\n");
    // Held by pointer, since the test replaces the process with a second one on the same
    // configuration.
    auto serve = std::make_unique<Serve>();
    QVERIFY2(serve->Start(config, why), qPrintable(why));
    const QString station = "plant/kt84v/hall-2/a/%1/";
    QVERIFY2(EachHas(all, {station.arg(1) + "state", station.arg(2) + "state"}, 3),
             qPrintable(serve->Log()));
    QVERIFY2(serve->Log().contains(QString("mqtt: connected to 127.0.0.1:%1").arg(broker.Port())),
             qPrintable(serve->Log()));
    // The client ID is made from the configured name. A broker drops the older of two clients with
    // the same ID, so two instances need different names.
    QVERIFY2(broker.Log().contains(" as kt84v-serve-hall-2 "), qPrintable(broker.Log()));
    // The MQTT series in the scrape, as promtool reads them.
    const QByteArray scrape = serve->Metrics();
    QCOMPARE(serve->Value("kt84v_mqtt_connected"), QString("1"));
    // The line break in front makes sure that a sample line is found, not the HELP or TYPE line
    // that mentions the same name.
    QVERIFY2(scrape.contains("\nkt84v_spool_samples ") &&
                 scrape.contains("\nkt84v_spool_dropped_total 0"),
             scrape);
    const QString problems = PromtoolProblems(scrape);
    QVERIFY2(problems.isEmpty(), qPrintable(problems + "\n" + scrape));

    const QList<MqttMessage> states = all.Messages(station.arg(1) + "state");
    // A new spool starts its numbers at 1. More samples may have arrived by now, so just the first
    // three are compared.
    QCOMPARE(Seqs(states).mid(0, 3), (QList<int>{1, 2, 3}));
    // The newest: those taken before it first connected may come late, and say so.
    const QJsonObject first = Json(states.last().payload);
    QCOMPARE(Keys(first), (QSet<QString>{"time", "seq", "id", "ch1", "ch2", "module_temp"}));
    static const QRegularExpression iso("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$");
    QVERIFY2(iso.match(first["time"].toString()).hasMatch(), states.last().payload);
    QCOMPARE(first["id"].toInt(), 100);
    QCOMPARE(first["ch1"].toDouble(), 25.3);
    QCOMPARE(first["ch2"].toDouble(), -20.0);
    QVERIFY(first["module_temp"].isDouble());
    // Station 2's second sensor is open: no value, and said so.
    const QJsonObject open = Newest(all, station.arg(2) + "state");
    // The fault field is there for the faulty channel alone: ch1 and the module have none, and
    // neither has any channel of station 1.
    QCOMPARE(Keys(open),
             (QSet<QString>{"time", "seq", "id", "ch1", "ch2", "ch2_fault", "module_temp"}));
    QCOMPARE(open["id"].toInt(), 101);
    QVERIFY(open["ch2"].isNull());
    QCOMPARE(open["ch2_fault"], QJsonValue(true));
    // A station that does not answer has no samples to publish; its silence is told by its
    // availability.
    QCOMPARE(all.Messages(station.arg(3) + "state").size(), 0);

    // What the broker keeps: the newest sample, each station's availability and the status.
    QMap<QString, QByteArray> retained = RetainedMessages(broker, {"plant/kt84v/#"});
    // No state topic is in this set: those carry the run of samples and are not retained, while
    // live holds the newest one for whoever subscribes later.
    QCOMPARE(QSet<QString>(retained.keyBegin(), retained.keyEnd()),
             (QSet<QString>{"plant/kt84v/hall-2/status", station.arg(1) + "live",
                            station.arg(1) + "availability", station.arg(2) + "live",
                            station.arg(2) + "availability", station.arg(3) + "availability"}));
    QCOMPARE(retained["plant/kt84v/hall-2/status"], QByteArray("online"));
    QCOMPARE(retained[station.arg(1) + "availability"], QByteArray("online"));
    QCOMPARE(retained[station.arg(2) + "availability"], QByteArray("online"));
    QCOMPARE(retained[station.arg(3) + "availability"], QByteArray("offline"));
    const QJsonObject live = Json(retained[station.arg(1) + "live"]);
    QCOMPARE(Keys(live), Keys(first));
    QVERIFY(Seqs(states).contains(live["seq"].toInt()));

    // Killed, it leaves its will; started again, its seqs go on.
    serve->Process().kill();
    QVERIFY(serve->Process().waitForFinished(10000));
    QVERIFY(all.WaitFor("plant/kt84v/hall-2/status", "offline"));
    // The will must be retained like the "online" before it, or a later subscriber would still be
    // told "online".
    QCOMPARE(
        RetainedMessages(broker, {"plant/kt84v/hall-2/status"}).value("plant/kt84v/hall-2/status"),
        QByteArray("offline"));
    // Read after the process has ended, as the mark that the second run has to pass.
    const int before = Seqs(all.Messages(station.arg(1) + "state")).last();
    serve = std::make_unique<Serve>();
    QVERIFY2(serve->Start(config, why), qPrintable(why));
    // Three numbers past the mark show that the second run is publishing, not just that a last
    // message of the first one came in late.
    QVERIFY(all.WaitFor([&](const QList<MqttMessage> &) {
        return Seqs(all.Messages(station.arg(1) + "state")).last() > before + 2;
    }));
    const QList<int> seqs = Seqs(all.Messages(station.arg(1) + "state"));
    QCOMPARE(seqs.first(), 1);
    // The run starts at 1 and has no gap, so the kill lost no number and the new process, given
    // the same spool, did not start over.
    QVERIFY2(NotContiguous(seqs).isEmpty(), qPrintable(NotContiguous(seqs)));
    QCOMPARE(all.Messages("plant/kt84v/hall-2/status").last().payload, QByteArray("online"));

    // A clean stop says offline itself.
    const int offline = Count(all.Messages(), "plant/kt84v/hall-2/status");
    serve->Process().terminate();
    QVERIFY(serve->Process().waitForFinished(20000));
    // Ending by the terminate request has to be an orderly exit, unlike the kill above.
    QCOMPARE(serve->Process().exitCode(), 0);
    QVERIFY(all.WaitFor([&](const QList<MqttMessage> &messages) {
        return Count(messages, "plant/kt84v/hall-2/status") > offline;
    }));
    QCOMPARE(all.Messages("plant/kt84v/hall-2/status").last().payload, QByteArray("offline"));
    QCOMPARE(
        RetainedMessages(broker, {"plant/kt84v/hall-2/status"}).value("plant/kt84v/hall-2/status"),
        QByteArray("offline"));
}

void TestServeMqtt::brokerAway_data()
{
    QTest::addColumn<bool>("killed");  // kt84v-serve too is killed while the broker is away
    QTest::newRow("broker restarted") << false;
    QTest::newRow("kt84v-serve killed meanwhile") << true;
}

// Every sample reaches a subscriber that keeps a session, in order, across a broker that goes
// away for a while; those taken meanwhile say that they come late.
void TestServeMqtt::brokerAway()
{
    QFETCH(bool, killed);
    const QString root = TestRoot();
    // The tag goes into the session, the links and the spool, so the second row does not find what
    // the first one left.
    const QString tag = killed ? "killed" : "away";
    TestBroker broker;
    QString why;
    // The third argument names the session to keep. The broker holds messages for such a
    // subscriber while it is not connected; without it, samples published before it is back would
    // be lost to the test and look like gaps.
    MqttSubscriber all(broker, {"kt84v/#"}, "tst-" + tag);
    QVERIFY2(Started(broker, all, why), qPrintable(why));
    TestProcess simA, simB;
    QVERIFY(StartSim(simA, {"--address", "1,2,3,4", "--id", "1000", "--link", root + "/a-" + tag}));
    QVERIFY(StartSim(simB, {"--address", "1,2,3,4", "--id", "2000", "--link", root + "/b-" + tag}));
    const QByteArray config = Config(
        "hall-2",
        QString("[line a]\nport=%1/a-%2\nstations=1-4\n[line b]\nport=%1/b-%2\nstations=1-4\n")
            .arg(root, tag),
        broker, Spool(tag));
    auto serve = std::make_unique<Serve>();
    QVERIFY2(serve->Start(config, why), qPrintable(why));
    QStringList states;
    for (const char *line : {"a", "b"}) {
        for (int station = 1; station <= 4; ++station) states << At(line, station, "state");
    }
    // Two samples from each of the eight stations before the broker goes, so that the run to be
    // checked later reaches across the outage on every topic.
    QVERIFY2(EachHas(all, states, 2), qPrintable(serve->Log()));

    broker.Stop();
    // Taken after the broker has stopped, as the time called back is taken before it starts again.
    // A sample dated between the two was therefore taken with no broker there.
    const QDateTime gone = QDateTime::currentDateTimeUtc();
    // Noticing the loss takes a while; the five seconds below then count with the connection known
    // to be gone. At two samples a second that is about ten for a station.
    QTRY_COMPARE_WITH_TIMEOUT(serve->Value("kt84v_mqtt_connected"), QString("0"), 30000);
    QTest::qWait(5000);
    QVERIFY2(serve->Value("kt84v_spool_samples").toInt() > 0, serve->Metrics());
    if (killed) {
        // What the first process took during the outage now exists in the spool alone, and the
        // second one has to deliver it before its own.
        serve->Process().kill();
        QVERIFY(serve->Process().waitForFinished(10000));
        serve = std::make_unique<Serve>();
        QVERIFY2(serve->Start(config, why), qPrintable(why));
        QTest::qWait(2000);  // a few samples of the second run spooled too
    }
    const QDateTime back = QDateTime::currentDateTimeUtc();
    QVERIFY2(broker.Start(why), qPrintable(why));
    QTRY_COMPARE_WITH_TIMEOUT(serve->Value("kt84v_mqtt_connected"), QString("1"), 90000);
    // The subscriber's first connection was before the outage, so the second means that it is
    // back.
    QTRY_VERIFY_WITH_TIMEOUT(all.Connections() >= 2, 60000);
    // Emptied once: each new sample stays in it until its PUBACK.
    QVERIFY2(Eventually([&] { return serve->Value("kt84v_spool_samples") == "0"; }, 90000),
             serve->Metrics());
    // Past what was spooled: a few samples more on every station.
    QMap<QString, int> spooled;
    // The mark is where the topic stands after the backlog, so two numbers more have to be fresh
    // samples. The lists are not empty, as EachHas saw to that before the outage.
    for (const QString &topic : states) spooled[topic] = Seqs(all.Messages(topic)).last();
    QVERIFY2(all.WaitFor([&](const QList<MqttMessage> &) {
        for (const QString &topic : states) {
            if (Seqs(all.Messages(topic)).last() < spooled[topic] + 2) return false;
        }
        return true;
    }),
             qPrintable(serve->Log()));

    for (const QString &topic : states) {
        const QList<MqttMessage> on = all.Messages(topic);
        const QList<int> seqs = Seqs(on);
        // From 1 on without a gap: nothing lost before, during or after the outage, and nothing
        // out of order.
        QCOMPARE(seqs.first(), 1);
        QVERIFY2(NotContiguous(seqs).isEmpty(), qPrintable(topic + ": " + NotContiguous(seqs)));
        int late = 0;
        for (const MqttMessage &message : on) {
            const QJsonObject sample = Json(message.payload);
            const QDateTime time =
                QDateTime::fromString(sample["time"].toString(), Qt::ISODateWithMs);
            QVERIFY2(time.isValid(), message.payload);
            // Samples right at the edges may have gone out directly or through the spool, so just
            // those strictly between the two times are held to the mark.
            if (time > gone && time < back) {
                QVERIFY2(sample["replayed"] == QJsonValue(true), message.payload);
                ++late;
            }
            // Last, so that a reader of the text sees it at the end.
            if (sample.contains("replayed"))
                QVERIFY2(message.payload.endsWith(",\"replayed\":true}"), message.payload);
        }
        // Without this the checks above would pass for a topic on which no sample of the outage
        // arrived at all.
        QVERIFY2(late > 0, qPrintable(topic));
        QString live = topic;
        live.replace("/state", "/live");
        // Whoever reads live takes the value for the present one, so late samples belong on the
        // state topic alone.
        for (const MqttMessage &message : all.Messages(live))
            QVERIFY2(!Json(message.payload).contains("replayed"), message.payload);
    }
}

void TestServeMqtt::discovery()
{
    const QString root = TestRoot();
    TestBroker broker;
    QString why;
    // The name and the line carry a dot and an underscore: these stay as they are in kt84v topics
    // and are escaped in the discovery IDs alone.
    const QString availability = At("a_b", 1, "availability", "hall.2");
    MqttSubscriber configs(broker, {"homeassistant/#", availability});
    QVERIFY2(Started(broker, configs, why), qPrintable(why));
    // Held by pointer, so that another simulator with a different ID can take its place at the
    // same link.
    auto sim = std::make_unique<TestProcess>();
    const QString link = root + "/line-d";
    QVERIFY(StartSim(*sim, {"--address", "1", "--id", "500", "--link", link}));
    // A '.' and a '_' in the names: escaped, so that they never meet.
    const QByteArray config =
        Config("hall.2", QString("[line a_b]\nport=%1\nstations=1\n").arg(link), broker,
               Spool("discovery"));
    auto serve = std::make_unique<Serve>();
    QVERIFY2(serve->Start(config, why), qPrintable(why));

    struct Entity {
        QString component;
        QString channel;
    };
    // A channel has two entities, its temperature and its fault, which makes six for a module.
    const QList<Entity> entities = {{"sensor", "ch1"},
                                    {"sensor", "ch2"},
                                    {"sensor", "module_temp"},
                                    {"binary_sensor", "ch1_fault"},
                                    {"binary_sensor", "ch2_fault"},
                                    {"binary_sensor", "module_temp_fault"}};
    const auto uniqueId = [](int id, const QString &channel) {
        // A character that needs escaping becomes an underscore and its hexadecimal code: hall.2
        // turns into hall_2E2 and a_b into a_5Fb. The module's ID is part of the name, so another
        // module at the same address gets entities of its own.
        return QString("kt84v_hall_2E2_a_5Fb_1_%1_%2").arg(id).arg(channel);
    };
    const auto topics = [&](int id) {
        QSet<QString> set;
        for (const Entity &e : entities)
            set << QString("homeassistant/%1/%2/config").arg(e.component, uniqueId(id, e.channel));
        return set;
    };
    const auto retainedTopics = [&] {
        // Asks the broker what it holds now, which is what a Home Assistant started later would
        // get. The messages seen so far would still include configs that have been cleared since.
        const QMap<QString, QByteArray> retained = RetainedMessages(broker, {"homeassistant/#"});
        return QSet<QString>(retained.keyBegin(), retained.keyEnd());
    };
    const auto arrived = [&](const QSet<QString> &wanted, bool empty) {
        return configs.WaitFor(
            [&](const QList<MqttMessage> &messages) {
                QSet<QString> seen;
                for (const MqttMessage &message : messages) {
                    // An empty retained message is how MQTT deletes a topic's retained one. With
                    // empty set the wait is therefore for topics being cleared, without it for
                    // configs being published.
                    if (message.payload.isEmpty() == empty) seen << message.topic;
                }
                // True once the wanted topics have all been seen, whatever else has arrived.
                // Earlier messages count as well, which does no harm because the phases use
                // different IDs.
                return seen.contains(wanted);
            },
            120000);  // a line that lost its module is opened again less often
    };
    QVERIFY2(arrived(topics(500), false), qPrintable(serve->Log()));
    QCOMPARE(retainedTopics(), topics(500));

    for (const Entity &e : entities) {
        const QString topic =
            QString("homeassistant/%1/%2/config").arg(e.component, uniqueId(500, e.channel));
        const QByteArray payload = configs.Messages(topic).last().payload;
        QJsonParseError error;
        const QJsonObject c = QJsonDocument::fromJson(payload, &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, payload);
        QVERIFY2(!c["name"].toString().isEmpty(), payload);
        QCOMPARE(c["unique_id"].toString(), uniqueId(500, e.channel));
        QVERIFY2(!c["object_id"].toString().isEmpty(), payload);
        // The entities read live and not state, so samples that arrive late do not show up as
        // present values.
        QCOMPARE(c["state_topic"].toString(), At("a_b", 1, "live", "hall.2"));
        QVERIFY2(c["value_template"].toString().contains(e.channel), payload);
        QSet<QString> availability;
        for (const QJsonValue &item : c["availability"].toArray())
            availability << item["topic"].toString();
        // Both have to say "online" under the mode checked below: the status covers a stopped
        // kt84v-serve, the other a silent station.
        QCOMPARE(availability,
                 (QSet<QString>{"kt84v/hall.2/status", At("a_b", 1, "availability", "hall.2")}));
        // The set above would hide an entry given twice, so the number is checked as well.
        QCOMPARE(c["availability"].toArray().size(), 2);
        QCOMPARE(c["availability_mode"].toString(), QString("all"));
        const QJsonObject device = c["device"].toObject();
        QVERIFY2(!device["identifiers"].toArray().isEmpty(), payload);
        QVERIFY2(!device["name"].toString().isEmpty(), payload);
        QCOMPARE(device["model"].toString(), QString("KT84-V"));
        QVERIFY2(!device["manufacturer"].toString().isEmpty(), payload);
        const QJsonObject origin = c["origin"].toObject();
        QVERIFY2(!origin["name"].toString().isEmpty(), payload);
        QVERIFY2(!origin["sw_version"].toString().isEmpty(), payload);
        if (e.component == "sensor") {
            QCOMPARE(c["device_class"].toString(), QString("temperature"));
            QCOMPARE(c["state_class"].toString(), QString("measurement"));
            QCOMPARE(c["unit_of_measurement"].toString(), QString("°C"));
        } else {
            QCOMPARE(c["device_class"].toString(), QString("problem"));
            QCOMPARE(c["payload_on"].toString(), QString("ON"));
            QCOMPARE(c["payload_off"].toString(), QString("OFF"));
        }
    }

    // Another module in its place, seen while it runs: its configs, the old ones cleared.
    sim->EndAll();
    QVERIFY2(configs.WaitFor(availability, "offline"), qPrintable(serve->Log()));
    sim = std::make_unique<TestProcess>();
    QVERIFY(StartSim(*sim, {"--address", "1", "--id", "600", "--link", link}));
    QVERIFY2(arrived(topics(600), false), qPrintable(serve->Log()));
    // The new configs and the clearing of the old ones are waited for one after the other, which
    // leaves open the order in which they are published.
    QVERIFY2(arrived(topics(500), true), qPrintable(serve->Log()));
    QCOMPARE(retainedTopics(), topics(600));
    QCOMPARE(configs.Messages(availability).last().payload, QByteArray("online"));

    // And one seen only after a restart.
    serve->Process().terminate();
    QVERIFY(serve->Process().waitForFinished(20000));
    sim->EndAll();
    sim = std::make_unique<TestProcess>();
    QVERIFY(StartSim(*sim, {"--address", "1", "--id", "700", "--link", link}));
    serve = std::make_unique<Serve>();
    QVERIFY2(serve->Start(config, why), qPrintable(why));
    QVERIFY2(arrived(topics(700), false), qPrintable(serve->Log()));
    QVERIFY2(arrived(topics(600), true), qPrintable(serve->Log()));
    QCOMPARE(retainedTopics(), topics(700));
}

// Discovery switched off, writes off as they are by default: no configs, and a set unanswered.
void TestServeMqtt::switchedOff()
{
    TestBroker broker;
    QString why;
    // The subscription covers every topic except those that begin with a dollar sign, so a
    // discovery message under any other name would still be in the list.
    MqttSubscriber all(broker, {"#"});
    QVERIFY2(Started(broker, all, why), qPrintable(why));
    TestProcess sim;
    Serve serve;
    QVERIFY2(StartLineA(sim, {"--address", "1"}, "off", serve, "1", broker, "discovery=off\n", why),
             qPrintable(why));
    QVERIFY2(EachHas(all, {At("a", 1, "state")}, 3), qPrintable(serve.Log()));
    QVERIFY(Publish(broker, At("a", 1, "set"), "{\"offset1\":-0.5}"));
    // That no answer comes can only be shown by giving it time; at half a second an interval this
    // spans about ten samples.
    QTest::qWait(5000);
    QCOMPARE(all.Messages(At("a", 1, "result")).size(), 0);
    // Had the offset of -0.5 been written, this would read 24.8.
    QCOMPARE(NextLive(all, At("a", 1, "live"))["ch1"].toDouble(), 25.3);
    // Looks for configs the broker holds, while the loop after it looks for messages that went by,
    // even if they were not retained.
    QCOMPARE(RetainedMessages(broker, {"homeassistant/#"}).keys(), QStringList());
    for (const MqttMessage &message : all.Messages())
        QVERIFY2(!message.topic.startsWith("homeassistant/"), qPrintable(message.topic));
}

void TestServeMqtt::writes()
{
    TestBroker broker;
    QString why;
    MqttSubscriber all(broker, {"kt84v/#"});
    QVERIFY2(Started(broker, all, why), qPrintable(why));
    // A set the broker kept from before: stale, not to be carried out.
    QVERIFY(Publish(broker, At("a", 1, "set"), "{\"offset1\":-1.0}", true));
    TestProcess sim;
    Serve serve;
    // Station 3 is configured but not simulated, for the set further down that goes to a station
    // which does not answer.
    QVERIFY2(
        StartLineA(sim, {"--address", "1,2"}, "writes", serve, "1-3", broker, "writes=on\n", why),
        qPrintable(why));
    const QString live = At("a", 1, "live");
    QVERIFY2(EachHas(all, {At("a", 1, "state")}, 2), qPrintable(serve.Log()));
    // Nor one retained while it is connected.
    QVERIFY(Publish(broker, At("a", 1, "set"), "{\"offset1\":-2.0}", true));
    QTest::qWait(3000);
    QCOMPARE(all.Messages(At("a", 1, "result")).size(), 0);
    // Either stale set would show here: -1.0 as 24.3 and -2.0 as 23.3.
    QCOMPARE(NextLive(all, live)["ch1"].toDouble(), 25.3);

    struct Set {
        QString topic;
        QByteArray payload;
        QByteArray written;  // the result's "written", empty when refused
        QString error;       // a part of the result's "error"
    };
    // The first set is the one that is carried out, and it has to stay first, because the loop
    // expects its effect after each of them. Those after it are refused for a value, a key, a form
    // or a target. The one with "colour" has a valid offset beside the unknown key: it must be
    // refused whole, not written in part.
    const QList<Set> sets = {
        {At("a", 1, "set"), "{\"offset1\":-0.5}", "{\"offset1\":-0.5}", ""},
        {At("a", 1, "set"), "{\"offset1\":50}", "", ""},
        {At("a", 1, "set"), "{\"rate\":19200}", "",
         "line settings are not written from the broker"},
        {At("a", 1, "set"), "{\"address\":5}", "", "line settings are not written from the broker"},
        {At("a", 1, "set"), "{\"offset1\":", "", ""},
        {At("a", 1, "set"), "[0.5]", "", ""},
        {At("a", 1, "set"), "{}", "", ""},
        {At("a", 1, "set"), "{\"offset1\":0.2,\"colour\":1}", "", ""},
        {At("a", 1, "set"), "{\"id\":7}", "", ""},
        {At("a", 3, "set"), "{\"offset1\":0.2}", "", ""},
        {At("z", 1, "set"), "{\"offset1\":0.2}", "", ""},
    };
    for (const Set &set : sets) {
        QString result = set.topic;
        result.replace("/set", "/result");
        // Counted before the set is published, or a quick answer would be in the count already and
        // the wait would run out.
        const int before = all.Messages(result).size();
        QVERIFY(Publish(broker, set.topic, set.payload));
        QVERIFY2(all.WaitFor([&](const QList<MqttMessage> &messages) {
            return Count(messages, result) > before;
        }),
                 set.payload + "\n" + serve.Log().toUtf8());
        const QJsonObject answer = Newest(all, result);
        const QByteArray text = all.Messages(result).last().payload;
        // A row without a "written" is a refusal, so the flag follows from it.
        QCOMPARE(answer["ok"], QJsonValue(!set.written.isEmpty()));
        if (set.written.isEmpty()) {
            QVERIFY2(!answer["error"].toString().isEmpty(), text);
            // An empty text is contained in any string, so rows without one accept whatever reason
            // is given.
            QVERIFY2(answer["error"].toString().contains(set.error), text);
        } else {
            QCOMPARE(answer["written"].toObject(), Json(set.written));
        }
        // What was written shows in the next samples; nothing else changed anything.
        const QJsonObject next = NextLive(all, live);
        // 25.3 less the 0.5 of the first set. The live topic is station 1's for the sets to
        // station 3 and line z as well, so one that went to the wrong station would show.
        QCOMPARE(next["ch1"].toDouble(), 24.8);
        // No --id is given to the simulator here, so this is the ID it starts with, which {"id":7}
        // must leave alone.
        QCOMPARE(next["id"].toInt(), 23100);
    }
    // No set named station 2, so it must not have answered one.
    QCOMPARE(all.Messages(At("a", 2, "result")).size(), 0);
}

void TestServeMqtt::credentials()
{
    const QString root = TestRoot();
    TestBroker broker("kt84v", "s3cret");
    QString why;
    MqttSubscriber all(broker, {"kt84v/#"});
    QVERIFY2(Started(broker, all, why), qPrintable(why));
    TestProcess sim;
    QVERIFY(StartSim(sim, {"--address", "1", "--link", root + "/line-c"}));
    const auto config = [&](const QByteArray &password) {
        // The path stays the same and the file is written anew, so between the two runs the
        // password changes and the configuration does not.
        WriteFile(root + "/password", password);
        return Config(
            "hall-2", LineA(root + "/line-c", "1"), broker,
            Spool("credentials") + QString("user=kt84v\npassword-file=%1/password\n").arg(root));
    };
    auto serve = std::make_unique<Serve>();
    QVERIFY2(serve->Start(config("wrong\n"), why), qPrintable(why));
    QTest::qWait(8000);  // several attempts
    // The station has to be up although the broker turns kt84v-serve away: polling does not wait
    // for the connection.
    QTRY_COMPARE_WITH_TIMEOUT(serve->Value("kt84v_up{line=\"a\",station=\"1\"}"), QString("1"),
                              30000);
    QCOMPARE(serve->Value("kt84v_mqtt_connected"), QString("0"));
    // Several attempts have been refused by now, yet the log says so once and does not fill up
    // with repeats.
    QVERIFY2(serve->Log().count("refused") == 1, qPrintable(serve->Log()));
    QCOMPARE(all.Messages().size(), 0);

    serve->Process().terminate();
    QVERIFY(serve->Process().waitForFinished(20000));
    serve = std::make_unique<Serve>();
    // The file ends in a line break, which must not count as part of the password.
    QVERIFY2(serve->Start(config("s3cret\n"), why), qPrintable(why));
    QVERIFY2(all.WaitFor("kt84v/hall-2/status", "online"), qPrintable(serve->Log()));
    QTRY_COMPARE_WITH_TIMEOUT(serve->Value("kt84v_mqtt_connected"), QString("1"), 30000);
    // This is the log of the second process, so the refusal of the first is not in it.
    QVERIFY(!serve->Log().contains("refused"));
}

// Past its limit the spool lets its oldest samples go: what arrives later runs on to the newest.
void TestServeMqtt::spoolLimit()
{
    const QString root = TestRoot();
    TestBroker broker;
    QString why;
    // A plus stands for one level, here name, line and station. The other topics are left out,
    // since the test runs long and compares nothing but the states.
    MqttSubscriber all(broker, {"kt84v/+/+/+/state"}, "tst-spool");
    QVERIFY2(Started(broker, all, why), qPrintable(why));
    TestProcess sim;
    QVERIFY(
        StartSim(sim, {"--address", "1,2,3,4", "--baud", "115200", "--link", root + "/line-s"}));
    Serve serve;
    // The baud rate is appended to LineA's text and so falls into [line a]; it has to match the
    // simulator's --baud.
    QByteArray config = Config("hall-2", LineA(root + "/line-s", "1-4") + "baud=115200\n", broker,
                               Spool("limit") + "spool-limit=64kB\n");
    // Polling back to back at the higher rate fills the 64 kB in reasonable time. The replacement
    // does nothing, without an error, if Config comes to write its interval differently.
    config.replace("interval=0.5", "interval=0");
    QVERIFY2(serve.Start(config, why), qPrintable(why));
    QStringList states;
    for (int station = 1; station <= 4; ++station) states << At("a", station, "state");
    QVERIFY2(EachHas(all, states, 2), qPrintable(serve.Log()));

    broker.Stop();
    // A dropped sample means that the limit has been passed; up to four minutes are allowed for
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(serve.Value("kt84v_spool_dropped_total").toInt() > 0, 240000);
    QVERIFY2(serve.Log().contains("dropped"), qPrintable(serve.Log()));
    QMap<QString, int> before;
    // With the broker stopped nothing new arrives, so this is the last sample of a station from
    // before the outage.
    for (const QString &topic : states) before[topic] = Seqs(all.Messages(topic)).last();
    QVERIFY2(broker.Start(why), qPrintable(why));
    QTRY_COMPARE_WITH_TIMEOUT(serve.Value("kt84v_mqtt_connected"), QString("1"), 90000);
    QTRY_VERIFY_WITH_TIMEOUT(all.Connections() >= 2, 60000);
    // Until every station's newest samples arrive, not replayed.
    QVERIFY2(all.WaitFor(
                 [&](const QList<MqttMessage> &) {
                     for (const QString &topic : states) {
                         const QJsonObject newest = Newest(all, topic);
                         // The newest sample has to be past the old mark and without the replayed
                         // field. The first alone would already hold when the backlog starts to
                         // arrive, long before it is through.
                         if (newest["seq"].toInt() <= before[topic] || newest.contains("replayed"))
                             return false;
                     }
                     return true;
                 },
                 180000),
             qPrintable(serve.Log()));

    int gaps = 0;
    for (const QString &topic : states) {
        const QList<int> seqs = Seqs(all.Messages(topic));
        // The mark was read from this same topic, so it is found unless the list lost a message;
        // it is where the run may break.
        const int at = int(seqs.indexOf(before[topic]));
        QVERIFY(at >= 0);
        // Up to the broker's going, all; after it, one run from where the spool held on.
        const QList<int> earlier = seqs.mid(0, at + 1);
        const QList<int> later = seqs.mid(at + 1);
        QVERIFY2(NotContiguous(earlier).isEmpty(),
                 qPrintable(topic + ": " + NotContiguous(earlier)));
        // Dropping the oldest may move the start of this part but must not leave holes in it,
        // which rules out samples being dropped from the middle.
        QVERIFY2(NotContiguous(later).isEmpty(), qPrintable(topic + ": " + NotContiguous(later)));
        QVERIFY2(!later.isEmpty(), qPrintable(topic));
        QVERIFY(later.first() > before[topic]);
        // Adds 1 for a station whose later part does not follow directly: with 12 as the mark, a
        // start at 13 is no gap and one at 40 is.
        gaps += later.first() > before[topic] + 1;
    }
    // One station with a gap is enough to show that the limit took effect, since the oldest
    // samples need not be spread over all four.
    QVERIFY(gaps > 0);
}

KT84V_TEST_MAIN(QCoreApplication, TestServeMqtt)
#include "tst_serve_mqtt.moc"
