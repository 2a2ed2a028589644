#include "sim/simport.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

#include "platform/timers.h"
#include "sim/simmodulecore.h"

namespace {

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

}  // namespace

SimPort::SimPort(std::vector<SimModuleCore> &modules, QMutex &lock)
    : modules_(modules),
      lock_(lock),
      responder_(new SimResponder(
          modules, lock, SystemTimers(),
          {[this](const SimModuleCore &module) { return LineMatches(module); },
           [this](const QByteArray &bytes) {
               return int(::write(master_, bytes.constData(), size_t(bytes.size())));
           }},
          this))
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
    return true;
}

void SimPort::Close()
{
    delete notifier_;
    notifier_ = nullptr;
    responder_->Reset();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    master_ = slave_ = -1;
    devicePath_.clear();
}

void SimPort::OnReadable()
{
    char chunk[512];
    QByteArray bytes;
    for (;;) {
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n <= 0) break;
        bytes.append(chunk, int(n));
    }
    responder_->Hear(bytes);
}

bool SimPort::LineMatches(const SimModuleCore &module) const
{
    // The master sees the speed and stop bits the tool set on the slave.
    termios tio{};
    if (::tcgetattr(master_, &tio) != 0) return false;
    return ModuleHears(module, RateOf(::cfgetospeed(&tio)), (tio.c_cflag & CSTOPB) != 0);
}
