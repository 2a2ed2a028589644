#pragma once
// The device search: tries ports 1 to 16 and on each a list of rates, one stop bit and no
// parity (a raw device server's port, whose rate is set in the server, once at the panel's rate);
// at each attempt it opens the borrowed port object, writes the probe and waits for an answer. A
// state machine stepped by the borrowed timer; it reports by its four events and leaves all display
// to its owner.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QVector>

#include "serial/porttable.h"

class Timer;
class cComm;

class cAutoComm : public QObject
{
    Q_OBJECT
public:
    // Connecting: the attempt's port opens (a device server's), and the port object's OnOpened
    // takes the attempt on.
    enum State { Idle = 0, NextAttempt = 1, Waiting = 2, Answered = 3, Connecting = 4 };

    // The probe: a read of registers 0-4 at station 0, which every module answers.
    static QByteArray ProbeFrame();
    // Time the module takes after a request's end (3.5 characters) before it answers.
    static constexpr int ModuleTurnaroundMs = 10;

    explicit cAutoComm(QObject *parent = nullptr);

    // Binds the port object, the step timer and the probe frame; the search does not start.
    void InitComm(cComm *oFrmComm, Timer *oFrmTimer, const QByteArray &arrSendBuff);
    // The rate a raw device server's port is tried at: the tool cannot set its line, so the
    // rate the user has chosen is the only one worth an attempt. 9600 unless set.
    void SetPanelBaudrate(int rate) { panelRate_ = rate; }
    // The first attempt comes one timer interval (300 ms) later.
    void StartAutoDetect();
    // Ends the search at once: no further event is raised and the port is closed.
    void Stop();

    // The line of the current attempt, stop bits and parity as the port object's codes.
    int ComPort() const { return comPort_; }
    int Baudrate() const;
    int StopBits() const;
    int Parity() const;
    // Rates tried on every port, in order: the module's, but the one the tool offers no line at;
    // one the serial library has no code for (56000) is passed over.
    const QVector<int> &BaudList() const { return baudList_; }
    int DetectState() const { return detectState_; }

    // How long an attempt at the rate waits for an answer to be reported, on a line that needs
    // allowance on top of a local port's timing.
    int AttemptWaitMs(int rate, const LineAllowance &allowance = {}) const;

public slots:
    // The step timer's tick; public so that tests drive it directly.
    void oTimer_Timer();

signals:
    // Before the one attempt on a raw device server's port, at the panel's rate.
    void OnlyPanelRate(int CurCommPort, int CurBaudrate);
    void StartDetect(int CurCommPort, int CurBaudrate);
    void EndDetect(int CurCommPort, int CurBaudrate, bool isOK);
    // isContinue is false on entry; a handler sets it to go on searching.
    void RecvData(const QByteArray &outData, bool &isContinue);
    void AllOK();

private:
    void oComm_OnComm();
    void oComm_OnOpened();
    int LastBaudIndex() const;
    // Steps ComPort and the rate on to the next attempt; false when every port has been tried.
    bool MoveToNextAttempt();
    void StartNextAttempt();
    // Once the attempt's open has ended: the probe on an open port, else on to the next port.
    void ProbeOpenedPort();
    void WaitRanOut();
    void ReportAnswer();
    void Accept(const QByteArray &answer);
    void StepAgainSoon();
    void RunTimer(int ms);
    // Lets the interface process pending events; false when the search may not go on.
    bool LetEventsThrough();

    QPointer<cComm> oComm_;
    QPointer<Timer> oTimer_;
    QVector<int> baudList_;
    QVector<int> ratesHere_;  // tried on the current port
    bool rawHere_ = false;    // it is a raw device server's
    int panelRate_ = 9600;
    QByteArray probe_;
    QByteArray received_;
    int detectState_ = Idle;
    int comPort_ = 0;
    int baudIndex_ = -1;
    bool stopped_ = false;
};
