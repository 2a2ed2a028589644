#pragma once
// A test's own MQTT broker (Debian's mosquitto) on 127.0.0.1, and its command-line clients
// (mosquitto_sub, mosquitto_pub) as a party independent of the code under test.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

#include "tests/support/testenv.h"

// mosquitto in a folder of its own under the test's, its sessions and retained messages kept
// there across a restart. With a user, only that user with that password is let in.
class TestBroker
{
public:
    explicit TestBroker(const QString &user = QString(), const QString &password = QString());
    ~TestBroker() { Stop(); }
    // The first start takes a free port; a later one the same port again. False, with what
    // mosquitto said, when it does not listen within a generous time.
    bool Start(QString &error);
    // Ends it by its process id and waits: it saves what it keeps first.
    void Stop();
    quint16 Port() const { return port_; }
    QString Log();        // what it said since its last start: its clients as they connect
    QString Url() const;  // mqtt://127.0.0.1:PORT
    // What a client needs to reach it: -h, -p and, for a user, -u and -P.
    QStringList ClientArguments() const;
    TestBroker(const TestBroker &) = delete;
    TestBroker &operator=(const TestBroker &) = delete;

private:
    QString folder_;
    QString user_;
    QString password_;
    quint16 port_ = 0;
    TestProcess process_;
    QString log_;  // what it said since its last start
};

struct MqttMessage {
    bool retained = false;  // as delivered: set for what the broker kept, sent on subscribing
    QString topic;
    QByteArray payload;
};

// mosquitto_sub on topic filters, collecting what arrives. With a session name it keeps a QoS 1
// session that the broker holds while either of them is away, so that nothing is missed.
class MqttSubscriber
{
public:
    MqttSubscriber(const TestBroker &broker, const QStringList &filters,
                   const QString &session = QString());
    ~MqttSubscriber();
    // True once the broker (started) acknowledged its subscriptions.
    bool Start(QString &error);
    // Every message so far, in the order they arrived; with a topic, those on it.
    QList<MqttMessage> Messages(const QString &topic = QString());
    // How many times it connected (it connects again after a broker restart).
    int Connections();
    // Waits up to ms (generous) for done to hold on the messages so far.
    bool WaitFor(const std::function<bool(const QList<MqttMessage> &)> &done, int ms = 60000);
    // Waits for a message on topic with that payload.
    bool WaitFor(const QString &topic, const QByteArray &payload, int ms = 60000);
    MqttSubscriber(const MqttSubscriber &) = delete;
    MqttSubscriber &operator=(const MqttSubscriber &) = delete;

private:
    void Read();

    const TestBroker &broker_;
    QStringList arguments_;  // after the broker's
    TestProcess process_;
    QByteArray pending_;  // a line not yet ended
    QList<MqttMessage> messages_;
    int connections_ = 0;
    int subscriptions_ = 0;
};

// The retained messages on filters, topic to payload, as a client subscribing now gets them.
QMap<QString, QByteArray> RetainedMessages(const TestBroker &broker, const QStringList &filters);

// Publishes payload on topic at QoS 1; false when mosquitto_pub failed.
bool Publish(const TestBroker &broker, const QString &topic, const QByteArray &payload,
             bool retained = false);
