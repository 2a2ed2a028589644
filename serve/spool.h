#pragma once
// The samples that the broker has not acknowledged yet, on disk: SQLite through Qt SQL, in WAL
// mode with a full sync at each commit, so that a crash or a power cut loses none that was stored.
// - Each sample gets its station's next seq, counted from 1 per line and station across runs.
// - Past the limit the oldest go; they are counted. The limit holds the file and its write-ahead
//   log together.
// - It also keeps, per station, the module ID whose Home Assistant entities were announced, so
//   that a module replaced while the poller was not running still has the old ones cleared.
// It lives in one thread (the main one).

#include <QList>
#include <QString>
#include <optional>

struct SpooledSample {
    qint64 row = 0;  // its place in the spool: rows go out in this order
    QString line;
    int station = 0;  // its address
    qint64 seq = 0;
    quint16 id = 0;
    qint64 timeMs = 0;
    qint16 ch1 = 0;
    qint16 ch2 = 0;
    qint16 moduleTemp = 0;
};

class Spool
{
public:
    Spool();
    ~Spool();
    Spool(const Spool &) = delete;
    Spool &operator=(const Spool &) = delete;

    // Opens path (its folder made if need be), limited to about limitBytes; false with error.
    bool Open(const QString &path, qint64 limitBytes, QString &error);

    // Removes the acknowledged rows and stores samples, each given its row and seq, in one
    // transaction (one sync of the disk); then drops the oldest past the limit. False with error,
    // nothing changed.
    bool Commit(const QList<qint64> &acknowledged, QList<SpooledSample> &samples, QString &error);
    // Up to count samples from row on, oldest first.
    QList<SpooledSample> From(qint64 row, int count) const;

    qint64 Count() const { return count_; }
    qint64 LastRow() const { return lastRow_; }   // the newest row stored; 0: none ever
    quint64 Dropped() const { return dropped_; }  // in this run
    qint64 UsedBytes() const;

    std::optional<quint16> AnnouncedId(const QString &line, int station) const;
    bool SetAnnouncedId(const QString &line, int station, std::optional<quint16> id,
                        QString &error);

private:
    bool Exec(const QString &statement, QString &error);
    qint64 Pragma(const char *name) const;  // its value; 0 when it cannot be read
    bool DropOldest(QString &error);

    QString connection_;
    qint64 limitBytes_ = 0;  // for the database's pages: the limit less the log's room
    qint64 count_ = 0;
    qint64 lastRow_ = 0;
    quint64 dropped_ = 0;
};
