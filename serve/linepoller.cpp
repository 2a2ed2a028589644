/*
 * Keeps one serial line polled from a thread of its own. LinePoller is the side other threads
 * call: it holds the stop flag and the queue of writes, and wakes the thread through wake_. Run is
 * the thread's side: its Loop opens the port, takes at most one write, then samples the station
 * due next, and its requests pass through Transact, which counts them. Results leave through
 * PlantReadings and the StationEvents callbacks. The destructor stops the thread and waits for it,
 * since Run works on the poller's own members.
 */
#include "serve/linepoller.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

#include "device/names.h"
#include "device/registermap.h"
#include "device/requests.h"
#include "device/responses.h"
#include "master/outcometext.h"
#include "master/requestqueue.h"
#include "platform/timers.h"
#include "serial/ccomm.h"
#include "serial/openfailures.h"
#include "serial/siorouter.h"
#include "serve/schedule.h"
#include "serve/servelog.h"

namespace {

constexpr int kPort = 1;  // the number the line's device is opened under
constexpr int kOpenStepMs = cComm::OpenPollIntervalMs;

const QList<ReadBlock> &SampleReads()
{
    // Planned once, at the first call, and only read afterwards, so the threads of all lines can
    // share it.
    static const QList<ReadBlock> reads = PlanReads(
        {&RegisterAt(Reg::Ch1Temp), &RegisterAt(Reg::Ch2Temp), &RegisterAt(Reg::ModuleTemp)});
    return reads;
}
const QList<ReadBlock> &ContactReads()
{
    static const QList<ReadBlock> reads = PlanReads(AllModuleRegisters());
    return reads;
}

}  // namespace

// The thread's own part: the port and its queue live and die in the line's thread.
class LinePoller::Run
{
public:
    explicit Run(LinePoller &poller)
        : p_(poller),
          device_(LineDevice(poller.line_)),
          comm_(MakeRouter()),
          queue_(comm_, SystemTimers()),
          schedule_(int(poller.line_.stations.size()), poller.intervalMs_, Now()),
          known_(poller.line_.stations.size(), false)
    {
        router_->SetDevice(kPort, device_);
    }

    // Each turn looks at the port anew, so a port closed by Sample is reopened here on the next
    // turn, with no separate path for recovery.
    void Loop()
    {
        int openFailures = 0;
        while (!p_.Stopped()) {
            if (!comm_.PortOpen()) {
                // Writes are refused rather than kept while the port is closed: their callers get
                // an answer now, not after an outage of unknown length.
                FailWrites(QStringLiteral("the line's port is not open"));
                openFailures = Open() ? 0 : openFailures + 1;
                // A stop during Open also comes back as a failure; Sleep then returns false and
                // the loop ends. This wait is not cut short by writes, which are refused at the
                // next turn.
                if (openFailures > 0 && !p_.Sleep(BackoffMs(0, openFailures))) break;
                continue;
            }
            // One write a turn, so that a stream of them never stops the samples.
            if (auto job = p_.NextWrite()) Write(*job);
            const int next = schedule_.Next();
            if (!p_.Sleep(schedule_.DueMs(next) - Now(), true)) break;
            // With a sample due at 5000 and a write arriving at 3200, the turn ends here and the
            // next one begins with the write.
            if (schedule_.DueMs(next) > Now()) continue;  // woken for a write
            Sample(next);
        }
        comm_.CloseComm();
        LineDown();
        // Comes last, so that writes still queued when the loop ends get their answer too.
        FailWrites(QStringLiteral("kt84v-serve is stopping"));
    }

private:
    std::unique_ptr<SioRouter> MakeRouter()
    {
        auto router = std::make_unique<SioRouter>();
        router_ = router.get();
        return router;
    }
    static qint64 Now()
    {
        // One steady clock for the schedule, in milliseconds since its first use; a change of the
        // system's date does not move the samples. Times shown to others come from QDateTime
        // instead.
        static const QElapsedTimer clock = [] {
            QElapsedTimer c;
            c.start();
            return c;
        }();
        return clock.elapsed();
    }
    QString Where() const { return QStringLiteral("line %1").arg(p_.line_.name); }
    QString Where(int station) const
    {
        return QStringLiteral("line %1 station %2").arg(p_.line_.name).arg(Address(station));
    }
    int Address(int station) const { return p_.line_.stations.at(station).address; }

    // True once the port is open; a failure is said when it differs from the one before.
    bool Open()
    {
        const LineSettings &line = p_.line_.line;
        comm_.StartOpen(kPort, line.rate, line.twoStopBits ? 1 : 0, line.parity);
        while (comm_.Opening()) {
            // The opening goes on in small steps with a sleep between, which gives a stop the
            // chance to end it before the port is open.
            if (!p_.Sleep(kOpenStepMs)) {
                comm_.CloseComm();
                return false;
            }
            // A device server's connection and its host's name make their way in the thread's
            // events; each step then looks without waiting, so that a stop is never held up.
            QCoreApplication::processEvents();
            comm_.PollTick();
        }
        if (comm_.PortOpen()) {
            ServeLog(QStringLiteral("%1: %2 open, %3").arg(Where(), p_.line_.port, LineText(line)));
            // Forgetting the old reason lets the same failure be logged again after a spell with
            // the port open.
            lastOpenFailure_.clear();
            schedule_.LineLost(Now());
            p_.readings_.Update(p_.index_, [](LineReading &r) { r.up = true; });
            return true;
        }
        const QString why = OpenFailureText(comm_.LastOpenError(),
                                            {p_.line_.port, device_, 0, line.rate, LineText(line)},
                                            OpenFailureLanguage::Ctl);
        if (why != lastOpenFailure_)
            ServeLog(QStringLiteral("%1: %2; trying again, less often the longer it fails")
                         .arg(Where(), why));
        lastOpenFailure_ = why;
        LineDown();
        return false;
    }

    void FailWrites(const QString &why)
    {
        while (auto job = p_.NextWrite()) job->done({{}, why});
    }

    // The port went away or is not open: no station answers on it.
    void LineDown()
    {
        // Up is asked before LineLost is told below, so the events go by the state before the
        // loss: a station that was down already is not reported again.
        for (int station = 0; station < known_.size(); ++station) {
            if (schedule_.Up(station) && p_.events_.down) p_.events_.down(p_.index_, station);
        }
        // The next sample of each station then reads the whole module again, as another one may
        // have been put in its place meanwhile.
        std::fill(known_.begin(), known_.end(), false);
        schedule_.LineLost(Now());
        p_.readings_.Update(p_.index_, [](LineReading &r) {
            r.up = false;
            for (StationReading &s : r.stations) s.up = false;
        });
    }

    // One read on the line, its outcome and duration counted.
    TransactionResult Read(int station, const ReadBlock &block)
    {
        return Transact(RegisterRequest(Address(station), Fn::ReadRegisters, block.first,
                                        quint16(block.count)));
    }
    TransactionResult Transact(const QByteArray &request)
    {
        // Kept for the text of a failure, which is put together after this method has returned.
        timeoutMs_ = queue_.TimeoutMs(request, p_.line_.timeoutMs);
        QElapsedTimer took;
        took.start();
        // The callback lets a stop end the wait for an answer that may not come.
        const TransactionResult result =
            queue_.Transact(request, p_.line_.timeoutMs, 0, [this] { return p_.Stopped(); });
        const double seconds = took.nsecsElapsed() / 1e9;
        // An outcome that has no counter leaves the durations alone as well, so the histogram and
        // the request counters cover the same requests.
        if (const auto counted = CountedOutcome(result.outcome)) {
            p_.readings_.Update(p_.index_, [&](LineReading &r) {
                ++r.requests[int(*counted)];
                r.durations.Add(seconds);
            });
        }
        return result;
    }

    void Sample(int station)
    {
        // A station that is not known is read whole. The sample's three temperatures are registers
        // of the module too, so they are taken from the same values and need no second read.
        const bool contact = !known_.at(station);
        QMap<quint16, quint16> values;
        for (const ReadBlock &block : contact ? ContactReads() : SampleReads()) {
            const TransactionResult result = Read(station, block);
            // A stop says nothing about the station, so its state, the schedule and the events
            // stay as they are; Loop ends at its next look.
            if (result.outcome == Outcome::Stopped) return;
            if (result.outcome == Outcome::PortLost) {
                ServeLog(QStringLiteral("%1: %2 went away; its stations are down until it is back")
                             .arg(Where(), p_.line_.port));
                // Closing the port is what makes Loop open it again.
                comm_.CloseComm();
                LineDown();
                return;
            }
            // The first block that fails ends the sample. Values from earlier blocks are dropped,
            // so a sample is never put together from only some of its reads.
            if (result.outcome != Outcome::Ok) return Unanswered(station, result);
            // A block with first 4 and count 2 puts answer indexes 0 and 1 under registers 4 and
            // 5.
            for (int i = 0; i < block.count; ++i)
                values[quint16(block.first + i)] = ReadAnswerRegister(result.answer, i);
        }
        // Goes before the update below, which copies the station's ID into the sample: after a
        // change of module the sample must carry the new one.
        if (contact) Contacted(station, values);
        schedule_.Answered(station, Now());
        // The registers are unsigned on the line but hold signed temperatures: 65486 becomes -50.
        // The 0 stands for the ID until the update fills it in.
        StationSample sample{p_.index_,
                             station,
                             0,
                             QDateTime::currentMSecsSinceEpoch(),
                             qint16(values.value(Reg::Ch1Temp)),
                             qint16(values.value(Reg::Ch2Temp)),
                             qint16(values.value(Reg::ModuleTemp))};
        p_.readings_.Update(p_.index_, [&](LineReading &r) {
            StationReading &s = r.stations[station];
            s.up = true;
            s.ch1 = sample.ch1;
            s.ch2 = sample.ch2;
            s.moduleTemp = sample.moduleTemp;
            s.sampledAtMs = sample.timeMs;
            sample.id = s.id.value_or(0);
        });
        // Sent once the readings hold the sample, so a receiver that looks there finds the same
        // values.
        if (p_.events_.sampled) p_.events_.sampled(sample);
    }

    // Each assignment written and read back; the first that does not hold ends it.
    void Write(const WriteJob &job)
    {
        // written takes in only values that were read back equal; on an error it still names those
        // that were done before it.
        WriteOutcome outcome;
        const int address = Address(job.station);
        for (const Assignment &a : job.todo) {
            const QString what = AssignmentText(a);
            const TransactionResult result =
                Transact(RegisterRequest(address, Fn::WriteRegister, a.reg->reg, a.raw));
            if (result.outcome != Outcome::Ok) {
                outcome.error =
                    QStringLiteral("writing %1: %2").arg(what, Failure(result, timeoutMs_));
                break;
            }
            // Passes through Transact as well, so timeoutMs_ is now that of the reading back, as
            // the error text below needs.
            const TransactionResult back = Read(job.station, {a.reg->reg, 1});
            if (back.outcome != Outcome::Ok) {
                outcome.error =
                    QStringLiteral("reading back %1: %2").arg(what, Failure(back, timeoutMs_));
                break;
            }
            const quint16 read = ReadAnswerRegister(back.answer, 0);
            if (read != a.raw) {
                outcome.error = ReadBackMismatch(a, read);
                break;
            }
            outcome.written[a.reg->reg] = read;
        }
        ServeLog(QStringLiteral("%1: written from the broker: %2")
                     .arg(Where(job.station),
                          outcome.error.isEmpty() ? QStringLiteral("ok") : outcome.error));
        // Reached after success and failure alike, so the one who asked gets exactly one answer
        // for a job taken from the queue.
        job.done(outcome);
    }

    void Unanswered(int station, const TransactionResult &result)
    {
        // Whatever the reason, the next answer counts as a first contact and the whole module is
        // read again.
        known_[station] = false;
        // Taken before the schedule is told, which may change it. The down event goes out only for
        // a station that was up, not at every further failure.
        const bool wasUp = schedule_.Up(station);
        if (schedule_.Unanswered(station, Now()))
            ServeLog(QStringLiteral("%1: down: %2; asked again less often until it answers")
                         .arg(Where(station), Failure(result, timeoutMs_)));
        if (wasUp && p_.events_.down) p_.events_.down(p_.index_, station);
        p_.readings_.Update(p_.index_, [&](LineReading &r) { r.stations[station].up = false; });
    }

    // The module's whole state, read at first contact: its ID, and its settings for the log.
    void Contacted(int station, const QMap<quint16, quint16> &values)
    {
        known_[station] = true;
        QStringList state;
        for (const ModuleRegister *r : AllModuleRegisters())
            state << QStringLiteral("%1=%2").arg(QLatin1String(r->name),
                                                 ValueText(*r, values.value(r->reg)));
        const quint16 id = values.value(Reg::RandomId);
        // Stays empty when the station had no ID yet, so a first contact is not called a new
        // module. With 17 before and 42 now the log says so; with 17 both times it does not.
        std::optional<quint16> before;
        p_.readings_.Update(p_.index_, [&](LineReading &r) {
            before = r.stations[station].id;
            r.stations[station].id = id;
        });
        const QString replaced = before && *before != id
                                     ? QStringLiteral(" (a new module: it was ID %1)").arg(*before)
                                     : QString();
        ServeLog(QStringLiteral("%1: up%2: %3").arg(Where(station), replaced, state.join(' ')));
        if (p_.events_.contacted) p_.events_.contacted(p_.index_, station, id);
    }

    LinePoller &p_;
    const QString device_;
    // Must stay declared ahead of comm_. MakeRouter sets it while comm_ is being built; if it came
    // later, its nullptr initialiser would run afterwards and wipe the pointer.
    SioRouter *router_ = nullptr;  // owned by comm_
    cComm comm_;
    // Works on comm_, so it is declared after it and destroyed before it.
    RequestQueue queue_;
    StationSchedule schedule_;
    QList<bool> known_;  // read whole since it last answered
    QString lastOpenFailure_;
    int timeoutMs_ = 0;  // of the latest request
};

LinePoller::LinePoller(const LineConfig &line, int index, qint64 intervalMs,
                       PlantReadings &readings, const StationEvents &events)
    : line_(line), index_(index), intervalMs_(intervalMs), readings_(readings), events_(events)
{}

LinePoller::~LinePoller()
{
    Stop();
    Wait();
}

void LinePoller::Start()
{
    // The thread runs this function without an event loop, which is why Open has to process events
    // itself.
    thread_.reset(QThread::create([this] {
        Run run(*this);
        run.Loop();
    }));
    thread_->start();
}

void LinePoller::Stop()
{
    {
        // The flag is atomic, yet it is set under the lock: otherwise it could change between
        // Sleep's check and its wait, and the wake-up would be lost until the time ran out.
        std::lock_guard<std::mutex> hold(sleepLock_);
        stop_ = true;
    }
    wake_.notify_all();
}

void LinePoller::Wait()
{
    if (thread_) thread_->wait();
}

bool LinePoller::Sleep(qint64 ms, bool forWrites)
{
    std::unique_lock<std::mutex> hold(sleepLock_);
    // A sample that is overdue gives zero or less: there is no wait, but the caller still learns
    // of a stop.
    if (ms > 0) {
        wake_.wait_for(hold, std::chrono::milliseconds(ms),
                       [&] { return Stopped() || (forWrites && !writes_.empty()); });
    }
    return !Stopped();
}

void LinePoller::Write(int station, const QList<Assignment> &todo,
                       std::function<void(const WriteOutcome &)> done)
{
    {
        std::lock_guard<std::mutex> hold(sleepLock_);
        // The seventeenth write is refused here, in the caller's thread, so a slow line cannot
        // pile up writes without end.
        if (writes_.size() >= MaxWritesWaiting) {
            done({{},
                  QStringLiteral("%1 writes are waiting on this line already: try again "
                                 "later")
                      .arg(MaxWritesWaiting)});
            return;
        }
        writes_.push_back({station, todo, std::move(done)});
    }
    wake_.notify_all();
}

std::optional<LinePoller::WriteJob> LinePoller::NextWrite()
{
    // The lock is held only while the job is taken out. The write itself, which may wait long for
    // the line, runs without it, so other threads can go on queueing.
    std::lock_guard<std::mutex> hold(sleepLock_);
    if (writes_.empty()) return std::nullopt;
    WriteJob job = std::move(writes_.front());
    writes_.pop_front();
    return job;
}
