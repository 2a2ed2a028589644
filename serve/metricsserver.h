#pragma once
// Where Prometheus scrapes: /metrics over HTTP (Qt HttpServer), the readings as they stand at
// each request; / says where the metrics are. Any other path is not found.

#include <QByteArray>
#include <QHttpServer>
#include <QString>
#include <functional>

class PlantReadings;
class QTcpServer;

class MetricsServer
{
public:
    // more: families of the other outputs, written after the readings'.
    MetricsServer(const QString &pollerName, const PlantReadings &readings,
                  std::function<QByteArray()> more = {});

    // Listens on host ("*" every interface, "localhost", or an IP address) and port (0: any
    // free one); false with the system's reason in error.
    bool Listen(const QString &host, quint16 port, QString &error);
    quint16 Port() const;

private:
    QHttpServer http_;
    QTcpServer *tcp_ = nullptr;  // owned by http_
};
