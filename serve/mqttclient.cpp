/*
 * Runs a libmosquitto client inside the Qt event loop, without a thread of its own. Socket
 * notifiers call the library when the socket is ready, and a timer drives its keep-alive and the
 * connect timeout. Each attempt builds a new library client in ConnectTo; the static callbacks
 * find this object through the user data and pass events to the handlers. Errors lead to Failed,
 * which drops the connection, tells the owner if it had been up, and starts the next attempt after
 * a growing wait. Close ends this for good.
 */
#include "serve/mqttclient.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "serve/schedule.h"
#include "serve/servelog.h"

namespace {

constexpr int kKeepAliveS = 30;
constexpr int kConnectTimeoutMs = 15000;  // from the connect to the broker's CONNACK

void InitLibrary()
{
    // Both MqttTlsAvailable and the constructor come through here, and the library is to be
    // initialised once, before any other call to it.
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// The library's text without its full stop, as the log's other reasons stand.
QString ErrorText(int rc)
{
    // For MOSQ_ERR_ERRNO the reason is in errno, so this has to be called before anything else can
    // change it.
    QString text = rc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(std::strerror(errno))
                                        : QString::fromUtf8(mosquitto_strerror(rc));
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}

}  // namespace

bool MqttTlsAvailable()
{
    InitLibrary();
    // A client made only to try the option, which a library built without TLS refuses. Destroying
    // a null client does nothing.
    mosquitto *probe = mosquitto_new(nullptr, true, nullptr);
    const bool tls =
        probe && mosquitto_int_option(probe, MOSQ_OPT_TLS_USE_OS_CERTS, 1) == MOSQ_ERR_SUCCESS;
    mosquitto_destroy(probe);
    return tls;
}

MqttClient::MqttClient(const MqttOptions &options, const MqttHandlers &handlers)
    : options_(options),
      handlers_(handlers),
      mosq_(nullptr, mosquitto_destroy),
      retired_(nullptr, mosquitto_destroy)
{
    InitLibrary();
    misc_.setInterval(1000);
    // The library expects this call about once a second: it sends the pings and notices when their
    // answers stay away. A ping may be left to write, hence Watch at the end.
    QObject::connect(&misc_, &QTimer::timeout, &context_, [this] {
        if (!mosq_) return;
        if (!connected_ && connecting_.hasExpired(kConnectTimeoutMs))
            return Failed(QStringLiteral("no answer from the broker"));
        const int rc = mosquitto_loop_misc(mosq_.get());
        if (!mosq_) return;  // its keep-alive ran out: OnDisconnect has been
        if (rc != MOSQ_ERR_SUCCESS) return Failed(ErrorText(rc));
        Watch();
    });
    reconnect_.setSingleShot(true);
    QObject::connect(&reconnect_, &QTimer::timeout, &context_, [this] { Connect(); });
}

MqttClient::~MqttClient()
{
    // Cuts the user data first, so destroying the library client afterwards cannot call back into
    // this object.
    Drop();
}

void MqttClient::Start()
{
    Connect();
}

void MqttClient::Connect()
{
    // A numeric address needs no lookup. A name is looked up in the background, and the result
    // comes through the event loop.
    if (!QHostAddress(options_.host).isNull()) return ConnectTo(options_.host);
    QHostInfo::lookupHost(options_.host, &context_, [this](const QHostInfo &info) {
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
            return Failed(
                QStringLiteral("cannot find %1: %2").arg(options_.host, info.errorString()));
        // A certificate names the host, so TLS connects by the name: the library looks it up
        // again, waiting, but only once it has just been found.
        ConnectTo(options_.tls ? options_.host : info.addresses().first().toString());
    });
}

void MqttClient::ConnectTo(const QString &address)
{
    Drop();
    // The client of the last attempt can be freed here, as connects start from the owner, a timer
    // or a lookup, not from inside one of its callbacks.
    retired_.reset();
    // true asks for a clean session: the broker keeps neither subscriptions nor unacknowledged
    // messages from one connection to the next.
    mosq_.reset(mosquitto_new(options_.clientId.toUtf8().constData(), true, this));
    if (!mosq_) return Failed(QStringLiteral("out of memory"));
    mosquitto *m = mosq_.get();
    mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, protocol_);
    mosquitto_connect_callback_set(m, OnConnect);
    mosquitto_disconnect_callback_set(m, OnDisconnect);
    mosquitto_publish_callback_set(m, OnPublish);
    mosquitto_message_callback_set(m, OnMessage);
    // The will travels in the CONNECT packet, so it has to be set before connecting, as do the
    // credentials and TLS. It is sent with QoS 1 and retained.
    const QByteArray will = options_.willTopic.toUtf8();
    mosquitto_will_set(m, will.constData(), int(options_.willPayload.size()),
                       options_.willPayload.constData(), 1, true);
    if (!options_.user.isEmpty())
        mosquitto_username_pw_set(
            m, options_.user.toUtf8().constData(),
            options_.password.isEmpty() ? nullptr : options_.password.toUtf8().constData());
    if (options_.tls) {
        // Without a CA file the system's certificates are used.
        const int rc = options_.ca.isEmpty()
                           ? mosquitto_int_option(m, MOSQ_OPT_TLS_USE_OS_CERTS, 1)
                           : mosquitto_tls_set(m, options_.ca.toLocal8Bit().constData(), nullptr,
                                               nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            return Failed(QStringLiteral("TLS cannot be set up: %1").arg(ErrorText(rc)));
    }
    connecting_.start();
    const int rc =
        mosquitto_connect_async(m, address.toUtf8().constData(), options_.port, kKeepAliveS);
    if (rc != MOSQ_ERR_SUCCESS) return Failed(ErrorText(rc));
    // The socket exists only after the connect call. The connection is not up yet: connected_
    // waits for the broker's answer in OnConnect.
    const qintptr socket = mosquitto_socket(m);
    reader_ = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    writer_ = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
    QObject::connect(reader_.get(), &QSocketNotifier::activated, &context_,
                     [this] { Service(true); });
    QObject::connect(writer_.get(), &QSocketNotifier::activated, &context_,
                     [this] { Service(false); });
    misc_.start();
    Watch();
}

void MqttClient::Service(bool read)
{
    if (!mosq_) return;
    const int rc =
        read ? mosquitto_loop_read(mosq_.get(), 1) : mosquitto_loop_write(mosq_.get(), 1);
    // Drop may have run inside the library call and emptied mosq_; the failure has then been dealt
    // with, and rc must not start a second one.
    if (!mosq_) return;  // a callback in it closed the connection
    if (rc != MOSQ_ERR_SUCCESS) return Failed(ErrorText(rc));
    Watch();
}

// Writing is watched only while there is something to write, or the socket would wake the loop
// all the time.
void MqttClient::Watch()
{
    if (writer_ && mosq_) writer_->setEnabled(mosquitto_want_write(mosq_.get()));
}

// Returns the message ID that the published handler later gets with the PUBACK, as everything goes
// out with QoS 1, or -1. When the library refuses the message, the disconnected handler has
// already run before -1 is returned.
int MqttClient::Publish(const QString &topic, const QByteArray &payload, bool retain)
{
    if (!connected_) return -1;
    int mid = 0;
    const int rc = mosquitto_publish(mosq_.get(), &mid, topic.toUtf8().constData(),
                                     int(payload.size()), payload.constData(), 1, retain);
    if (rc != MOSQ_ERR_SUCCESS) {
        Failed(ErrorText(rc));
        return -1;
    }
    // What the library could not write at once waits in its queue, and the write notifier may be
    // off.
    Watch();
    return mid;
}

bool MqttClient::Subscribe(const QString &filter)
{
    if (!connected_) return false;
    const QByteArray topic = filter.toUtf8();
    // MQTT 5 brokers clear the retain flag on messages forwarded to an existing subscription
    // unless asked to keep it; with the option, the receiver can tell a retained message in either
    // case.
    const int rc = protocol_ == MQTT_PROTOCOL_V5
                       ? mosquitto_subscribe_v5(mosq_.get(), nullptr, topic.constData(), 1,
                                                MQTT_SUB_OPT_RETAIN_AS_PUBLISHED, nullptr)
                       : mosquitto_subscribe(mosq_.get(), nullptr, topic.constData(), 1);
    if (rc != MOSQ_ERR_SUCCESS) {
        Failed(ErrorText(rc));
        return false;
    }
    Watch();
    return true;
}

void MqttClient::Close(int timeoutMs)
{
    reconnect_.stop();
    if (!connected_) return Drop();
    // From here neither Failed nor OnDisconnect starts another attempt.
    closing_ = true;
    // The broker discards the will at a proper disconnect, so the same message is published by
    // hand.
    const int mid = Publish(options_.willTopic, options_.willPayload, true);
    QDeadlineTimer deadline(timeoutMs);
    bool acknowledged = false;
    // Waits in the loop for this one PUBACK; the rest goes on being served meanwhile.
    while (mid >= 0 && connected_ && !acknowledged && !deadline.hasExpired()) {
        // OnPublish sets this to -1 when the PUBACK for mid arrives. Callbacks run only inside
        // processEvents, so setting it just before is early enough.
        waitingFor_ = mid;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        acknowledged = waitingFor_ < 0;
    }
    if (connected_) {
        mosquitto_disconnect(mosq_.get());
        // Pushes the DISCONNECT packet out now, as the notifiers go with Drop.
        mosquitto_loop_write(mosq_.get(), 1);
    }
    Drop();
}

void MqttClient::Failed(const QString &why)
{
    // Read before Drop clears it: only a connection that was up is reported to the owner.
    const bool wasConnected = connected_;
    Drop();
    if (wasConnected) {
        ServeLog(QStringLiteral("mqtt: the connection to %1:%2 went: %3")
                     .arg(options_.host)
                     .arg(options_.port)
                     .arg(why));
        // A fresh start for the count and the log: the first retry waits BackoffMs(0, 1), and its
        // failure is logged even if the reason was seen before. While attempts go on failing the
        // count grows to 2, 3 and so on, and a repeated reason is logged once.
        lastFailure_.clear();
        failures_ = 0;
        if (handlers_.disconnected) handlers_.disconnected();
    } else if (why != lastFailure_) {
        ServeLog(QStringLiteral("mqtt: %1:%2: %3; trying again, less often the longer it fails")
                     .arg(options_.host)
                     .arg(options_.port)
                     .arg(why));
        lastFailure_ = why;
    }
    if (closing_) return;
    reconnect_.start(int(BackoffMs(0, ++failures_)));
}

void MqttClient::Drop()
{
    connected_ = false;
    misc_.stop();
    reader_.reset();
    writer_.reset();
    if (mosq_) {
        mosquitto_user_data_set(mosq_.get(), nullptr);  // its late callbacks reach no one
        // Drop can be reached from inside a callback of this very client, so it is only put aside;
        // destroying it here would free memory the library returns to.
        retired_ = std::move(mosq_);
    }
}

void MqttClient::OnConnect(mosquitto *, void *self, int rc)
{
    auto *client = static_cast<MqttClient *>(self);
    if (!client) return;
    // The broker does not speak version 5, which a 3.1.1 broker says with code 1. The next attempt
    // follows at once and does not count as a failure; protocol_ stays at 3.1.1 for later connects
    // too.
    if ((rc == 1 || rc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION) &&
        client->protocol_ == MQTT_PROTOCOL_V5) {
        ServeLog(QStringLiteral("mqtt: %1:%2 speaks MQTT 3.1.1, not 5: connecting so")
                     .arg(client->options_.host)
                     .arg(client->options_.port));
        client->protocol_ = MQTT_PROTOCOL_V311;
        client->Drop();
        client->reconnect_.start(0);
        return;
    }
    if (rc != 0)
        return client->Failed(QStringLiteral("the broker refused the connection: %1")
                                  .arg(QString::fromUtf8(mosquitto_reason_string(rc))));
    // Set before the handler runs, since Publish and Subscribe refuse to work without it.
    client->connected_ = true;
    client->failures_ = 0;
    client->lastFailure_.clear();
    ServeLog(QStringLiteral("mqtt: connected to %1:%2")
                 .arg(client->options_.host)
                 .arg(client->options_.port));
    if (client->handlers_.connected) client->handlers_.connected();
}

void MqttClient::OnDisconnect(mosquitto *, void *self, int rc)
{
    auto *client = static_cast<MqttClient *>(self);
    // 0 stands for a disconnect this side asked for. Outside Close nobody did, so it is reported
    // as a lost connection and not as success.
    if (client && !client->closing_) client->Failed(ErrorText(rc == 0 ? MOSQ_ERR_CONN_LOST : rc));
}

void MqttClient::OnPublish(mosquitto *, void *self, int mid)
{
    auto *client = static_cast<MqttClient *>(self);
    if (!client) return;
    // Ends the wait in Close when this is its status message; the handler is told of every ID all
    // the same.
    if (mid == client->waitingFor_) client->waitingFor_ = -1;
    if (client->handlers_.published) client->handlers_.published(mid);
}

void MqttClient::OnMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    auto *client = static_cast<MqttClient *>(self);
    if (!client || !client->handlers_.message) return;
    // Topic and payload are copied, as the library frees the message once the callback returns.
    client->handlers_.message(
        QString::fromUtf8(message->topic),
        QByteArray(static_cast<const char *>(message->payload), message->payloadlen),
        message->retain);
}
