#include "sim/simport.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "serial/commtables.h"
#include "sim/simmodulecore.h"

namespace {

constexpr int kMaxRequestSize = 256;

struct SpeedCode {
    speed_t code;
    int rate;
};

constexpr SpeedCode kSpeeds[] = {
    {B300, 300},   {B600, 600},     {B1200, 1200},   {B2400, 2400},   {B4800, 4800},
    {B9600, 9600}, {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};

int RateOf(speed_t code)
{
    for (const SpeedCode &s : kSpeeds) {
        if (s.code == code) return s.rate;
    }
    return 0;
}

speed_t CodeOf(int rate)
{
    for (const SpeedCode &s : kSpeeds) {
        if (s.rate == rate) return s.code;
    }
    return B9600;
}

double CharTimeMsOf(const SimModuleCore &module)
{
    const double stopBits[] = {1.0, 1.5, 2.0};
    const int stop = qBound(0, module.StopIndex(), 2);
    return CharTimeMs(module.Rate(), stopBits[stop], module.ParityIndex() != 0);
}

}  // namespace

SimPort::SimPort(std::vector<SimModuleCore> &modules, QMutex &lock) : modules_(modules), lock_(lock)
{}

SimPort::~SimPort()
{
    Close();
}

bool SimPort::Open(QString *error)
{
    Close();
    char name[128] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        if (error)
            *error = QStringLiteral("openpty: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        master_ = slave_ = -1;
        return false;
    }
    // The module keeps the slave open too, so that the master does not hang up whenever the
    // tool closes its side. Raw at the module's own line settings until the tool sets its own.
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    {
        QMutexLocker locker(&lock_);
        const SimModuleCore &first = modules_.front();
        ::cfsetspeed(&tio, CodeOf(first.Rate()));
        if (first.StopIndex() == 2) tio.c_cflag |= CSTOPB;
    }
    ::tcsetattr(slave_, TCSANOW, &tio);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // A program started meanwhile (a test runs the tools) must not inherit the module's ends:
    // the line would not hang up when the module closes them.
    for (const int fd : {master_, slave_}) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    devicePath_ = QString::fromLocal8Bit(name);

    notifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SimPort::OnReadable);
    silence_ = new QTimer(this);
    silence_->setSingleShot(true);
    silence_->setTimerType(Qt::PreciseTimer);
    connect(silence_, &QTimer::timeout, this, &SimPort::OnRequestEnd);
    turnaround_ = new QTimer(this);
    turnaround_->setSingleShot(true);
    turnaround_->setTimerType(Qt::PreciseTimer);
    connect(turnaround_, &QTimer::timeout, this, &SimPort::StartAnswer);
    pace_ = new QTimer(this);
    pace_->setInterval(1);
    pace_->setTimerType(Qt::PreciseTimer);
    connect(pace_, &QTimer::timeout, this, &SimPort::OnPaceTick);
    return true;
}

void SimPort::Close()
{
    delete notifier_;
    delete silence_;
    delete turnaround_;
    delete pace_;
    notifier_ = nullptr;
    silence_ = turnaround_ = pace_ = nullptr;
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    master_ = slave_ = -1;
    request_.clear();
    answer_.clear();
    devicePath_.clear();
}

void SimPort::OnReadable()
{
    char chunk[512];
    for (;;) {
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n <= 0) break;
        request_.append(chunk, int(n));
    }
    // No request is longer than this; a longer run of bytes is noise, and only its tail can
    // still be the start of one.
    if (request_.size() > kMaxRequestSize) request_.remove(0, request_.size() - kMaxRequestSize);
    // A request ends after 3.5 character times of silence, long enough for the slowest module.
    double charMs = 0;
    {
        QMutexLocker locker(&lock_);
        for (const SimModuleCore &module : modules_) charMs = qMax(charMs, CharTimeMsOf(module));
    }
    silence_->start(qMax(2, int(std::ceil(3.5 * charMs))));
}

bool SimPort::LineMatches(int rate, int stopIndex) const
{
    // The master sees the speed and stop bits the tool set on the slave; parity does not
    // pass through a pseudo-terminal.
    termios tio{};
    if (::tcgetattr(master_, &tio) != 0) return false;
    const bool twoStop = (tio.c_cflag & CSTOPB) != 0;
    const bool stopMatches = stopIndex == 2 ? twoStop : (stopIndex == 0 && !twoStop);
    return RateOf(::cfgetospeed(&tio)) == rate && stopMatches;
}

void SimPort::OnRequestEnd()
{
    const QByteArray frame = std::exchange(request_, QByteArray());
    if (!answer_.isEmpty()) return;  // talking: a half-duplex module does not listen now
    QMutexLocker locker(&lock_);
    requests.append(frame);
    // Every module that answers (several for address 0) adds its answer to one burst, back to
    // back. On a real bus they would collide and garble; here they stay readable. They all
    // passed the line check, so the first one's character time paces the whole burst.
    int extraDelayMs = 0;
    for (SimModuleCore &module : modules_) {
        // Bytes sent at another rate or format reach a real module garbled; it stays silent.
        if (!LineMatches(module.Rate(), module.StopIndex())) continue;
        const QByteArray answer = module.HandleRequest(frame);
        if (answer.isEmpty()) continue;
        if (answer_.isEmpty()) answerCharMs_ = CharTimeMsOf(module);
        answer_ += module.faults.garbage + answer;
        extraDelayMs = qMax(extraDelayMs, module.faults.extraDelayMs);
    }
    if (answer_.isEmpty()) return;
    sent.append(answer_);
    turnaround_->start(SimTurnaroundMs + extraDelayMs);
}

void SimPort::StartAnswer()
{
    written_ = 0;
    paceClock_.start();
    pace_->start();
}

void SimPort::OnPaceTick()
{
    // Each byte goes out once its last bit would have crossed the wire at the module's rate.
    const double elapsed = double(paceClock_.nsecsElapsed()) / 1e6;
    const int due = qMin(int(answer_.size()), int(elapsed / answerCharMs_));
    if (due > written_) {
        const ssize_t n = ::write(master_, answer_.constData() + written_, size_t(due - written_));
        if (n > 0) written_ += int(n);
    }
    if (written_ < answer_.size()) return;
    pace_->stop();
    answer_.clear();
    QMutexLocker locker(&lock_);
    for (SimModuleCore &module : modules_) module.ApplyPendingLineSettings();
}
