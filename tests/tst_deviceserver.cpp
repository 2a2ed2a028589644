// The tests' own device server and network: ser2net serving the simulated module, reached
// through a relay that misbehaves on demand, proved with a plain socket before the tool's
// tests stand on them.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <memory>

#include "sim/simmoduleonpty.h"
#include "tests/support/deviceserver.h"
#include "tests/support/loopback.h"
#include "tests/support/tcprelay.h"
#include "tests/support/testenv.h"

namespace {

// Station 1's CH1 and CH2, and the module's answer: 25.3 and -20.0.
const QByteArray ReadTemps = QByteArray::fromHex("0103002800024403");
// Nine bytes: station, function and byte count, then 0x00fd = 253 tenths and 0xff38, which as a
// signed 16-bit number is -200 tenths, then the checksum. The row with one byte a segment counts
// on the nine.
const QByteArray TempsAnswer = QByteArray::fromHex("01030400fdff382be1");
constexpr int ReceiveTimeoutMs = 10000;

// A client socket on 127.0.0.1:port, closed when it goes.
class Client
{
public:
    // A failed socket() leaves socket_ negative; connected_ then stays false without a connect
    // being tried, and the destructor closes nothing.
    explicit Client(quint16 port) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        const sockaddr_in address = LoopbackAddress(port);
        connected_ =
            socket_ >= 0 &&
            ::connect(socket_, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }
    ~Client()
    {
        if (socket_ >= 0) ::close(socket_);
    }
    bool Connected() const { return connected_; }
    bool Write(const QByteArray &bytes)
    {
        // MSG_NOSIGNAL turns a write to a closed connection into a failed send; without it SIGPIPE
        // would end the whole test program. A partly accepted request counts as failed too.
        return ::send(socket_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) ==
               bytes.size();
    }
    // Reads until size bytes came, the other side closed, or ReceiveTimeoutMs passed.
    void Receive(int size)
    {
        QElapsedTimer waited;
        waited.start();
        while (received.size() < size && !closed && waited.elapsed() < ReceiveTimeoutMs) {
            pollfd wait = {socket_, POLLIN, 0};
            // A time-out or an interrupted poll goes back to the loop condition, which looks at
            // the clock again.
            if (::poll(&wait, 1, int(ReceiveTimeoutMs - waited.elapsed())) <= 0) continue;
            char buffer[256];
            const ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
            // Zero is an orderly end and a negative value an error; both count as closed. Bytes
            // that came before stay in received, which may also hold more than size, as one recv
            // takes up to 256.
            closed = got <= 0;
            if (got > 0) received.append(buffer, int(got));
        }
    }

    QByteArray received;
    bool closed = false;

private:
    int socket_;
    bool connected_ = false;
};

}  // namespace

class TestDeviceServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void relaysTheAnswer_data();
    void relaysTheAnswer();
    void rfc2217AccepterNegotiates();

private:
    SimModuleOnPty module_;
    std::unique_ptr<DeviceServer> server_;
};

// Values are in tenths of a degree, set before the module starts so that the first request already
// finds them. The server comes last, as it needs the path of the started module's device. A
// failure here makes Qt Test skip the test functions.
void TestDeviceServer::initTestCase()
{
    module_.Update([](SimModuleCore &m) {
        m.SetMeasured(1, 253);
        m.SetMeasured(2, -200);
    });
    QVERIFY(module_.Start());
    server_ = std::make_unique<DeviceServer>(module_.DevicePath());
    QString error;
    QVERIFY2(server_->Start(&error), qPrintable(error));
}

void TestDeviceServer::cleanupTestCase()
{
    // The server goes before the module whose device it serves; reset() is harmless if it was
    // never made.
    server_.reset();
    module_.Stop();
}

void TestDeviceServer::relaysTheAnswer_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("singleBytes");
    QTest::addColumn<QByteArray>("insertion");
    QTest::addColumn<int>("dropAfter");
    QTest::addColumn<QByteArray>("answer");  // without the insertion
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("earliestMs");  // from the request's write to the answer's last byte
    QTest::addColumn<int>("segments");    // written toward the client, at least

    QTest::newRow("as it comes") << 0 << false << QByteArray() << -1 << TempsAnswer << false << 0
                                 << 1;
    // The 1000 ms are the delay counted twice, 500 for the request and 500 for the answer.
    QTest::newRow("500 ms each way")
        << 500 << false << QByteArray() << -1 << TempsAnswer << false << 1000 << 1;
    QTest::newRow("one byte a segment")
        << 0 << true << QByteArray() << -1 << TempsAnswer << false << 0 << 9;
    QTest::newRow("a Telnet command inside")
        << 0 << false << QByteArray::fromHex("fff1") << -1 << TempsAnswer << false << 0 << 1;
    QTest::newRow("a line state inside") << 0 << false << QByteArray::fromHex("fffa2c6a60fff0")
                                         << -1 << TempsAnswer << false << 0 << 1;
    QTest::newRow("dropped after 4 bytes")
        << 0 << false << QByteArray() << 4 << TempsAnswer.left(4) << true << 0 << 1;
}

void TestDeviceServer::relaysTheAnswer()
{
    QFETCH(int, delayMs);
    QFETCH(bool, singleBytes);
    QFETCH(QByteArray, insertion);
    QFETCH(int, dropAfter);
    QFETCH(QByteArray, answer);
    QFETCH(bool, closes);
    QFETCH(int, earliestMs);
    QFETCH(int, segments);
    TcpRelay relay(server_->RawPort());
    QString error;
    QVERIFY2(relay.Start(&error), qPrintable(error));
    relay.SetDelayMs(delayMs);
    relay.SetSingleBytes(singleBytes);
    relay.SetInsertion(insertion, 3);
    relay.DropAfter(dropAfter);

    Client client(relay.Port());
    QVERIFY(client.Connected());
    QElapsedTimer sent;
    sent.start();
    QVERIFY(client.Write(ReadTemps));
    // A row that expects the close asks for one byte more than can come, so that Receive goes on
    // until it sees the connection end: 4 + 1 for the dropped answer. With the line state inside
    // it is 9 + 7 = 16.
    client.Receive(answer.size() + insertion.size() + (closes ? 1 : 0));
    const qint64 answeredMs = sent.elapsed();

    QByteArray rest = client.received;
    if (!insertion.isEmpty()) {
        const int at = rest.indexOf(insertion);
        // The insertion must have answer bytes on both sides; at either end it would not show that
        // a split answer survives.
        QVERIFY2(at > 0 && at + insertion.size() < rest.size(), rest.toHex(' ').constData());
        rest.remove(at, insertion.size());
    }
    QCOMPARE(rest.toHex(' '), answer.toHex(' '));
    QCOMPARE(client.closed, closes);
    QVERIFY2(answeredMs >= earliestMs, qPrintable(QString::number(answeredMs)));
    // The relay counts a write once it has returned, which may be after the client has read it.
    QTRY_VERIFY2_WITH_TIMEOUT(relay.SegmentsToClient() >= segments,
                              qPrintable(QString::number(relay.SegmentsToClient())), 2000);
    // The relay is made afresh for each row, so these counts cover this client alone.
    QCOMPARE(relay.Connections(), 1);
    QCOMPARE(relay.BytesFromClient(), ReadTemps.size());
}

void TestDeviceServer::rfc2217AccepterNegotiates()
{
    Client client(server_->Rfc2217Port());
    QVERIFY(client.Connected());
    QVERIFY(client.Write(QByteArray::fromHex("fffb2c")));  // WILL COM-PORT-OPTION
    // One byte is enough: 0xff opens a Telnet command, and the test leaves open which one the
    // accepter answers with.
    client.Receive(1);
    QVERIFY2(client.received.startsWith('\xff'), client.received.toHex(' ').constData());
}

KT84V_TEST_MAIN(QCoreApplication, TestDeviceServer)
#include "tst_deviceserver.moc"
