#pragma once
// A connection to an MQTT broker through libmosquitto, driven by the thread's event loop: its
// socket under QSocketNotifiers, its keep-alive on a timer, never a thread of its own.
// - It connects, and after a failure or a loss connects again, 1 s after the first and doubling to
//   60 s; the reason is said once, and again only when it changes, so that a broker that refuses
//   the credentials is one line in the log.
// - A host name is looked up without waiting; the connect itself does not wait either.
// - The Last Will is given at every connect; Close publishes its payload itself before leaving.
// - It speaks MQTT 5, whose subscriptions keep a message's retained flag as it was published, or
//   3.1.1 to a broker that speaks no more; there a retained message is flagged only when the
//   subscription brings it, which is when it would come again at every connect.
// - Every publish is QoS 1: the broker's PUBACK calls published with the message's id. What was not
//   acknowledged when the connection went is gone from here: the caller sends it again.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QSocketNotifier;
struct mosquitto;

// Whether this build's libmosquitto speaks TLS (mqtts://).
bool MqttTlsAvailable();

struct MqttOptions {
    QString host;
    quint16 port = 1883;
    bool tls = false;
    QString ca;  // tls: the CA certificates; empty: the system's
    QString user;
    QString password;
    QString clientId;
    QString willTopic;  // retained, QoS 1
    QByteArray willPayload;
};

struct MqttHandlers {
    std::function<void()> connected;
    std::function<void()> disconnected;  // after connected only
    std::function<void(int mid)> published;
    std::function<void(const QString &topic, const QByteArray &payload, bool retained)> message;
};

class MqttClient
{
public:
    MqttClient(const MqttOptions &options, const MqttHandlers &handlers);
    ~MqttClient();  // leaves at once; the broker publishes the will

    void Start();
    bool Connected() const { return connected_; }
    // Its message id; -1 when it could not be handed over (no connection).
    int Publish(const QString &topic, const QByteArray &payload, bool retain);
    // QoS 1; a message that was published retained arrives so, also while subscribed.
    bool Subscribe(const QString &filter);
    // Publishes the will's payload on its topic, waits for its acknowledgement (at most timeoutMs)
    // and disconnects cleanly, so that the broker does not publish the will.
    void Close(int timeoutMs);

private:
    static void OnConnect(mosquitto *, void *self, int rc);
    static void OnDisconnect(mosquitto *, void *self, int rc);
    static void OnPublish(mosquitto *, void *self, int mid);
    static void OnMessage(mosquitto *, void *self, const struct mosquitto_message *message);

    void Connect();
    void ConnectTo(const QString &address);
    void Service(bool read);
    void Watch();
    // The connection failed or went: the reason said once, a new try after the back-off.
    void Failed(const QString &why);
    void Drop();

    const MqttOptions options_;
    const MqttHandlers handlers_;
    QObject context_;  // of the host name's lookup, which ends with the client
    std::unique_ptr<mosquitto, void (*)(mosquitto *)> mosq_;
    // The connection dropped last: its library may still be in the callback that dropped it.
    std::unique_ptr<mosquitto, void (*)(mosquitto *)> retired_;
    std::unique_ptr<QSocketNotifier> reader_;
    std::unique_ptr<QSocketNotifier> writer_;
    QTimer misc_;       // keep-alive, and the connect's time-out
    QTimer reconnect_;  // the back-off
    bool connected_ = false;
    bool closing_ = false;
    int failures_ = 0;
    int waitingFor_ = -1;       // the message id Close waits for
    int protocol_ = 5;          // MQTT_PROTOCOL_V5, or V311 once the broker has refused 5
    QElapsedTimer connecting_;  // since the connect began
    QString lastFailure_;
};
