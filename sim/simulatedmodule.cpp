/*
 * Serves one simulated module on a pseudo-terminal from a background thread and lets the caller
 * inspect or change it meanwhile. Opening, closing and deleting the port are queued to its thread
 * and waited for, while the module's state and the lists of requests and sent bytes are reached
 * directly, under the lock shared with the port. Stopping keeps the link's path, so the next start
 * places it again for the new device.
 */
#include "sim/simulatedmodule.h"

#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <cerrno>
#include <cstring>

#include "sim/simport.h"

SimulatedModule::SimulatedModule()
{
    thread_.setObjectName("kt84v-sim");
    thread_.start();
    port_ = new SimPort(module_, lock_);
    port_->moveToThread(&thread_);
}

SimulatedModule::~SimulatedModule()
{
    Stop();
    QMetaObject::invokeMethod(
        port_, [this] { delete port_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

bool SimulatedModule::Start(QString *error)
{
    bool ok = false;
    QString path;
    // Waiting for the call keeps the locals it captures by reference alive while the other thread
    // fills them.
    QMetaObject::invokeMethod(
        port_,
        [&] {
            ok = port_->Open(error);
            path = port_->DevicePath();
        },
        Qt::BlockingQueuedConnection);
    devicePath_ = path;
    // A link that cannot be placed is told through error alone; the result stands for the
    // terminal.
    if (ok && !linkPath_.isEmpty()) PlaceLink(linkPath_, error);
    return ok;
}

void SimulatedModule::Stop()
{
    QMetaObject::invokeMethod(
        port_, [this] { port_->Close(); }, Qt::BlockingQueuedConnection);
    devicePath_.clear();
    RemoveLink();
}

QString SimulatedModule::DevicePath() const
{
    return devicePath_;
}

bool SimulatedModule::PlaceLink(const QString &path, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error) *error = why;
        return false;
    };
    if (devicePath_.isEmpty()) return fail(QStringLiteral("the module is not running"));
    const QFileInfo existing(path);
    if (existing.exists() || existing.isSymLink()) {
        if (!existing.isSymLink())
            return fail(QStringLiteral("%1 exists and is not a symlink; not replaced").arg(path));
        QFile::remove(path);
    }
    const QByteArray target = QFile::encodeName(devicePath_);
    if (::symlink(target.constData(), QFile::encodeName(path).constData()) != 0)
        return fail(
            QStringLiteral("symlink %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
    linkPath_ = path;
    linkTarget_ = devicePath_;
    return true;
}

void SimulatedModule::RemoveLink()
{
    // Only a link that still points to our device; the path may have been reused since.
    if (linkPath_.isEmpty()) return;
    const QFileInfo link(linkPath_);
    if (link.isSymLink() && link.symLinkTarget() == linkTarget_) QFile::remove(linkPath_);
}

// f runs with the lock held, so it must not call State, Update or the Take methods, which would
// wait for the same lock.
void SimulatedModule::Update(const std::function<void(SimModule &)> &f)
{
    QMutexLocker locker(&lock_);
    f(module_);
}

SimModule SimulatedModule::State() const
{
    QMutexLocker locker(&lock_);
    return module_;
}

// Swaps in an empty list, so each request is handed out once.
QList<QByteArray> SimulatedModule::TakeRequests()
{
    QMutexLocker locker(&lock_);
    return std::exchange(port_->requests, {});
}

QList<QByteArray> SimulatedModule::TakeSent()
{
    QMutexLocker locker(&lock_);
    return std::exchange(port_->sent, {});
}
