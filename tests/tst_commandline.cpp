// --help, --version and a bad command line, as kt84v-tool, kt84v-ctl and kt84v-sim answer them:
// the built programs run as a user runs them (on Windows without kt84v-sim, which is not built
// there).

#include <QRegularExpression>

#include "tests/support/testenv.h"

namespace {

using Locale = QMap<QString, QString>;  // environment variables

// Each program by its name, as built.
const QMap<QString, QString> kPrograms = {{"kt84v-tool", KT84V_TOOL_PROGRAM},
                                          {"kt84v-ctl", KT84V_CTL_PROGRAM},
#ifdef KT84V_SIM_PROGRAM
                                          {"kt84v-sim", KT84V_SIM_PROGRAM}
#endif
};

// A program missing from the map has an empty path in Start() and could not run. The data
// functions therefore ask here before they add rows for kt84v-sim, which is in the map only where
// KT84V_SIM_PROGRAM is defined.
bool Built(const QString &program)
{
    return kPrograms.contains(program);
}

// Without a display of any kind, so that kt84v-tool's answers are shown to need none; with the
// locale variables given.
ProgramRun Start(const QString &name, const QStringList &arguments, const Locale &locale = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(variable);
    // These go in after the inherited environment was copied, so a value given by a test replaces
    // the system's own value of the same variable.
    for (auto it = locale.begin(); it != locale.end(); ++it)
        environment.insert(it.key(), it.value());
    return RunProgram(kPrograms.value(name), arguments, environment, 60000);
}

}  // namespace

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each row
// added there. The rows carry only names and arguments; the test functions start the real
// processes through Start() and judge them by exit status and by the texts they print.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void version_data();
    void version();
    void help_data();
    void help();
    void badCommandLine_data();
    void badCommandLine();
    void qtOptionsLeftToQt();
    void helpFollowsTheLanguage_data();
    void helpFollowsTheLanguage();
};

void TestCommandLine::version_data()
{
    QTest::addColumn<QString>("program");
    for (const QString &program : kPrograms.keys()) QTest::newRow(qPrintable(program)) << program;
}

void TestCommandLine::version()
{
    QFETCH(QString, program);
    const ProgramRun run = Start(program, {"--version"});
    QCOMPARE(run.status, 0);
    // KT84V_VERSION is a string literal that the compiler joins with its neighbours. The
    // comparison is exact, so one more line or blank in the version answer fails.
    QCOMPARE(run.out, program + " " KT84V_VERSION "\n");
    QCOMPARE(run.err, QString());
}

void TestCommandLine::help_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("listed");  // options the help must list

    QTest::newRow("kt84v-tool") << "kt84v-tool" << QStringList{"--help", "--version"};
    QTest::newRow("kt84v-ctl") << "kt84v-ctl"
                               << QStringList{"--help", "--version", "--port <port>"};
    // Without this guard a build that lacks the simulator would get a row whose program cannot be
    // started.
    if (Built("kt84v-sim")) {
        QTest::newRow("kt84v-sim")
            << "kt84v-sim" << QStringList{"--help", "--version", "--baud <rate>"};
    }
}

void TestCommandLine::help()
{
    QFETCH(QString, program);
    QFETCH(QStringList, listed);
    const ProgramRun run = Start(program, {"--help"});
    QCOMPARE(run.status, 0);
    // Only the option and the name of its value are looked for, so descriptions and layout may
    // change freely. On failure the whole help text is shown.
    for (const QString &option : listed) QVERIFY2(run.out.contains(option), qPrintable(run.out));
    QCOMPARE(run.err, QString());
}

void TestCommandLine::badCommandLine_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");  // what the error's line names

    // An unknown option must be refused by each program that was built; the rows below it are
    // about errors of one program alone.
    for (const QString &program : kPrograms.keys()) {
        QTest::addRow("%s: unknown option", qPrintable(program))
            << program << QStringList{"--no-such-option"} << "no-such-option";
    }
    QTest::newRow("kt84v-tool: an argument") << "kt84v-tool" << QStringList{"extra"} << "extra";
    QTest::newRow("kt84v-ctl: missing value") << "kt84v-ctl" << QStringList{"--port"} << "--port";
    QTest::newRow("kt84v-ctl: unknown command")
        << "kt84v-ctl" << QStringList{"extra", "ch1"} << "unknown command 'extra'";
    QTest::newRow("kt84v-ctl: an argument enter-setup does not take")
        << "kt84v-ctl" << QStringList{"enter-setup", "extra"} << "takes no arguments, 'extra'";
    QTest::newRow("kt84v-ctl: no command") << "kt84v-ctl" << QStringList{} << "no command given";
    QTest::newRow("kt84v-ctl: an option of another command")
        << "kt84v-ctl" << QStringList{"read", "ch1", "--force"}
        << "--force is not an option of read";
    QTest::newRow("kt84v-ctl: --line-settings without --from")
        << "kt84v-ctl" << QStringList{"write", "--line-settings"} << "goes with --from";
    QTest::newRow("kt84v-ctl: --address-from without --from")
        << "kt84v-ctl" << QStringList{"write", "--address-from", "3", "offset1=1"}
        << "--address-from goes with --from";
    QTest::newRow("kt84v-ctl: --address-from with --force")
        << "kt84v-ctl" << QStringList{"write", "--from", "f.json", "--force", "--address-from", "3"}
        << "--address-from checks every step";
    QTest::newRow("kt84v-ctl: --address-from 0")
        << "kt84v-ctl" << QStringList{"write", "--from", "f.json", "--address-from", "0"}
        << "--address-from: 0 is not a station address (1-247)";
    if (Built("kt84v-sim")) {
        QTest::newRow("kt84v-sim: missing value")
            << "kt84v-sim" << QStringList{"--baud"} << "--baud";
        QTest::newRow("kt84v-sim: an argument") << "kt84v-sim" << QStringList{"extra"} << "extra";
    }
}

// One line naming the error, then the help as --help prints it, all on stderr; kt84v-ctl, whose
// help is long, points to it instead, as GNU tools do.
void TestCommandLine::badCommandLine()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    const ProgramRun run = Start(program, arguments);
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, QString());
    // Section 0 is the first line and section 1 onwards, used below, is all the rest including its
    // last line break. Together they cover the whole of stderr, so a stray extra line cannot pass.
    const QString line = run.err.section('\n', 0, 0);
    QVERIFY2(line.startsWith(program + ": ") && line.contains(named), qPrintable(run.err));
    // For the programs other than kt84v-ctl the expected rest is taken from a second run with
    // --help, so the two texts are compared with each other and no copy of the help is kept here.
    const QString after = program == "kt84v-ctl" ? QStringLiteral("Try 'kt84v-ctl --help'.\n")
                                                 : Start(program, {"--help"}).out;
    QCOMPARE(run.err.section('\n', 1), after);
}

// The window's application takes them, as it always has.
void TestCommandLine::qtOptionsLeftToQt()
{
    // The -platform and -reverse options belong to Qt's GUI application. They stand before
    // --version to show that they are neither reported as unknown nor keep the option after them
    // from being answered.
    const ProgramRun run = Start("kt84v-tool", {"-platform", "offscreen", "-reverse", "--version"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, "kt84v-tool " KT84V_VERSION "\n");
}

void TestCommandLine::helpFollowsTheLanguage_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<Locale>("locale");
    QTest::addColumn<bool>("english");
    for (const char *program : {"kt84v-tool", "kt84v-sim"}) {
        if (!Built(program)) continue;
        // The value false means that Chinese is expected: it is the language of the C locale here,
        // and also of a locale for which there is no match, as in the de_DE row.
        QTest::addRow("%s: C", program) << program << Locale{{"LC_ALL", "C"}} << false;
        // LANGUAGE does not count while the locale is C, so naming English there changes nothing.
        QTest::addRow("%s: LANGUAGE=en in C", program)
            << program << Locale{{"LC_ALL", "C"}, {"LANGUAGE", "en"}} << false;
        QTest::addRow("%s: en_US", program) << program << Locale{{"LANG", "en_US.UTF-8"}} << true;
        // LANGUAGE is a list in order of preference: German is passed over and English, the next
        // entry, is taken. With de_DE alone no entry names English, and the help is Chinese.
        QTest::addRow("%s: LANGUAGE=de:en", program)
            << program << Locale{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de:en"}} << true;
        QTest::addRow("%s: zh_CN", program) << program << Locale{{"LANG", "zh_CN.UTF-8"}} << false;
        QTest::addRow("%s: de_DE", program) << program << Locale{{"LANG", "de_DE.UTF-8"}} << false;
    }
}

// Its own texts and Qt's in one language: Qt's "Displays help ..." is Chinese beside ours.
void TestCommandLine::helpFollowsTheLanguage()
{
#ifdef Q_OS_WIN
    QSKIP("Windows takes the interface language from the user's account, not the environment");
#endif
    QFETCH(QString, program);
    QFETCH(Locale, locale);
    QFETCH(bool, english);
    // The four variables start out empty, so the language of the machine running the test has no
    // say. Inserting the row's map then replaces just the ones it names.
    Locale unset = {{"LANG", ""}, {"LANGUAGE", ""}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}};
    unset.insert(locale);
    const ProgramRun run = Start(program, {"--help"}, unset);
    QCOMPARE(run.status, 0);
    // The range holds the common Chinese characters. The check below demands exactly one outcome:
    // some of them in a Chinese help, none at all in an English one.
    const bool chinese = run.out.contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]"));
    QVERIFY2(chinese != english, qPrintable(run.out));
    // This phrase comes from Qt's own option texts. It must be there when the help is English and
    // absent when it is Chinese, which catches a help that mixes the two.
    QVERIFY2(run.out.contains("Displays help") == english, qPrintable(run.out));
}

KT84V_TEST_MAIN(QCoreApplication, TestCommandLine)
#include "tst_commandline.moc"
