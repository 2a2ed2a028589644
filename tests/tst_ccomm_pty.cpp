// The serial port object on the real adapter, against the simulated module on a
// pseudo-terminal.

#include <QSignalSpy>

#include "codec/frame.h"
#include "platform/timers.h"
#include "serial/ccomm.h"
#include "sim/simmoduleonpty.h"
#include "tests/support/testenv.h"

namespace {

constexpr int kPort = 5;
constexpr int kAnswerWaitMs = 3000;  // an answer takes about 250 ms; generous for loaded machines

struct Port {
    Port() { comm.InitObject(&timer); }
    Timer timer{SystemTimers()};
    cComm comm;
};

}  // namespace

class TestCCommPty : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void answersAtItsRate();
    void silentAtAnotherRate();
    void secondOpenFails();
    void portList();
    void lostWhenModuleGoes();

private:
    std::unique_ptr<SimModuleOnPty> sim_;
};

void TestCCommPty::init()
{
    sim_ = std::make_unique<SimModuleOnPty>();
    QVERIFY(sim_->Start());
    MapPorts({{kPort, sim_->DevicePath()}});
}

void TestCCommPty::answersAtItsRate()
{
    Port port;
    QSignalSpy complete(&port.comm, &cComm::OnComm);
    QCOMPARE(port.comm.OpenComm(kPort, 9600, 0, 0), int(cComm::OpenOk));
    port.comm.SendData(MakeFrame("01 03 00 28 00 01"));

    QVERIFY(complete.wait(kAnswerWaitMs));
    QTest::qWait(400);  // well past the silence rule: still one reception
    QCOMPARE(complete.count(), 1);
    QCOMPARE(GetHEXString(port.comm.GetData()), QString("01 03 02 00 FD 79 C5"));
    QCOMPARE(sim_->TakeRequests(), QList<QByteArray>{MakeFrame("01 03 00 28 00 01")});
}

void TestCCommPty::silentAtAnotherRate()
{
    Port port;
    QSignalSpy complete(&port.comm, &cComm::OnComm);
    QCOMPARE(port.comm.OpenComm(kPort, 19200, 0, 0), int(cComm::OpenOk));
    port.comm.SendData(MakeFrame("01 03 00 28 00 01"));
    QVERIFY(!complete.wait(1500));
    QCOMPARE(port.comm.DataLen(), 0);
    // The request did reach the module; it only did not understand it.
    QCOMPARE(sim_->TakeRequests().size(), 1);
}

void TestCCommPty::secondOpenFails()
{
    Port first;
    Port second;
    QCOMPARE(first.comm.OpenComm(kPort, 9600, 0, 0), int(cComm::OpenOk));
    QCOMPARE(second.comm.OpenComm(kPort, 9600, 0, 0), int(cComm::OpenFailed));
    QCOMPARE(second.comm.LastOpenError(), int(SIO_BUSY));
    QVERIFY(!second.comm.PortOpen());

    // Through a symlink too: the lock is the device's, not the path's.
    QVERIFY(sim_->PlaceLink(TestRoot() + "/kt84v-link"));
    MapPorts({{kPort, sim_->DevicePath()}, {6, TestRoot() + "/kt84v-link"}});
    QCOMPARE(second.comm.OpenComm(6, 9600, 0, 0), int(cComm::OpenFailed));
    QCOMPARE(second.comm.LastOpenError(), int(SIO_BUSY));

    first.comm.CloseComm();
    QCOMPARE(second.comm.OpenComm(6, 9600, 0, 0), int(cComm::OpenOk));
}

void TestCCommPty::portList()
{
    QVERIFY(sim_->PlaceLink(TestRoot() + "/kt84v-link"));
    MapPorts({{2, sim_->DevicePath()},
              {4, TestRoot() + "/no-such-device"},
              {9, TestRoot() + "/kt84v-link"}});
    Port port;
    QVector<int> list;
    QCOMPARE(port.comm.GetComPortList(list), 2);
    QCOMPARE(list, (QVector<int>{2, 9}));
    QCOMPARE(port.comm.LastOpenError(), int(SIO_OK));                 // listing is not an open
    QCOMPARE(port.comm.OpenComm(2, 9600, 0, 0), int(cComm::OpenOk));  // closed again after it
}

void TestCCommPty::lostWhenModuleGoes()
{
    Port port;
    QSignalSpy lost(&port.comm, &cComm::OnPortLost);
    QCOMPARE(port.comm.OpenComm(kPort, 9600, 0, 0), int(cComm::OpenOk));
    sim_->Stop();
    QVERIFY(lost.wait(kAnswerWaitMs));
    QVERIFY(!port.comm.PortOpen());
    QTest::qWait(300);
    QCOMPARE(lost.count(), 1);

    // Back on a new device: the same object opens it.
    QVERIFY(sim_->Start());
    MapPorts({{kPort, sim_->DevicePath()}});
    QSignalSpy complete(&port.comm, &cComm::OnComm);
    QCOMPARE(port.comm.OpenComm(kPort, 9600, 0, 0), int(cComm::OpenOk));
    port.comm.SendData(MakeFrame("01 03 00 28 00 01"));
    QVERIFY(complete.wait(kAnswerWaitMs));
    QCOMPARE(GetHEXString(port.comm.GetData()), QString("01 03 02 00 FD 79 C5"));
}

KT84V_TEST_MAIN(QCoreApplication, TestCCommPty)
#include "tst_ccomm_pty.moc"
