// kt84v-serve's spool on its own: samples of 64 modules (8 lines of 8 stations) stored in
// batches, as the bridge stores what came in one turn of its loop, then taken out oldest first
// and removed in batches of the same size, as acknowledgements free them.
// - bench_spool FILE SAMPLES BATCH: prints, on one line, the samples, the seconds the stores
//   took, the spool's database and write-ahead log in bytes once all are in, and the seconds the
//   removes took (the reads before them not counted). The limit is the default one.
// - bench_spool --fill FILE LIMIT: stores batches of 64 until the spool is at LIMIT bytes (its
//   first drop), and prints the samples it holds: kt84v-serve on it drops again within seconds.
// The file is made anew; the settings are the spool's own (WAL, synchronous=FULL).

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "serve/serveconfig.h"
#include "serve/spool.h"

namespace {

// The next count samples, round the 64 modules.
QList<SpooledSample> Batch(qint64 &made, int count)
{
    QList<SpooledSample> batch;
    for (int i = 0; i < count; ++i, ++made) {
        const int module = int(made % 64);
        batch.append({0, QStringLiteral("l%1").arg(module / 8), module % 8 + 1, 0,
                      quint16(1000 + module), QDateTime::currentMSecsSinceEpoch(),
                      qint16(200 + made % 50), qint16(-2048), qint16(315)});
    }
    return batch;
}

bool Open(Spool &spool, const QString &path, qint64 limit)
{
    for (const QString &file : {path, path + "-wal", path + "-shm"}) QFile::remove(file);
    QString error;
    if (spool.Open(path, limit, error)) return true;
    std::fprintf(stderr, "bench_spool: %s: %s\n", qPrintable(path), qPrintable(error));
    return false;
}

bool Stored(Spool &spool, QList<SpooledSample> batch)
{
    QString error;
    if (spool.Commit({}, batch, error)) return true;
    std::fprintf(stderr, "bench_spool: store: %s\n", qPrintable(error));
    return false;
}

int Run(const QString &path, qint64 samples, int batchSize)
{
    // The default limit, whose write-ahead log settings the spool takes; a million samples stay
    // under it.
    Spool spool;
    if (!Open(spool, path, MqttConfig().spoolLimitBytes)) return 1;
    QElapsedTimer clock;
    clock.start();
    qint64 made = 0;
    while (made < samples) {
        if (!Stored(spool, Batch(made, int(std::min<qint64>(batchSize, samples - made))))) return 1;
    }
    const double storeS = clock.nsecsElapsed() / 1e9;
    if (spool.Dropped() > 0) {
        std::fprintf(stderr, "bench_spool: %llu dropped past the limit\n", spool.Dropped());
        return 1;
    }
    const qint64 dbBytes = QFileInfo(path).size();
    const qint64 walBytes = QFileInfo(path + "-wal").size();
    double removeS = 0;
    qint64 removed = 0;
    for (qint64 row = 0;;) {
        const QList<SpooledSample> out = spool.From(row, batchSize);
        if (out.isEmpty()) break;
        QList<qint64> rows;
        for (const SpooledSample &s : out) rows.append(s.row);
        row = rows.last() + 1;
        clock.restart();
        QString error;
        QList<SpooledSample> none;
        if (!spool.Commit(rows, none, error)) {
            std::fprintf(stderr, "bench_spool: remove: %s\n", qPrintable(error));
            return 1;
        }
        removeS += clock.nsecsElapsed() / 1e9;
        removed += rows.size();
    }
    if (removed != samples || spool.Count() != 0) {
        std::fprintf(stderr, "bench_spool: %lld of %lld removed, %lld left\n", removed, samples,
                     spool.Count());
        return 1;
    }
    std::printf("%lld %.3f %lld %lld %.3f\n", samples, storeS, dbBytes, walBytes, removeS);
    return 0;
}

int Fill(const QString &path, qint64 limit)
{
    // Up to its first drop: the spool is then at its limit, as it stays.
    Spool spool;
    if (!Open(spool, path, limit)) return 1;
    for (qint64 made = 0; spool.Dropped() == 0;) {
        if (!Stored(spool, Batch(made, 64))) return 1;
    }
    std::printf("%lld\n", spool.Count());
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--fill"))
        return Fill(args.at(2), args.at(3).toLongLong());
    if (args.size() == 4) return Run(args.at(1), args.at(2).toLongLong(), args.at(3).toInt());
    std::fprintf(stderr, "usage: bench_spool FILE SAMPLES BATCH | bench_spool --fill FILE LIMIT\n");
    return 2;
}
