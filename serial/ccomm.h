#pragma once
// The tool's serial port object, the line's one reader: it opens a port with rate, stop bits and
// parity, writes whole frames, and collects incoming bytes.
// - On a 50 ms polling tick it collects what the library holds, up to one buffer's worth. It
//   knows nothing of frames: a reception is complete when bytes have come and then more than
//   100 ms pass without another byte (more on a device server's line: SilenceMs), and OnComm
//   says so; the owner takes the bytes with GetData.
// - A master transaction takes what has come itself (TakeInput), between the ticks.
// - A device that goes away is told once (OnPortLost), whoever found it gone.
// - A device server's open waits on the network: StartOpen leaves it to the polling ticks and
//   OnOpened tells its end, so that the interface goes on meanwhile; OpenComm blocks for it.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QVector>
#include <memory>

#include "platform/tickclock.h"
#include "serial/lineguard.h"
#include "serial/porttable.h"
#include "serial/sio.h"

class Timer;

class cComm : public QObject
{
    Q_OBJECT
public:
    // Results of OpenComm; OpenPending of StartOpen only.
    enum OpenResult {
        OpenOk = 0,
        OpenFailed = 1,
        AlreadyOpen = 2,
        NoBaudCode = 3,
        OpenPending = 4
    };

    // A tick reads chunks of ReadChunkSize while they come full, at most BufferSize bytes.
    static constexpr int ReadChunkSize = 1024;
    // The collection's limit; bytes beyond it are dropped until the owner takes them.
    static constexpr int BufferSize = SioBufferBytes;
    static constexpr int PollIntervalMs = 50;
    static constexpr int OpenPollIntervalMs = 10;  // while an open waits (StartOpen)
    static constexpr quint32 SilenceTimeoutMs = 100;

    // Without arguments the object drives the real ports through Qt SerialPort on the system's
    // clock; a clock handed in must outlive the object.
    explicit cComm(std::unique_ptr<SioLibrary> library = {}, TickClock *clock = nullptr,
                   QObject *parent = nullptr);
    ~cComm() override;

    // Takes the owner's timer as the polling timer: stopped, 50 ms.
    void InitObject(Timer *oFrmTimer);

    // The numbers of the ports 1-100 that can be opened, ascending; returns their count.
    int GetComPortList(QVector<int> &outComPortList);

    // StopBit and Parity are list indexes: 0 one stop bit, 1 two; 0 none, 1 odd, 2 even. Blocks
    // until the open ends, for a program without an event loop.
    int OpenComm(int ComPort, int Baudrate, int StopBit, int Parity);
    // The same open without blocking: its result when it ends at once (a local port does), else
    // OpenPending, and the polling timer takes it on until OnOpened tells how it ended (a device
    // server's connection and settings). Nothing is read or written meanwhile.
    int StartOpen(int ComPort, int Baudrate, int StopBit, int Parity);
    bool Opening() const { return openStep_ != OpenStep::None; }
    // Closes the port, or ends the open under way: no OnOpened follows.
    void CloseComm();

    // Writes every byte of arrData; callers check PortOpen first. False when not all of them
    // went out: then no OnSend, and a lost device closes the port and raises OnPortLost.
    bool SendData(const QByteArray &arrData);
    // The same for a request whose answer is awaited for timeoutMs: the line's guard has it on
    // the line, and where the program may end with it there (SetLeaveDueOnEachRequest), what may
    // still come on the line is left for the port's next user before it goes out.
    bool SendRequest(const QByteArray &frame, int timeoutMs);

    // The bytes collected since the last call; the collection is emptied.
    QByteArray GetData();

    // Drops what has been collected and what the port holds now, and any reception waiting to
    // be reported: what comes next is the answer to what is written next.
    void DiscardInput();
    // What has been collected and what the port holds now, taken at once and reported by no
    // OnComm: for a reader that judges the bytes itself (a master transaction), and for a line
    // on which no answer is awaited.
    QByteArray TakeInput();
    // Blocks until input is waiting or ms have passed, for a program without an event loop; what
    // came is taken with TakeInput, and a lost device is told there.
    void WaitForInput(int ms);

    bool PortOpen() const { return portOpen_; }
    // Time of one character, in ms, at the line settings of the latest open.
    double CharTimeMs() const;
    // The line settings of the latest open: the rate, and the stop bits and parity as OpenComm
    // takes them.
    int Baudrate() const;
    int StopBit() const;
    int Parity() const;
    int DataLen() const { return int(buffer_.size()); }

    // The port number of the latest open.
    int PortNumber() const { return portNumber_; }
    // What port n's device is, before it is opened (serial/sio.h).
    PortKind Kind(int port) { return sio_->Kind(port); }
    TickClock &Clock() { return clock_; }

    // What the line of the latest open needs on top of a local port's timing (a device server's).
    LineAllowance Allowance() const { return allowance_; }
    // The silence that ends a reception on that line: SilenceTimeoutMs and the allowance's.
    quint32 SilenceMs() const { return SilenceTimeoutMs + quint32(allowance_.silenceMs); }

    // Why the latest open failed: a SioResult of the library (SIO_OK after a success).
    int LastOpenError() const { return lastOpenError_; }

    // When the line may carry the next request, for every user of it (serial/lineguard.h). An
    // open drops what the device holds and knows what its last user left due on the line; a
    // close leaves what is due for the next.
    LineGuard &Guard() { return guard_; }
    // For a program that may end at any request (a stop, a kill): what is due on the line is
    // left before each request goes out, not only at close.
    void SetLeaveDueOnEachRequest(bool on) { leaveDueOnEachRequest_ = on; }

public slots:
    // The polling timer's tick; public so that tests drive it directly.
    void PollTick();

signals:
    void OnComm();
    void OnSend(const QByteArray &SendBytes);
    // The device went away while open; the port has been closed already.
    void OnPortLost();
    // An open that StartOpen left pending has ended with result (OpenOk or OpenFailed).
    void OnOpened(int result);

private:
    // Where an open stands: the library's call it waits for.
    enum class OpenStep { None, Open, Line };

    // Takes the open on with result, of the library's call it waited for: OpenPending while the
    // library goes on, else how the open ended.
    int StepOpen(int result);
    // SIO_OK, or why the line could not be set: what follows the rate and character format.
    int SetPortParams();
    // The device went away: the port is closed and OnPortLost raised, once however often it is
    // found, by the polling tick or by a reader of TakeInput alike.
    void LosePort();
    // Leaves what is due on the line for the port's next user.
    void LeaveDue();
    // Collects what the library holds now.
    void ReadWaiting();
    void SetPolling(bool on);

    std::unique_ptr<SioLibrary> sio_;
    TickClock &clock_;
    LineGuard guard_;
    QPointer<Timer> oTimer_;

    QByteArray readChunk_;
    QByteArray buffer_;
    bool portOpen_ = false;
    int portNumber_ = 1;
    qint16 baudCode_ = 12;  // 9600
    qint16 parityCode_ = 0;
    qint16 dataBitsCode_ = 3;  // 8 data bits
    qint16 stopBitsCode_ = 0;
    qint16 hardwareFlow_ = 0;
    qint16 softwareFlow_ = 0;
    qint16 dtrState_ = 1;
    qint16 rtsState_ = 1;
    bool idle_ = true;
    quint32 lastReceptionTime_ = 0;
    int lastOpenError_ = SIO_OK;
    OpenStep openStep_ = OpenStep::None;
    LineAllowance allowance_;
    QString device_;  // of the latest open, as what is due on its line is kept under
    bool leaveDueOnEachRequest_ = false;
};
