/*
 * Keeps samples in two SQLite tables: samples holds the rows still waiting, stations holds each
 * station's last sequence number and announced ID. Open must succeed first, since it sets up the
 * tables, the page budget and the counters that the other methods rely on. Commit then deletes
 * acknowledged rows and inserts new ones in one transaction, and afterwards calls DropOldest if
 * the used pages exceed the budget. From reads rows back in order without removing them. The
 * methods find the database through the connection name rather than a stored handle.
 */
#include "serve/spool.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>

namespace {

QString Why(const QSqlQuery &query)
{
    return query.lastError().text();
}

}  // namespace

// Qt keeps connections in a process-wide table by name, so each instance needs a name of its own;
// the atomic counter keeps names distinct even when instances are built in different threads.
Spool::Spool()
{
    static std::atomic<int> spools{0};
    connection_ = QStringLiteral("spool-%1").arg(++spools);
}

Spool::~Spool()
{
    {
        // The inner block ends the handle's life before removeDatabase, which warns and leaves
        // users of the connection broken while a handle still exists. The false keeps the lookup
        // from opening a closed database just to close it.
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

bool Spool::Exec(const QString &statement, QString &error)
{
    QSqlQuery query(QSqlDatabase::database(connection_));
    if (query.exec(statement)) return true;
    error = Why(query);
    return false;
}

bool Spool::Open(const QString &path, qint64 limitBytes, QString &error)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        error = QStringLiteral("Qt's SQLite driver is missing (Debian: libqt6sql6-sqlite)");
        return false;
    }
    // SQLite creates a missing file but not a missing folder.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        error = QStringLiteral("cannot make the folder %1").arg(QFileInfo(path).absolutePath());
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(path);
    if (!db.open()) {
        error = db.lastError().text();
        return false;
    }
    // A sample is stored once its commit is on the disk: a power cut after it keeps it.
    const bool ready =
        Exec(QStringLiteral("PRAGMA journal_mode=WAL"), error) &&
        Exec(QStringLiteral("PRAGMA synchronous=FULL"), error) &&
        Exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS samples (row INTEGER PRIMARY KEY "
                           "AUTOINCREMENT, line TEXT NOT NULL, station INTEGER NOT NULL, seq "
                           "INTEGER NOT NULL, id INTEGER NOT NULL, time_ms INTEGER NOT NULL, ch1 "
                           "INTEGER NOT NULL, ch2 INTEGER NOT NULL, module_temp INTEGER NOT NULL)"),
            error) &&
        Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS stations (line TEXT NOT NULL, station "
                            "INTEGER NOT NULL, last_seq INTEGER NOT NULL DEFAULT 0, announced_id "
                            "INTEGER, PRIMARY KEY (line, station))"),
             error);
    if (!ready) return false;
    // The write-ahead log is folded into the file at an eighth of the limit (4 MB at most) and cut
    // back to that after. It may pass that by a commit before it is folded, and the file by a
    // commit before the oldest go: the database's own pages keep room for both.
    const qint64 page = std::max<qint64>(512, Pragma("page_size"));
    const qint64 logPages = std::clamp<qint64>(limitBytes / page / 8, 2, 1000);
    limitBytes_ = limitBytes - (logPages + 4) * page - page;
    if (!Exec(QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(logPages), error) ||
        !Exec(QStringLiteral("PRAGMA journal_size_limit=%1").arg(logPages * page), error))
        return false;
    QSqlQuery count(db);
    if (!count.exec(QStringLiteral("SELECT COUNT(*), (SELECT seq FROM sqlite_sequence WHERE name "
                                   "= 'samples') FROM samples")) ||
        !count.next()) {
        error = Why(count);
        return false;
    }
    // The second value is NULL, read as 0, until a first sample was ever inserted. AUTOINCREMENT
    // never reuses a row number, so it stays the newest row even when the table has been emptied.
    count_ = count.value(0).toLongLong();
    lastRow_ = count.value(1).toLongLong();
    return true;
}

bool Spool::Commit(const QList<qint64> &acknowledged, QList<SpooledSample> &samples, QString &error)
{
    QSqlDatabase db = QSqlDatabase::database(connection_);
    if (!db.transaction()) {
        error = db.lastError().text();
        return false;
    }
    // The reason arrives as text already taken from the query, before the rollback runs.
    const auto failed = [&](const QString &why) {
        error = why;
        db.rollback();
        return false;
    };
    QSqlQuery remove(db);
    remove.prepare(QStringLiteral("DELETE FROM samples WHERE row = ?"));
    qint64 removed = 0;
    for (const qint64 row : acknowledged) {
        remove.addBindValue(row);
        if (!remove.exec()) return failed(Why(remove));
        // Counts what was really deleted: an acknowledged row that DropOldest already took, or one
        // listed twice, adds 0, so count_ stays right.
        removed += remove.numRowsAffected();
    }
    QSqlQuery seq(db);
    // A station's first sample inserts 1; later ones add 1. A row that SetAnnouncedId made first
    // starts at 0, so its first sample gets 1 as well.
    seq.prepare(QStringLiteral(
        "INSERT INTO stations (line, station, last_seq) VALUES (?, ?, 1) ON CONFLICT (line, "
        "station) DO UPDATE SET last_seq = last_seq + 1 RETURNING last_seq"));
    QSqlQuery insert(db);
    insert.prepare(
        QStringLiteral("INSERT INTO samples (line, station, seq, id, time_ms, ch1, ch2, "
                       "module_temp) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    // Rows and sequence numbers go into a copy, so a rollback leaves the caller's list without
    // numbers that were never stored.
    QList<SpooledSample> stored = samples;
    for (SpooledSample &s : stored) {
        seq.addBindValue(s.line);
        seq.addBindValue(s.station);
        if (!seq.exec() || !seq.next()) return failed(Why(seq));
        s.seq = seq.value(0).toLongLong();
        // Only one step of the RETURNING statement was taken, so it is still active; SQLite
        // refuses a commit while a writing statement is unfinished.
        seq.finish();
        for (const QVariant &value :
             {QVariant(s.line), QVariant(s.station), QVariant(s.seq), QVariant(s.id),
              QVariant(s.timeMs), QVariant(s.ch1), QVariant(s.ch2), QVariant(s.moduleTemp)})
            insert.addBindValue(value);
        if (!insert.exec()) return failed(Why(insert));
        s.row = insert.lastInsertId().toLongLong();
    }
    if (!db.commit()) return failed(db.lastError().text());
    // The list and counters change only once the commit has succeeded.
    samples = stored;
    count_ += samples.size() - removed;
    if (!samples.isEmpty()) lastRow_ = samples.last().row;
    return UsedBytes() <= limitBytes_ || DropOldest(error);
}

qint64 Spool::Pragma(const char *name) const
{
    QSqlQuery query(QSqlDatabase::database(connection_));
    return query.exec(QStringLiteral("PRAGMA %1").arg(QLatin1String(name))) && query.next()
               ? query.value(0).toLongLong()
               : 0;
}

// Deleted rows leave free pages inside the file, which does not shrink. Without subtracting them,
// DropOldest would see no gain and go on until the table was empty.
qint64 Spool::UsedBytes() const
{
    return (Pragma("page_count") - Pragma("freelist_count")) * Pragma("page_size");
}

// Past the limit: as many of the oldest as the bytes over it hold, and a hundredth more, so that
// the next samples have room without another drop at each; again while a page freed is not yet
// a whole one.
bool Spool::DropOldest(QString &error)
{
    QSqlQuery query(QSqlDatabase::database(connection_));
    query.prepare(QStringLiteral(
        "DELETE FROM samples WHERE row IN (SELECT row FROM samples ORDER BY row LIMIT ?)"));
    for (qint64 used = UsedBytes(); count_ > 0 && used > limitBytes_; used = UsedBytes()) {
        // For 1,000,000 bytes used, a budget of 900,000 and 10,000 samples: 100 bytes each, so
        // 1000 rows for the excess plus 100 spare. At least one row is asked for each time round,
        // and never more than count_.
        const qint64 perSample = std::max<qint64>(1, used / count_);
        query.addBindValue(
            std::min(count_, (used - limitBytes_) / perSample + std::max<qint64>(1, count_ / 100)));
        if (!query.exec()) {
            error = Why(query);
            return false;
        }
        const qint64 gone = query.numRowsAffected();
        count_ -= gone;
        dropped_ += quint64(gone);
    }
    return true;
}

// The start row is included and need not exist: gaps left by deleted rows are skipped. A failed
// query gives an empty list, just as having no rows does.
QList<SpooledSample> Spool::From(qint64 row, int count) const
{
    QSqlQuery query(QSqlDatabase::database(connection_));
    query.prepare(
        QStringLiteral("SELECT row, line, station, seq, id, time_ms, ch1, ch2, "
                       "module_temp FROM samples WHERE row >= ? ORDER BY row LIMIT ?"));
    query.addBindValue(row);
    query.addBindValue(count);
    QList<SpooledSample> samples;
    if (!query.exec()) return samples;
    while (query.next()) {
        samples.append({query.value(0).toLongLong(), query.value(1).toString(),
                        query.value(2).toInt(), query.value(3).toLongLong(),
                        quint16(query.value(4).toUInt()), query.value(5).toLongLong(),
                        qint16(query.value(6).toInt()), qint16(query.value(7).toInt()),
                        qint16(query.value(8).toInt())});
    }
    return samples;
}

std::optional<quint16> Spool::AnnouncedId(const QString &line, int station) const
{
    QSqlQuery query(QSqlDatabase::database(connection_));
    query.prepare(
        QStringLiteral("SELECT announced_id FROM stations WHERE line = ? AND station = ?"));
    query.addBindValue(line);
    query.addBindValue(station);
    // A failed query, an unknown station and a station with samples but no announcement all give
    // nullopt.
    if (!query.exec() || !query.next() || query.value(0).isNull()) return std::nullopt;
    return quint16(query.value(0).toUInt());
}

// The update touches only announced_id, so the station's sequence goes on undisturbed. An empty id
// is bound as NULL, which AnnouncedId reads back as nullopt.
bool Spool::SetAnnouncedId(const QString &line, int station, std::optional<quint16> id,
                           QString &error)
{
    QSqlQuery query(QSqlDatabase::database(connection_));
    query.prepare(
        QStringLiteral("INSERT INTO stations (line, station, announced_id) VALUES (?, ?, "
                       "?) ON CONFLICT (line, station) DO UPDATE SET announced_id = "
                       "excluded.announced_id"));
    query.addBindValue(line);
    query.addBindValue(station);
    query.addBindValue(id ? QVariant(*id) : QVariant());
    if (query.exec()) return true;
    error = Why(query);
    return false;
}
