#pragma once
// kt84v-serve and the simulated modules it polls, as the tests of a plant start them.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

#include "tests/support/testenv.h"

// A simulator in the test's folder, its device at the link it places; true once it printed it.
bool StartSim(TestProcess &sim, const QStringList &arguments);

// The device path the simulator printed first.
QString SimDevice(TestProcess &sim);

// A free port on 127.0.0.1 as the kernel hands it out now.
quint16 FreePort();

// The body of a GET; empty when it failed.
QByteArray Get(const QUrl &url);

// Waits up to ms (generous) for done to hold, once: what it looks at may change again at once.
bool Eventually(const std::function<bool()> &done, int ms = 60000);

// kt84v-serve on a configuration of the test's, its metrics on a port it takes itself.
class Serve
{
public:
    // Writes config as the test folder's serve.ini and starts on it; false, with what it said,
    // when it ended or named no metrics port within a generous time.
    bool Start(const QByteArray &config, QString &error);
    QByteArray Metrics();
    // One series' value, as "kt84v_up{line=\"a\",station=\"4\"}" writes it; empty when absent.
    QString Value(const QString &series);
    QString Log();  // all it wrote on stderr so far
    quint16 Port() const { return port_; }
    TestProcess &Process() { return process_; }

private:
    TestProcess process_;
    quint16 port_ = 0;
    QString log_;
};
