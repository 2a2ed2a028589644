// kt84v-serve's MQTT side without a broker: the [mqtt] section, the payloads and topics, the
// discovery configs, what a set may ask, and the spool on disk.

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest/QtTest>

#include "device/registermap.h"
#include "serve/inifile.h"
#include "serve/mqttclient.h"
#include "serve/mqttmessages.h"
#include "serve/serveconfig.h"
#include "serve/spool.h"
#include "tests/support/serveini.h"
#include "tests/support/testenv.h"

namespace {

// Builds a sample with fixed readings in tenths of a degree (253 is 25.3, -200 is -20.0), so a
// test names just the line, the station and at times the time. The fields seq and row are not set
// here: Spool::Commit fills them in, and sampleJson sets seq by hand.
SpooledSample Sample(const QString &line, int station, qint64 timeMs = 1799000000123)
{
    SpooledSample s;
    s.line = line;
    s.station = station;
    s.id = 23100;
    s.timeMs = timeMs;
    s.ch1 = 253;
    s.ch2 = -200;
    s.moduleTemp = 315;
    return s;
}

// Both parts head the live and status topics, as in plant/kt84v/hall-2/status, but only the second
// goes into the discovery ids, as in kt84v_hall-2_bus-1_7_23100. The expected strings below depend
// on these two values.
const MqttTopics kTopics{"plant/kt84v", "hall-2"};

}  // namespace

// Qt Test runs each private slot as a test, and calls the slot of the same name ending in _data
// first to fill the table whose rows the test then fetches. A new test must be declared here to
// run. Those that open a spool each use a file of their own under TestRoot(), because the seqs
// they expect start at 1 and a shared file would carry them on.
class TestServeMqttUnits : public QObject
{
    Q_OBJECT
private slots:
    void configRead();
    void configRefused_data();
    void configRefused();
    void sampleJson_data();
    void sampleJson();
    void discoveryConfigs();
    void discoveryIdsTellLinesApart();
    void setPayload_data();
    void setPayload();
    void spoolKeepsOrderAndSeqAcrossRuns();
    void spoolDropsTheOldestPastItsLimit();
    void spoolKeepsTheAnnouncedModule();
    void brokerOfMqtt311();
};

void TestServeMqttUnits::configRead()
{
    const QString password = TestRoot() + "/mqtt.password";
    // The file ends in a newline and has a space inside. The password expected below is "s3cret
    // pass", so the line end is cut off and the inner space stays.
    QVERIFY(WriteFile(password, "s3cret pass\n"));
    ServeConfig config;
    QString error;
    // Every value here differs from its default, so a key that was read but not applied would show
    // in the checks that follow. The IPv6 host is in brackets to keep its colons apart from the
    // port's, and comes out without them.
    QVERIFY2(Parse(kLine +
                       "[mqtt]\nbroker=mqtt://[::1]:1999\ntopic=plant/kt84v\nuser=serve\n"
                       "password-file=" +
                       password.toUtf8() +
                       "\nspool=/srv/spool.db\nspool-limit=5MB\ndiscovery=off\nwrites=on\n",
                   config, error),
             qPrintable(error));
    // QVERIFY returns from the test when it fails, so the reference on the next line is not taken
    // from an empty optional.
    QVERIFY(config.mqtt);
    const MqttConfig &m = *config.mqtt;
    QCOMPARE(m.host, QString("::1"));
    QCOMPARE(m.port, quint16(1999));
    QVERIFY(!m.tls);
    QCOMPARE(m.topic, QString("plant/kt84v"));
    QCOMPARE(m.user, QString("serve"));
    QCOMPARE(m.password, QString("s3cret pass"));
    QCOMPARE(m.spool, QString("/srv/spool.db"));
    // MB counts in thousands: 5MB is 5 * 1000 * 1000 bytes, not 5 * 1024 * 1024.
    QCOMPARE(m.spoolLimitBytes, qint64(5000000));
    QVERIFY(!m.discovery);
    QVERIFY(m.writes);
    // The password is never said.
    QVERIFY(!PlanText(config).contains("s3cret"));

    // The defaults; the spool in the service's state folder.
    qputenv("STATE_DIRECTORY", (TestRoot() + "/state").toUtf8());
    // The same config object is parsed into again, so these checks also show that nothing of the
    // earlier section stays behind, such as its topic, port or writes=on.
    QVERIFY2(Parse(kLine + "[mqtt]\nbroker=mqtt://broker.example\n", config, error),
             qPrintable(error));
    // The environment belongs to the whole process, so the variable is taken out again before
    // later parses and tests can see it.
    qunsetenv("STATE_DIRECTORY");
    QCOMPARE(config.mqtt->host, QString("broker.example"));
    QCOMPARE(config.mqtt->port, quint16(1883));
    QVERIFY(!config.mqtt->tls);
    QCOMPARE(config.mqtt->topic, QString("kt84v"));
    QCOMPARE(config.mqtt->spool, TestRoot() + "/state/spool.db");
    QCOMPARE(config.mqtt->spoolLimitBytes, qint64(100000000));
    QVERIFY(config.mqtt->discovery);
    QVERIFY(!config.mqtt->writes);
    // No [mqtt]: no MQTT.
    QVERIFY(Parse(kLine, config, error));
    QVERIFY(!config.mqtt);
    // mqtts:// where the build has TLS; the Windows build has none and says so.
    const bool parsed = Parse(kLine + "[mqtt]\nbroker=mqtts://broker.example\n", config, error);
    if (MqttTlsAvailable()) {
        QVERIFY2(parsed, qPrintable(error));
        QCOMPARE(config.mqtt->port, quint16(8883));
        QVERIFY(config.mqtt->tls);
    } else {
        QVERIFY(!parsed);
        QCOMPARE(error, QString("serve.ini:5: broker: this build of kt84v-serve has no TLS: "
                                "mqtt:// only"));
    }
}

void TestServeMqttUnits::configRefused_data()
{
    QTest::addColumn<QByteArray>("mqtt");  // the lines under [mqtt], the section's header line 4
    QTest::addColumn<QString>("error");
    QTest::newRow("password in the file")
        << QByteArray("broker=mqtt://h\npassword=x\n") << "serve.ini:6: password: not in this file";
    // This row and the next three share one message, which covers a wrong scheme, a missing host,
    // a path and credentials in the address. The user and password have keys of their own, user=
    // and password-file=.
    QTest::newRow("not mqtt") << QByteArray("broker=http://h\n") << "serve.ini:5: broker: mqtt://";
    QTest::newRow("no host") << QByteArray("broker=mqtt://\n") << "serve.ini:5: broker: mqtt://";
    QTest::newRow("a path") << QByteArray("broker=mqtt://h/x\n") << "serve.ini:5: broker: mqtt://";
    QTest::newRow("credentials in the address")
        << QByteArray("broker=mqtt://u:p@h\n") << "serve.ini:5: broker: mqtt://";
    // The topic is the base that messages are published under, and MQTT does not allow + or # in a
    // topic that is published to. Names starting with $ are kept for the broker's own use.
    QTest::newRow("wildcard in topic")
        << QByteArray("broker=mqtt://h\ntopic=a/+\n") << "serve.ini:6: topic: topic levels";
    QTest::newRow("empty level") << QByteArray("broker=mqtt://h\ntopic=a//b\n")
                                 << "serve.ini:6: topic: topic levels";
    QTest::newRow("broker's own topics")
        << QByteArray("broker=mqtt://h\ntopic=$SYS\n") << "serve.ini:6: topic: topic levels";
    // 1kB is a well-formed size but below the minimum. It gets the same message as text that is no
    // size at all, in the next row but one.
    QTest::newRow("spool too small")
        << QByteArray("broker=mqtt://h\nspool-limit=1kB\n") << "serve.ini:6: spool-limit: bytes";
    QTest::newRow("spool limit text")
        << QByteArray("broker=mqtt://h\nspool-limit=lots\n") << "serve.ini:6: spool-limit: bytes";
    QTest::newRow("discovery yes")
        << QByteArray("broker=mqtt://h\ndiscovery=yes\n") << "serve.ini:6: discovery: on or off";
    QTest::newRow("no password file")
        << QByteArray("broker=mqtt://h\nuser=u\npassword-file=/nonexistent/pw\n")
        << "serve.ini:7: password-file: cannot read /nonexistent/pw";
    QTest::newRow("ca without TLS") << QByteArray("broker=mqtt://h\nca=/etc/hostname\n")
                                    << "serve.ini:4: [mqtt]: ca= is for mqtts:// only";
    QTest::newRow("no broker") << QByteArray("topic=x\n") << "serve.ini:4: [mqtt]: no broker=";
    QTest::newRow("unknown key") << QByteArray("broker=mqtt://h\nqos=2\n")
                                 << "serve.ini:6: qos: unknown key";
    QTest::newRow("twice") << QByteArray("broker=mqtt://h\n[mqtt]\nbroker=mqtt://h\n")
                           << "serve.ini:6: [mqtt]: given twice";
}

void TestServeMqttUnits::configRefused()
{
    QFETCH(QByteArray, mqtt);
    QFETCH(QString, error);
    ServeConfig config;
    QString said;
    QVERIFY(!Parse(kLine + "[mqtt]\n" + mqtt, config, said));
    // Only the start is compared, so the wording after it may change without touching the table.
    // The whole message must still be a single line.
    QVERIFY2(said.startsWith(error), qPrintable(said));
    QVERIFY(!said.contains('\n'));
}

// The numbers are cast because Qt Test wants the type of each value to be exactly that of its
// column; a plain int does not fit a qint16 column.
void TestServeMqttUnits::sampleJson_data()
{
    QTest::addColumn<qint16>("ch1");
    QTest::addColumn<qint16>("ch2");
    QTest::addColumn<qint16>("moduleTemp");
    QTest::addColumn<bool>("replayed");
    QTest::addColumn<QByteArray>("json");
    const QByteArray head = R"({"time":"2027-01-04T10:00:00.000Z","seq":1234,"id":23100,)";
    // -5 must come out as -0.5: the whole part is 0 and has no sign, so a writer that splits the
    // number into whole and tenths has to put the minus there itself.
    QTest::newRow("all read") << qint16(253) << qint16(-5) << qint16(315) << false
                              << head + R"("ch1":25.3,"ch2":-0.5,"module_temp":31.5})";
    // A sensor at fault has null as its value and a further key, ch2_fault. That key is absent
    // when the sensor reads well, and the discovery template for faults depends on this absence.
    // In the same way, replayed appears only when it is true.
    QTest::newRow("ch2 at fault")
        << qint16(253) << SensorFault << qint16(315) << false
        << head + R"("ch1":25.3,"ch2":null,"ch2_fault":true,"module_temp":31.5})";
    QTest::newRow("every sensor at fault, replayed")
        << SensorFault << SensorFault << SensorFault << true
        << head + R"("ch1":null,"ch1_fault":true,"ch2":null,"ch2_fault":true,)"
                  R"("module_temp":null,"module_temp_fault":true,"replayed":true})";
    // One decimal is always written in these rows, also for whole degrees: 0 gives 0.0 and 1000
    // gives 100.0.
    QTest::newRow("whole degrees and the coldest")
        << qint16(0) << qint16(-2047) << qint16(1000) << false
        << head + R"("ch1":0.0,"ch2":-204.7,"module_temp":100.0})";
}

void TestServeMqttUnits::sampleJson()
{
    QFETCH(qint16, ch1);
    QFETCH(qint16, ch2);
    QFETCH(qint16, moduleTemp);
    QFETCH(bool, replayed);
    QFETCH(QByteArray, json);
    // 1799056800000 ms since the epoch is 2027-01-04T10:00:00.000Z, the time in the head of every
    // row.
    SpooledSample s = Sample("a", 1, 1799056800000);
    s.seq = 1234;
    s.ch1 = ch1;
    s.ch2 = ch2;
    s.moduleTemp = moduleTemp;
    // Compared byte for byte, so the order of the keys, the decimals and the lack of spaces all
    // count. The check after it makes sure that the expected text is itself valid JSON.
    QCOMPARE(SampleJson(s, replayed), json);
    QVERIFY(QJsonDocument::fromJson(json).isObject());
}

void TestServeMqttUnits::discoveryConfigs()
{
    const DiscoveredModule module{"bus-1", 7, 23100, "boiler return"};
    // The order matters to this test: three sensors first, then their three fault entities. Index
    // 1 is therefore ch2 and index 4 is ch2_fault in the checks below.
    const QList<RetainedMessage> configs = DiscoveryConfigs(kTopics, module);
    QStringList topics;
    for (const RetainedMessage &m : configs) topics << m.topic;
    QCOMPARE(topics, QStringList({
                         "homeassistant/sensor/kt84v_hall-2_bus-1_7_23100_ch1/config",
                         "homeassistant/sensor/kt84v_hall-2_bus-1_7_23100_ch2/config",
                         "homeassistant/sensor/kt84v_hall-2_bus-1_7_23100_module_temp/config",
                         "homeassistant/binary_sensor/kt84v_hall-2_bus-1_7_23100_ch1_fault/config",
                         "homeassistant/binary_sensor/kt84v_hall-2_bus-1_7_23100_ch2_fault/config",
                         "homeassistant/binary_sensor/kt84v_hall-2_bus-1_7_23100_module_temp_fault/"
                         "config",
                     }));
    const QJsonObject ch2 = QJsonDocument::fromJson(configs.at(1).payload).object();
    QCOMPARE(ch2["unique_id"].toString(), QString("kt84v_hall-2_bus-1_7_23100_ch2"));
    QCOMPARE(ch2["device_class"].toString(), QString("temperature"));
    QCOMPARE(ch2["state_class"].toString(), QString("measurement"));
    QCOMPARE(ch2["unit_of_measurement"].toString(), QString("°C"));
    QCOMPARE(ch2["state_topic"].toString(), QString("plant/kt84v/hall-2/bus-1/7/live"));
    QCOMPARE(ch2["value_template"].toString(), QString("{{ value_json.ch2 }}"));
    // With "all", Home Assistant shows the entity as available only while both topics below say
    // so: the status of the service and the availability of this one module.
    QCOMPARE(ch2["availability_mode"].toString(), QString("all"));
    QCOMPARE(ch2["availability"].toArray(),
             QJsonArray({QJsonObject{{"topic", "plant/kt84v/hall-2/status"}},
                         QJsonObject{{"topic", "plant/kt84v/hall-2/bus-1/7/availability"}}}));
    const QJsonObject device = ch2["device"].toObject();
    // All the entities of a module have to carry the same identifier to be grouped as one device,
    // so it is the unique id without the ending for the channel.
    QCOMPARE(device["identifiers"].toArray(), QJsonArray({"kt84v_hall-2_bus-1_7_23100"}));
    QCOMPARE(device["name"].toString(), QString("boiler return"));
    QCOMPARE(device["model"].toString(), QString("KT84-V"));
    QCOMPARE(device["manufacturer"].toString(), QString("Corvena"));
    QCOMPARE(ch2["origin"].toObject()["sw_version"].toString(), QString(KT84V_VERSION));
    const QJsonObject fault = QJsonDocument::fromJson(configs.at(4).payload).object();
    QCOMPARE(fault["device_class"].toString(), QString("problem"));
    // This is the other half of what SampleJson writes: the fault key exists only during a fault,
    // so the template asks whether it is defined and not what it holds. Renaming the key in one
    // place alone would leave the entity at OFF.
    QCOMPARE(fault["value_template"].toString(),
             QString("{{ 'ON' if value_json.ch2_fault is defined else 'OFF' }}"));
    QVERIFY(!fault.contains("unit_of_measurement"));
    // A module without a name is named by its line and station.
    const QJsonObject unnamed =
        QJsonDocument::fromJson(DiscoveryConfigs(kTopics, {"bus-1", 7, 1, {}}).at(0).payload)
            .object();
    QCOMPARE(unnamed["device"].toObject()["name"].toString(), QString("KT84-V bus-1/7"));
    // Its clears: the same topics, empty.
    const QList<RetainedMessage> clears = DiscoveryClears(kTopics, module);
    QCOMPARE(clears.size(), configs.size());
    // An empty retained message makes the broker forget the one it holds on that topic. A clear
    // whose topic differed by one character would leave the old config in place, hence the
    // comparison pair by pair.
    for (int i = 0; i < clears.size(); ++i) {
        QCOMPARE(clears.at(i).topic, configs.at(i).topic);
        QVERIFY(clears.at(i).payload.isEmpty());
    }
}

// Two lines whose names differ only in a character that a topic's object id cannot hold, and two
// modules of one ID on two stations, have entities of their own.
void TestServeMqttUnits::discoveryIdsTellLinesApart()
{
    QSet<QString> ids;
    // Replacing the dot with an underscore and no more would give a.b and a_b the same id. The
    // last entry has the same line and ID as the first and differs only in its station, 11 instead
    // of 1.
    for (const DiscoveredModule &m :
         {DiscoveredModule{"a.b", 1, 5, {}}, DiscoveredModule{"a_b", 1, 5, {}},
          DiscoveredModule{"a-b", 1, 5, {}}, DiscoveredModule{"a.b", 11, 5, {}}}) {
        const QJsonObject config =
            QJsonDocument::fromJson(DiscoveryConfigs(kTopics, m).at(0).payload).object();
        const QString id = config["unique_id"].toString();
        QVERIFY2(QRegularExpression("^[A-Za-z0-9_-]+$").match(id).hasMatch(), qPrintable(id));
        ids.insert(id);
    }
    // A set holds equal ids once, so a size of 4 means that no two of the four are the same.
    QCOMPARE(ids.size(), 4);
}

void TestServeMqttUnits::setPayload_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("todo");   // what is written, "offset1=-0.5 ..."
    QTest::addColumn<QString>("error");  // the start of why not
    QTest::newRow("an offset") << QByteArray(R"({"offset1":-0.5})") << "offset1=-0.5"
                               << "";
    // The payload names type1 first, yet offset2 is expected first, so the assignments do not
    // follow the order in the payload. The type's name is taken in lower case and given back as
    // PT1000.
    QTest::newRow("a type by name and an offset")
        << QByteArray(R"({"type1":"pt1000","offset2":0.2})") << "offset2=0.2 type1=PT1000"
        << "";
    QTest::newRow("malformed") << QByteArray(R"({"offset1":)") << ""
                               << "not JSON";
    QTest::newRow("not an object") << QByteArray("[1]") << ""
                                   << "a JSON object";
    QTest::newRow("nothing") << QByteArray("{}") << ""
                             << "a JSON object";
    // A lone number is refused as not being JSON, whereas the array above gets past that step and
    // is refused for not being an object.
    QTest::newRow("a bare number") << QByteArray("-0.5") << ""
                                   << "not JSON";
    QTest::newRow("out of range") << QByteArray(R"({"offset1":99})") << ""
                                  << "offset1=99: 99";
    QTest::newRow("unknown name") << QByteArray(R"({"offset3":1})") << ""
                                  << "unknown name 'offset3'";
    QTest::newRow("read-only") << QByteArray(R"({"ch1":20})") << ""
                               << "ch1";
    // Apart from its length this payload would be accepted: 14 bytes, 4096 spaces and the closing
    // brace make 4111. Spaces count towards the limit like any other byte.
    QTest::newRow("too long") << "{\"offset1\":0.1" + QByteArray(4096, ' ') + "}"
                              << ""
                              << "longer than 4096 bytes";
    QTest::newRow("a true") << QByteArray(R"({"offset1":true})") << ""
                            << "offset1: a number";
    QTest::newRow("one good, one bad, none written")
        << QByteArray(R"({"offset1":0.1,"offset2":50})") << ""
        << "offset2=50";
    // The valid offset1 beside each line setting shows that such a name refuses everything and is
    // not just skipped.
    for (const char *name : {"address", "rate", "stop", "parity"}) {
        QTest::newRow(name)
            << QString(R"({"offset1":0.1,"%1":2})").arg(name).toUtf8() << ""
            << QString("%1: line settings are not written from the broker").arg(name);
    }
}

void TestServeMqttUnits::setPayload()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, todo);
    QFETCH(QString, error);
    QList<Assignment> asked;
    QString said;
    // A row with an empty error is one that must be accepted. The next line treats the two cases
    // apart because every string starts with an empty one, so startsWith alone would let a message
    // on success go by.
    QCOMPARE(ParseSetPayload(payload, asked, said), error.isEmpty());
    QVERIFY2(error.isEmpty() ? said.isEmpty() : said.startsWith(error), qPrintable(said));
    QStringList written;
    for (const Assignment &a : asked) written << AssignmentText(a);
    QCOMPARE(written.join(' '), todo);
}

void TestServeMqttUnits::spoolKeepsOrderAndSeqAcrossRuns()
{
    const QString path = TestRoot() + "/state/spool.db";
    QString error;
    {
        // The block ends the first Spool before the second opens the same path, so what the second
        // finds has come from the disk.
        Spool spool;
        QVERIFY2(spool.Open(path, 1000000, error), qPrintable(error));
        QList<SpooledSample> first{Sample("a", 1), Sample("a", 2), Sample("a", 1)};
        // Commit takes the rows to delete, then the samples to store, and writes seq and row back
        // into the list. The seq counts for each line and station by itself: a/1 gets 1, a/2 gets
        // 1, a/1 gets 2. The row rises across all of them and gives the order for sending.
        QVERIFY2(spool.Commit({}, first, error), qPrintable(error));
        QCOMPARE(first.at(0).seq, 1);
        QCOMPARE(first.at(1).seq, 1);
        QCOMPARE(first.at(2).seq, 2);
        QVERIFY(first.at(0).row < first.at(1).row && first.at(1).row < first.at(2).row);
        // The acknowledged go in the commit of the next samples.
        QList<SpooledSample> more{Sample("b", 1)};
        QVERIFY2(spool.Commit({first.at(0).row, first.at(1).row}, more, error), qPrintable(error));
        // Three were stored, two acknowledged and one added: a/1#2 and b/1#1 remain.
        QCOMPARE(spool.Count(), 2);
    }
    // Another run: what was not acknowledged is there, and the seqs go on.
    Spool spool;
    QVERIFY2(spool.Open(path, 1000000, error), qPrintable(error));
    QCOMPARE(spool.Count(), 2);
    QList<SpooledSample> second{Sample("a", 1), Sample("b", 1)};
    QVERIFY2(spool.Commit({}, second, error), qPrintable(error));
    // a/1 had reached 2 and b/1 had reached 1 in the first run. The seq of a/1 must not start
    // again, even though its first sample has been deleted.
    QCOMPARE(second.at(0).seq, 3);
    QCOMPARE(second.at(1).seq, 2);
    QStringList order;
    for (const SpooledSample &s : spool.From(0, 10))
        order << QString("%1/%2#%3").arg(s.line).arg(s.station).arg(s.seq);
    QCOMPARE(order, QStringList({"a/1#2", "b/1#1", "a/1#3", "b/1#2"}));
    // From takes a row to start at and the most samples to return. The values compared next are
    // ones that a wrong column type would spoil: a time beyond 32 bits and a negative reading.
    const SpooledSample back = spool.From(second.at(0).row, 1).at(0);
    QCOMPARE(back.id, quint16(23100));
    QCOMPARE(back.timeMs, 1799000000123);
    QCOMPARE(back.ch2, qint16(-200));
    QCOMPARE(spool.LastRow(), second.at(1).row);
    // A file that is no database is said, not taken.
    QVERIFY(WriteFile(TestRoot() + "/not.db", QByteArray(8192, 'x')));
    Spool other;
    QVERIFY(!other.Open(TestRoot() + "/not.db", 1000000, error));
    QVERIFY(!error.isEmpty());
}

void TestServeMqttUnits::spoolDropsTheOldestPastItsLimit()
{
    QString error;
    const QString path = TestRoot() + "/small.db";
    Spool spool;
    // The smallest limit allowed fills up soonest, so 1000 commits of five samples are enough to
    // pass it.
    QVERIFY2(spool.Open(path, MinSpoolLimitBytes, error), qPrintable(error));
    qint64 stored = 0;
    for (int batch = 0; batch < 1000; ++batch) {
        QList<SpooledSample> samples;  // what a turn of the loop brings
        for (int i = 0; i < 5; ++i) samples << Sample("a", 1 + i % 8);
        QVERIFY2(spool.Commit({}, samples, error), qPrintable(error));
        stored += samples.size();
        // The file and its write-ahead log together, as the disk holds them.
        const qint64 bytes = QFileInfo(path).size() + QFileInfo(path + "-wal").size();
        QVERIFY2(bytes <= MinSpoolLimitBytes, qPrintable(QString::number(bytes)));
    }
    // Without this the test could pass with the limit never reached. The next line then accounts
    // for all 5000 samples: each is either still there or counted as dropped.
    QVERIFY(spool.Dropped() > 0);
    QCOMPARE(spool.Count() + qint64(spool.Dropped()), stored);
    // The newest are kept, in order and without a gap.
    const QList<SpooledSample> kept = spool.From(0, int(stored));
    QCOMPARE(kept.size(), spool.Count());
    QCOMPARE(kept.last().row, spool.LastRow());
    // Together with the last row being LastRow(), steps of exactly 1 show that what was dropped
    // came off the old end and not from the middle.
    for (int i = 1; i < kept.size(); ++i) QCOMPARE(kept.at(i).row, kept.at(i - 1).row + 1);
}

void TestServeMqttUnits::spoolKeepsTheAnnouncedModule()
{
    const QString path = TestRoot() + "/announced.db";
    QString error;
    {
        Spool spool;
        QVERIFY2(spool.Open(path, 1000000, error), qPrintable(error));
        // An empty optional means that nothing is announced for this line and station. It is kept
        // apart from any ID, so no ID value has to stand for "none".
        QVERIFY(!spool.AnnouncedId("a", 1));
        QVERIFY2(spool.SetAnnouncedId("a", 1, quint16(7), error), qPrintable(error));
        QVERIFY2(spool.SetAnnouncedId("a", 2, quint16(8), error), qPrintable(error));
        // Setting nullopt takes the announcement back. Station 2 is set first so that there is
        // something to remove, and the second Spool must not find it again.
        QVERIFY2(spool.SetAnnouncedId("a", 2, std::nullopt, error), qPrintable(error));
        QList<SpooledSample> samples{Sample("a", 1)};
        // A sample for the same station is stored after its announcement, so the check after
        // reopening also shows that counting up the seq leaves the announced ID alone.
        QVERIFY(spool.Commit({}, samples, error));
    }
    Spool spool;
    QVERIFY2(spool.Open(path, 1000000, error), qPrintable(error));
    QCOMPARE(spool.AnnouncedId("a", 1), std::optional<quint16>(7));
    QVERIFY(!spool.AnnouncedId("a", 2));
    // Its seq is kept beside it.
    QList<SpooledSample> samples{Sample("a", 1)};
    QVERIFY(spool.Commit({}, samples, error));
    // The sample of the first run had seq 1, so this one continues with 2.
    QCOMPARE(samples.at(0).seq, 2);
}

// A broker that speaks MQTT 3.1.1 alone refuses a CONNECT of 5 as 3.1.1 says (CONNACK 1); the
// client connects again with 3.1.1 at once.
void TestServeMqttUnits::brokerOfMqtt311()
{
    QTcpServer broker;
    // No port is given, so the system picks a free one. The client below must therefore be built
    // after this call, when serverPort() is known.
    QVERIFY(broker.listen(QHostAddress::LocalHost));
    QList<int> levels;  // each CONNECT's protocol level
    // Runs once for each connection. The client is expected to make two, as the refusal ends the
    // first attempt.
    QObject::connect(&broker, &QTcpServer::newConnection, [&] {
        QTcpSocket *peer = broker.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [&levels, peer] {
            const QByteArray connect = peer->readAll();
            // Only a CONNECT is answered, and anything else the client sends is ignored. The
            // protocol level is at offset 8, after the packet type, one length byte and the name
            // MQTT with its two length bytes. One length byte is enough because the CONNECT here
            // is short.
            if (connect.size() < 9 || quint8(connect.at(0)) != 0x10) return;
            levels << connect.at(8);
            // The last byte is the answer: 01 refuses the protocol version and 00 accepts. Level 5
            // is MQTT 5 and level 4 is 3.1.1.
            peer->write(QByteArray::fromHex(connect.at(8) == 5 ? "20020001" : "20020000"));
        });
    });
    bool connected = false;
    // Declared after everything its callbacks and the broker refer to, so it is destroyed first
    // and cannot call into a variable that is gone.
    MqttClient client(
        {"127.0.0.1", broker.serverPort(), false, {}, {}, {}, "test", "t/status", "offline"},
        {[&] { connected = true; }, {}, {}, {}});
    client.Start();
    // Broker and client share this thread, so nothing moves until the event loop runs. This macro
    // runs it while it waits, for at most 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(connected, 10000);
    // Exactly one attempt with each level, the newer one first: the client neither repeats 5 after
    // the refusal nor starts with 4.
    QCOMPARE(levels, QList<int>({5, 4}));
    QVERIFY(client.Connected());
}

// A core application is enough, since nothing here has a window, but it is needed for the event
// loop behind the sockets.
KT84V_TEST_MAIN(QCoreApplication, TestServeMqttUnits)
#include "tst_serve_mqtt_units.moc"
