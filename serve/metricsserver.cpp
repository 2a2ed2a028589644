/*
 * Answers GET requests with the metrics text and with a small page that links to it. The routes
 * are set at construction and Listen then opens the port; each request for /metrics renders the
 * readings anew, so no text is kept between scrapes.
 */
#include "serve/metricsserver.h"

#include <QTcpServer>

#include "serve/metrics.h"
#include "serve/readings.h"

MetricsServer::MetricsServer(const QString &pollerName, const PlantReadings &readings,
                             std::function<QByteArray()> more)
{
    // readings is captured by reference and must outlive the server; the name and more are copied.
    http_.route(
        QStringLiteral("/metrics"), QHttpServerRequest::Method::Get, [pollerName, &readings, more] {
            // Written under the readings' lock, in about a millisecond for 64
            // modules.
            QByteArray text = readings.Read(
                [&](const QList<LineReading> &lines) { return MetricsText(pollerName, lines); });
            if (more) text += more();
            return QHttpServerResponse(MetricsContentType, text);
        });
    http_.route(QStringLiteral("/"), QHttpServerRequest::Method::Get, [] {
        return QHttpServerResponse(
            "text/html; charset=utf-8",
            "<!DOCTYPE html><html><head><title>kt84v-serve</title></head><body>"
            "<h1>kt84v-serve</h1><p><a href=\"/metrics\">Metrics</a></p></body></html>\n");
    });
}

bool MetricsServer::Listen(const QString &host, quint16 port, QString &error)
{
    const QHostAddress address = host == QLatin1String("*")           ? QHostAddress::Any
                                 : host == QLatin1String("localhost") ? QHostAddress::LocalHost
                                                                      : QHostAddress(host);
    // The unique_ptr frees the socket when listening fails; after success http_ owns it.
    auto tcp = std::make_unique<QTcpServer>();
    if (!tcp->listen(address, port)) {
        error = tcp->errorString();
        return false;
    }
    tcp_ = tcp.release();
    http_.bind(tcp_);  // takes it as a child
    return true;
}

quint16 MetricsServer::Port() const
{
    // 0 until Listen has succeeded; where port 0 was asked for, the one the system chose.
    return tcp_ ? tcp_->serverPort() : 0;
}
