/*
 * Drives a SimPort that lives in a thread of its own, through blocking queued calls from the
 * caller's thread. Each call returns once the port's thread has run it, so one made from that
 * thread would deadlock. The device path and the link are kept on the caller's side without a
 * lock, so Start, Stop and PlaceLink belong in one thread.
 */
#include "sim/simmoduleonpty.h"

#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <cerrno>
#include <cstring>

#include "sim/simport.h"

SimModuleOnPty::SimModuleOnPty()
{
    thread_.setObjectName("kt84v-sim");
    thread_.start();
    port_ = new SimPort(modules_, lock_);
    Serve(port_->Responder());
    // The responder is the port's child and moves along with it.
    port_->moveToThread(&thread_);
}

SimModuleOnPty::~SimModuleOnPty()
{
    Stop();
    // The port must go in its own thread while the event loop still runs; after quit this call
    // would never return.
    QMetaObject::invokeMethod(
        port_, [this] { delete port_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

bool SimModuleOnPty::Start(QString *error)
{
    bool ok = false;
    QString path;
    QMetaObject::invokeMethod(
        port_,
        [&] {
            ok = port_->Open(error);
            path = port_->DevicePath();
        },
        Qt::BlockingQueuedConnection);
    devicePath_ = path;
    if (ok && !linkPath_.isEmpty()) PlaceLink(linkPath_, error);
    return ok;
}

void SimModuleOnPty::Stop()
{
    QMetaObject::invokeMethod(
        port_, [this] { port_->Close(); }, Qt::BlockingQueuedConnection);
    devicePath_.clear();
    RemoveLink();
}

QString SimModuleOnPty::DevicePath() const
{
    return devicePath_;
}

bool SimModuleOnPty::PlaceLink(const QString &path, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error) *error = why;
        return false;
    };
    if (devicePath_.isEmpty()) return fail(QStringLiteral("the module is not running"));
    const QFileInfo existing(path);
    // exists() follows the link and is false for one whose device has gone, so isSymLink() is
    // asked too.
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

void SimModuleOnPty::RemoveLink()
{
    // Only a link that still points to our device; the path may have been reused since.
    if (linkPath_.isEmpty()) return;
    const QFileInfo link(linkPath_);
    if (link.isSymLink() && link.symLinkTarget() == linkTarget_) QFile::remove(linkPath_);
}
