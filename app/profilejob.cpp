/*
 * Copies the module's settings to a file and back through sequences of queued requests. Save and
 * Load ask the user first and create a job only once there is work for the queue. The job reports
 * through its log and ends itself in Finish. A load becomes a list of steps, and Run and Ended
 * take turns on it until it is used up or a step fails; what was written before a failure stays in
 * the module.
 */
#include "app/profilejob.h"

#include <QDate>
#include <QJsonDocument>
#include <QSaveFile>
#include <algorithm>

#include "app/messagebox.h"
#include "device/names.h"
#include "device/requests.h"
#include "device/responses.h"
#include "master/outcometext.h"
#include "serial/ccomm.h"

namespace {

QString Setting(const Assignment &a)
{
    return AssignmentText(a, QLatin1String(" = "));
}

}  // namespace

LineSettings OpenLine(const cComm &port)
{
    return {port.Baudrate(), port.StopBit() == 1, port.Parity()};
}

QString ProfileJob::AskProfile(QWidget *window, const QString &caption, bool lineSettings,
                               QList<Assignment> &todo, QStringList &skipped)
{
    const QString path = AskOpenFileName(window, caption, tr("配置文件 (*.json)"));
    if (path.isEmpty()) return path;
    QString error;
    if (AssignFromFile(path, lineSettings, todo, skipped, error)) return path;
    ShowMessage(window, tr("无法载入配置: %1").arg(error), QMessageBox::Warning);
    return QString();
}

QString ProfileJob::LineChangeRefusal(const cComm &port, const QList<Assignment> &todo)
{
    QStringList changing;
    for (const Assignment &a : LineChanges(OpenLine(port), todo)) changing << Setting(a);
    // A single change can go last. With two, the second would have to be sent on a line the first
    // had already changed.
    if (changing.size() < 2) return {};
    return tr("配置的通讯设置有多项与当前串口不同 (%1), 一次只能改一项, 未写入")
        .arg(changing.join(QLatin1String(", ")));
}

ProfileJob::ProfileJob(QWidget *window, RequestQueue &queue, Log log)
    : QObject(&queue), window_(window), queue_(queue), log_(std::move(log))
{}

void ProfileJob::Save(QWidget *window, RequestQueue &queue, int station, Log log)
{
    const QString suffix = QStringLiteral("json");
    const QString path = AskSaveFileName(window, {tr("保存配置"), tr("配置文件 (*.json)"), suffix,
                                                  DatedFileName({}, QDate::currentDate(), suffix)});
    if (path.isEmpty()) return;
    auto *job = new ProfileJob(window, queue, std::move(log));
    const QList<const ModuleRegister *> registers = AllModuleRegisters();
    const QList<ReadBlock> blocks = PlanReads(registers);
    QList<QByteArray> requests;
    for (const ReadBlock &block : blocks)
        requests << RegisterRequest(station, Fn::ReadRegisters, block.first, quint16(block.count));
    // Captured by value, so that path, blocks and registers outlive this call; the job is a
    // pointer and stays valid until Finish.
    queue.PutSequence(job, requests, [=](const QList<TransactionResult> &results) {
        // Fewer results than blocks means the sequence stopped early, and its last result tells
        // why. No file has been touched by then.
        if (results.size() < blocks.size() || results.last().outcome != Outcome::Ok) {
            job->Finish(tr("读取配置失败: %1, 未保存").arg(FailureText(results.last())));
            return;
        }
        QMap<quint16, quint16> values;
        // Answer i of a block belongs to the register first + i: a block from 100 with a count of
        // 3 fills 100, 101 and 102.
        for (int b = 0; b < blocks.size(); ++b) {
            for (int i = 0; i < blocks.at(b).count; ++i)
                values[quint16(blocks.at(b).first + i)] =
                    ReadAnswerRegister(results.at(b).answer, i);
        }
        // QSaveFile writes to a temporary file and replaces the target in commit, so a failed
        // write leaves an existing profile as it was.
        QSaveFile file(path);
        const QByteArray json = QJsonDocument(ProfileJson(registers, values)).toJson();
        if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
            job->Finish(tr("无法写入 %1: %2").arg(path, file.errorString()));
            return;
        }
        job->Finish(tr("配置已保存到 %1").arg(path));
    });
}

void ProfileJob::Load(QWidget *window, RequestQueue &queue, const cComm &port, int station,
                      bool lineSettings, Log log)
{
    QList<Assignment> todo;
    QStringList skipped;
    const QString path = AskProfile(window, tr("载入配置"), lineSettings, todo, skipped);
    if (path.isEmpty()) return;
    if (todo.isEmpty()) {
        ShowMessage(window, tr("%1 中没有可写入的设置").arg(path), QMessageBox::Information);
        return;
    }
    const QString refused = LineChangeRefusal(port, todo);
    if (!refused.isEmpty()) {
        ShowMessage(window, refused, QMessageBox::Warning);
        return;
    }
    // Taken once, before any write: the ordering and the choice of read-back below must both judge
    // by the same line.
    const LineSettings line = OpenLine(port);
    auto *job = new ProfileJob(window, queue, std::move(log));
    // log was moved into the job, so the message has to go through job->log_.
    if (!skipped.isEmpty()) job->log_(tr("未载入通讯设置: %1").arg(skipped.join(QLatin1Char(' '))));
    OrderForWriting(todo);
    // The one that changes the line goes last: after it, the module answers on another line.
    std::stable_partition(todo.begin(), todo.end(),
                          [&](const Assignment &a) { return LineHolds(line, a); });
    // at follows the address the module answers at. From station 1, a step setting the address to
    // 5 is written at 1 and read back at 5, and later steps are written at 5.
    int at = station;
    for (const Assignment &a : todo) {
        const int next = a.reg->reg == Reg::StationAddress ? a.raw : at;
        job->steps_ << Step{a, at, LineHolds(line, a) ? next : -1};
        at = next;
    }
    job->Run();
}

void ProfileJob::Run()
{
    // done_ is both the count of finished steps and the index of the next.
    if (done_ == steps_.size()) {
        Finish(tr("配置已载入: %1 项已写入并校验").arg(done_));
        return;
    }
    const Step step = steps_.at(done_);
    QList<QByteArray> requests = {
        RegisterRequest(step.station, Fn::WriteRegister, step.setting.reg->reg, step.setting.raw)};
    if (step.readAt >= 0)
        requests << RegisterRequest(step.readAt, Fn::ReadRegisters, step.setting.reg->reg, 1);
    // The step is captured by value because the local copy is gone when the results arrive.
    queue_.PutSequence(this, requests, [this, step](const QList<TransactionResult> &results) {
        Ended(step, results);
    });
}

void ProfileJob::Ended(const Step &step, const QList<TransactionResult> &results)
{
    const TransactionResult &last = results.last();
    const QString setting = Setting(step.setting);
    const QString stopped = tr("载入配置中止: %1 项已写入, 其余未写入").arg(done_);
    if (last.outcome != Outcome::Ok) {
        // The write is the first request and the read-back the second, so a failure with a single
        // result is the write's.
        log_(tr("%1: %2失败: %3")
                 .arg(setting, results.size() < 2 ? tr("写入") : tr("读回"), FailureText(last)));
        Finish(stopped);
        return;
    }
    // No read was queued for this step, so the last result is the write's own answer.
    if (step.readAt < 0) {
        log_(tr("%1: 已写入, 请以此设置重新打开串口").arg(setting));
    } else {
        const quint16 read = ReadAnswerRegister(last.answer, 0);
        if (read != step.setting.raw) {
            log_(tr("%1: 读回 %2, 与写入的不符").arg(setting, ValueText(*step.setting.reg, read)));
            Finish(stopped);
            return;
        }
        log_(tr("%1: 已写入并读回").arg(setting));
    }
    // Must come before Run, which would otherwise repeat this step.
    ++done_;
    Run();
}

void ProfileJob::Finish(const QString &summary)
{
    log_(summary);
    // Finish runs inside a callback of this job, so deletion waits for the event loop. Callers
    // return right after it.
    deleteLater();
}
