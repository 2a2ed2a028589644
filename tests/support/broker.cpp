#include "tests/support/broker.h"

#include <pwd.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>

#include "tests/support/plant.h"

namespace {

// Each line of mosquitto_sub's own output starts so; its debug lines never do.
const QByteArray kMark = "msg: ";
const char kFormat[] = "msg: %r %t %p";  // no @: it starts a time there

QString UserName()
{
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString("root");
}

}  // namespace

TestBroker::TestBroker(const QString &user, const QString &password)
    : user_(user), password_(password)
{
    static int brokers = 0;
    folder_ = QString("%1/broker-%2").arg(TestRoot()).arg(++brokers);
    QDir().mkpath(folder_ + "/db");
}

QString TestBroker::Log()
{
    log_ += QString::fromUtf8(process_.readAll());
    return log_;
}

bool TestBroker::Start(QString &error)
{
    const bool again = port_ != 0;
    QByteArray access = "allow_anonymous true\n";
    if (!user_.isEmpty()) {
        const QString passwords = folder_ + "/passwords";
        QFile::remove(passwords);
        const ProgramRun made =
            RunProgram("mosquitto_passwd", {"-c", "-b", passwords, user_, password_},
                       QProcessEnvironment::systemEnvironment(), 20000);
        if (made.status != 0) {
            error = "mosquitto_passwd: " + made.err;
            return false;
        }
        access = "allow_anonymous false\npassword_file " + passwords.toUtf8() + "\n";
    }
    // Debian puts it in /usr/sbin, which a user's PATH may lack.
    QString program = QStandardPaths::findExecutable("mosquitto");
    if (program.isEmpty()) program = QStandardPaths::findExecutable("mosquitto", {"/usr/sbin"});
    if (program.isEmpty()) {
        error = "mosquitto is not installed";
        return false;
    }
    // A port another run took between FreePort and the listen is tried again with another.
    for (int attempt = 0; attempt < (again ? 1 : 5); ++attempt) {
        if (!again) port_ = FreePort();
        const QString config = folder_ + "/mosquitto.conf";
        // As root it would drop to the mosquitto user, who cannot write the test's folder.
        WriteFile(config, QString("listener %1 127.0.0.1\npersistence true\n"
                                  "persistence_location %2/db/\nuser %3\nlog_dest stderr\n"
                                  // A subscriber that must miss nothing may fall behind.
                                  "max_queued_messages 0\n")
                                  .arg(port_)
                                  .arg(folder_, UserName())
                                  .toUtf8() +
                              access);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        log_.clear();
        process_.start(program, {"-c", config});
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000 && process_.state() != QProcess::NotRunning) {
            // Said once every listener is open; a port that is taken ends it before.
            if (Log().contains(" running")) return true;
            QTest::qWait(100);
        }
        process_.EndAll();
        error = log_ + QString::fromUtf8(process_.readAll());
    }
    return false;
}

void TestBroker::Stop()
{
    if (process_.state() == QProcess::NotRunning) return;
    process_.EndAll();
}

QString TestBroker::Url() const
{
    return QString("mqtt://127.0.0.1:%1").arg(port_);
}

QStringList TestBroker::ClientArguments() const
{
    QStringList arguments = {"-h", "127.0.0.1", "-p", QString::number(port_)};
    if (!user_.isEmpty()) arguments << "-u" << user_ << "-P" << password_;
    return arguments;
}

MqttSubscriber::MqttSubscriber(const TestBroker &broker, const QStringList &filters,
                               const QString &session)
    : broker_(broker), arguments_{"-d", "-q", "1", "-F", kFormat}
{
    if (!session.isEmpty())
        arguments_ << "-c"
                   << "-i" << session;
    for (const QString &filter : filters) arguments_ << "-t" << filter;
}

MqttSubscriber::~MqttSubscriber()
{
    // Its end is read no more: what would take it is gone first.
    QObject::disconnect(&process_, &QProcess::readyReadStandardOutput, &process_, nullptr);
}

bool MqttSubscriber::Start(QString &error)
{
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] { Read(); });
    // Its debug lines are buffered on a pipe, its messages are not: line by line, both.
    process_.start("stdbuf",
                   QStringList{"-oL", "mosquitto_sub"} + broker_.ClientArguments() + arguments_);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000 && process_.state() != QProcess::NotRunning &&
           subscriptions_ == 0)
        QTest::qWait(50);
    error = QString::fromUtf8(process_.readAllStandardError());
    return subscriptions_ > 0;
}

void MqttSubscriber::Read()
{
    pending_ += process_.readAllStandardOutput();
    int end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QByteArray line = pending_.left(end);
        pending_.remove(0, end + 1);
        if (line.startsWith(kMark)) {
            const QByteArray rest = line.mid(kMark.size());
            const int space = rest.indexOf(' ', 2);
            messages_.append({rest.startsWith('1'), QString::fromUtf8(rest.mid(2, space - 2)),
                              space < 0 ? QByteArray() : rest.mid(space + 1)});
        } else if (line.contains("received CONNACK")) {
            ++connections_;
        } else if (line.contains("received SUBACK")) {
            ++subscriptions_;
        }
    }
}

QList<MqttMessage> MqttSubscriber::Messages(const QString &topic)
{
    Read();
    if (topic.isEmpty()) return messages_;
    QList<MqttMessage> on;
    for (const MqttMessage &message : messages_) {
        if (message.topic == topic) on.append(message);
    }
    return on;
}

int MqttSubscriber::Connections()
{
    Read();
    return connections_;
}

bool MqttSubscriber::WaitFor(const std::function<bool(const QList<MqttMessage> &)> &done, int ms)
{
    return Eventually([&] { return done(Messages()); }, ms);
}

bool MqttSubscriber::WaitFor(const QString &topic, const QByteArray &payload, int ms)
{
    return WaitFor(
        [&](const QList<MqttMessage> &messages) {
            for (const MqttMessage &message : messages) {
                if (message.topic == topic && message.payload == payload) return true;
            }
            return false;
        },
        ms);
}

QMap<QString, QByteArray> RetainedMessages(const TestBroker &broker, const QStringList &filters)
{
    QStringList arguments = broker.ClientArguments() << "-F" << kFormat << "--retained-only"
                                                     << "-W"
                                                     << "5";
    for (const QString &filter : filters) arguments << "-t" << filter;
    // The broker sends what it kept right after the subscription, before anything published
    // later: it ends at the first of those, or on its time-out where nothing else comes.
    const ProgramRun run =
        RunProgram("mosquitto_sub", arguments, QProcessEnvironment::systemEnvironment(), 30000);
    QMap<QString, QByteArray> retained;
    for (const QString &line : run.out.split('\n')) {
        const QByteArray bytes = line.toUtf8();
        if (!bytes.startsWith(kMark + "1 ")) continue;
        const QByteArray rest = bytes.mid(kMark.size() + 2);
        const int space = rest.indexOf(' ');
        retained.insert(QString::fromUtf8(rest.left(space)),
                        space < 0 ? QByteArray() : rest.mid(space + 1));
    }
    return retained;
}

bool Publish(const TestBroker &broker, const QString &topic, const QByteArray &payload,
             bool retained)
{
    QStringList arguments = broker.ClientArguments() << "-q"
                                                     << "1"
                                                     << "-t" << topic;
    // An empty payload is sent as such (it clears what the broker kept on topic).
    if (payload.isEmpty()) arguments << "-n";
    else arguments << "-m" << QString::fromUtf8(payload);
    if (retained) arguments << "-r";
    return RunProgram("mosquitto_pub", arguments, QProcessEnvironment::systemEnvironment(), 20000)
               .status == 0;
}
