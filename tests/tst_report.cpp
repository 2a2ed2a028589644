// The test report's PDF as a reader sees it: its text through pdftotext, its pages through
// pdftoppm.

#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>

#include "device/registermap.h"
#include "platform/usersettings.h"
#include "report/chartscale.h"
#include "report/testreport.h"
#include "tests/support/testenv.h"
#include "translations/language.h"

namespace {

const QDateTime kMade(QDate(2027, 1, 1), QTime(10, 30, 0));

// A module as the simulated one answers, with a calibrated CH1.
QMap<quint16, quint16> Module()
{
    return {{Reg::StationAddress, 1}, {Reg::BaudRate, 5},     {Reg::ModuleTemp, 231},
            {Reg::StopBits, 0},       {Reg::Parity, 2},       {Reg::RandomId, 23100},
            {Reg::Ch1Temp, 253},      {Reg::Ch2Temp, 0xF800}, {Reg::Ch1Offset, quint16(-7)},
            {Reg::Ch2Offset, 3},      {Reg::Ch1Type, 0},      {Reg::Ch2Type, 1}};
}

CalibrationRecord Calibration(qint64 at, int channel, bool passed)
{
    CalibrationRecord r;
    r.msecsSinceEpoch = at;
    r.channel = channel;
    r.referenceHundredths = 1234;
    r.before = Statistics({130, 131, 131, 130});
    r.offsetBefore = 0;
    r.offsetAfter = -7;
    r.after = Statistics({123, 123, 123, 123});
    r.error = 0.09;
    r.toleranceHundredths = 20;
    r.passed = passed;
    return r;
}

// Ten minutes at 1 s with CH2's sensor open for a while in the middle: a gap in its line.
TestReportContent Content()
{
    TestReportContent c;
    c.made = kMade;
    c.program = QStringLiteral("kt84v-tool 1.2");
    c.by = QStringLiteral("张工");
    c.comment = QStringLiteral("冰水浴, 参考温度计 No. 4711");
    c.port = QStringLiteral("COM3 (/dev/ttyUSB0)");
    c.rate = 19200;
    c.twoStopBits = true;
    c.parity = 1;
    c.station = 7;
    c.module = Module();
    const qint64 start = kMade.addSecs(-600).toMSecsSinceEpoch();
    for (int i = 0; i < 600; ++i) {
        MonitorSample s;
        s.msecsSinceEpoch = start + i * 1000;
        s.values[Ch1] = 25.3 + (i % 7) * 0.1;
        if (i < 200 || i > 300) s.values[Ch2] = 18.0 + (i % 3) * 0.1;
        else s.sensorOpen[Ch2] = true;
        s.values[ModuleTemperature] = 31.0;
        c.history.Add(s);
    }
    c.misses = {{Outcome::NoAnswer, 3}, {Outcome::Damaged, 2}, {Outcome::Exception, 1}};
    c.calibrations = {Calibration(start + 5000, 1, true), Calibration(start + 9000, 2, false)};
    return c;
}

// The PDF written to the test's folder.
QString Write(const TestReportContent &content, const QString &name)
{
    const QString path = TestRoot() + "/" + name + ".pdf";
    if (!WriteFile(path, TestReport::Pdf(content))) return QString();
    return path;
}

// pdftotext's reading of the file, its pages apart by form feeds; empty when it cannot read it.
QString Text(const QString &path)
{
    return PdfText(path, PdfTextLayout::AsOnPage);
}

// A page rendered as a reader shows it, at 60 dpi.
QImage Page(const QString &path, int page)
{
    const QString prefix = TestRoot() + "/page";
    const ProgramRun run = RunProgram("pdftoppm",
                                      {"-png", "-r", "60", "-f", QString::number(page), "-l",
                                       QString::number(page), "-singlefile", path, prefix},
                                      QProcessEnvironment::systemEnvironment(), 60000);
    return run.status == 0 ? QImage(prefix + ".png") : QImage();
}

int PixelsNear(const QImage &image, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                60)
                ++count;
        }
    }
    return count;
}

// Ten minutes: five sampled at 1 s, the port closed at 10:24:59.5 for three and a half minutes,
// and the last minute and a half sampled again.
TestReportContent Stopped()
{
    TestReportContent c = Content();
    c.history = MonitorHistory();
    const qint64 start = kMade.addSecs(-600).toMSecsSinceEpoch();
    for (int i = 0; i < 600; ++i) {
        if (i == 300) c.history.Stop(start + 300 * 1000 - 500, SamplingEnd::PortClosed);
        if (i >= 300 && i < 510) continue;
        MonitorSample s;
        s.msecsSinceEpoch = start + i * 1000;
        s.values[Ch1] = 25.0;
        c.history.Add(s);
    }
    return c;
}

QString Collapsed(QString text)
{
    return text.simplified();
}

// A word as pdftotext finds it on its page, in points from the page's top left.
struct Word {
    int page;
    QRectF box;
    QString text;
};

// Every word of the PDF with its box; empty when it cannot be read.
QList<Word> Words(const QString &path, QSizeF &pageSize)
{
    const QString html = TestRoot() + "/words.html";
    if (RunProgram("pdftotext", {"-bbox", path, html}, QProcessEnvironment::systemEnvironment(),
                   60000)
            .status != 0)
        return {};
    const QString text = QString::fromUtf8(ReadFile(html));
    static const QRegularExpression page(R"re(<page width="([\d.]+)" height="([\d.]+)">)re");
    static const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    QList<Word> words;
    int pages = 0;
    qsizetype at = 0;
    for (;;) {
        const QRegularExpressionMatch pageMatch = page.match(text, at);
        const QRegularExpressionMatch wordMatch = word.match(text, at);
        if (pageMatch.hasMatch() &&
            (!wordMatch.hasMatch() || pageMatch.capturedStart() < wordMatch.capturedStart())) {
            ++pages;
            pageSize = QSizeF(pageMatch.captured(1).toDouble(), pageMatch.captured(2).toDouble());
            at = pageMatch.capturedEnd();
            continue;
        }
        if (!wordMatch.hasMatch()) break;
        const auto number = [&](int n) { return wordMatch.captured(n).toDouble(); };
        words.append({pages, QRectF(QPointF(number(1), number(2)), QPointF(number(3), number(4))),
                      wordMatch.captured(5)});
        at = wordMatch.capturedEnd();
    }
    return words;
}

// Where a word stands in the document: its page, then its place down the page.
std::pair<int, double> Place(const Word &w)
{
    return {w.page, w.box.top()};
}

// Why the words are not all whole within the page's margins, above its footer, clear of each
// other: a cut cell overflows into its neighbour or off the page. Empty when they are. The
// chart's labels, between the headings "实时曲线" and "统计", are left to the chart's own tests.
QString Uncut(const QList<Word> &words, const QSizeF &page)
{
    constexpr double margin = 48;
    const double footer = page.height() - margin * 0.7 - 2;
    const QRectF body(QPointF(margin - 1, margin - 1),
                      QPointF(page.width() - margin + 1, page.height() - margin + 1));
    const auto heading = [&](const char *text) {
        const QString first = TestReport::tr(text).split(' ').first();
        const auto at = std::find_if(words.begin(), words.end(),
                                     [&](const Word &w) { return w.text == first; });
        return at == words.end() ? std::pair<int, double>() : Place(*at);
    };
    const std::pair<int, double> chartFrom = heading("实时曲线");
    const std::pair<int, double> chartTo = heading("统计");
    const auto inChart = [&](const Word &w) { return Place(w) > chartFrom && Place(w) < chartTo; };
    for (int i = 0; i < words.size(); ++i) {
        const Word &w = words.at(i);
        const QString where = QStringLiteral("\"%1\" on page %2 at %3,%4-%5,%6")
                                  .arg(w.text)
                                  .arg(w.page)
                                  .arg(w.box.left())
                                  .arg(w.box.top())
                                  .arg(w.box.right())
                                  .arg(w.box.bottom());
        if (!body.contains(w.box) && w.box.top() < footer) return where + ": off the body";
        for (int j = i + 1; j < words.size(); ++j) {
            const Word &other = words.at(j);
            if (inChart(w) && inChart(other)) continue;
            const QRectF both = w.box.intersected(other.box);
            if (other.page == w.page && both.width() > 0.5 && both.height() > 0.5)
                return where + QStringLiteral(": over \"%1\"").arg(other.text);
        }
    }
    return QString();
}

// The text of the cell whose first word begins with first, without blanks: its lines' first
// words stand one under the other, a line's words follow each other a blank apart.
QString Cell(const QList<Word> &words, const QString &first)
{
    const auto start = std::find_if(words.begin(), words.end(),
                                    [&](const Word &w) { return w.text.startsWith(first); });
    if (start == words.end()) return QString();
    // The next line no further down than a line's height and a bit: a row's padding is more.
    const double pitch = start->box.height() * 1.2;
    QString text;
    for (const Word *line = &*start; line;) {
        QRectF last = line->box;
        text += line->text;
        for (bool more = true; more;) {
            more = false;
            for (const Word &w : words) {
                if (w.page == line->page && qAbs(w.box.top() - line->box.top()) < 1 &&
                    w.box.left() > last.right() && w.box.left() - last.right() < 4) {
                    text += w.text;
                    last = w.box;
                    more = true;
                }
            }
        }
        const Word *next = nullptr;
        for (const Word &w : words) {
            if (w.page == line->page && qAbs(w.box.left() - line->box.left()) < 0.5 &&
                w.box.top() > line->box.top() + 1 && w.box.top() < line->box.top() + pitch)
                next = &w;
        }
        line = next;
    }
    return text;
}

void SetLanguage(const QString &language)
{
    UserSettings settings;
    settings.SetValue(LanguageKey, language);
    QVERIFY(settings.Save());
}

}  // namespace

class TestReportPdf : public QObject
{
    Q_OBJECT
private slots:
    void holdsEverything_data();
    void holdsEverything();
    void pagesNumbered();
    void headersOncePerPage();
    void chartDrawsTheSampledChannels();
    void neverCutsACell_data();
    void neverCutsACell();
    void saysWhenSamplingRan_data();
    void saysWhenSamplingRan();
    void chartBreaksAtAStop();
    void shortRunFillsTheAxis();
};

void TestReportPdf::holdsEverything_data()
{
    QTest::addColumn<QString>("expected");
    QTest::newRow("title") << "KT84-V 测试报告";
    QTest::newRow("program") << "kt84v-tool 1.2";
    // Copied as the characters drawn: 日, not the Kangxi radical ⽇ that some faces draw alike.
    QTest::newRow("made") << "日期 2027-01-01 10:30:00";
    QTest::newRow("by") << "张工";
    QTest::newRow("comment") << "冰水浴, 参考温度计 No. 4711";
    QTest::newRow("port") << "COM3 (/dev/ttyUSB0)";
    QTest::newRow("line") << "19200, 停止位 2, 校验 ODD";
    QTest::newRow("station") << "站地址 7";
    QTest::newRow("id") << "硬件随机编号 (ID) 23100";
    QTest::newRow("module's address") << "站地址 1";
    QTest::newRow("type 1") << "CH1 传感器类型 PT100";
    QTest::newRow("type 2") << "CH2 传感器类型 PT1000";
    QTest::newRow("offset 1") << "CH1 偏移值 -0.7 ℃";
    QTest::newRow("offset 2") << "CH2 偏移值 0.3 ℃";
    QTest::newRow("module's rate") << "波特率 9600";
    QTest::newRow("module's stop bits") << "停止位 1.0";
    QTest::newRow("module's parity") << "校验 EVEN";
    QTest::newRow("module temperature") << "模块温度 23.1 ℃";
    QTest::newRow("ch1 now") << "CH1 温度 25.3 ℃";
    QTest::newRow("ch2 broken") << "CH2 温度 错误";
    QTest::newRow("period") << "2027-01-01 10:20:00 至 2027-01-01 10:29:59";
    // 600 samples of 25.3 + (i % 7) / 10: mean 25.599..., and CH2's 499 with values.
    QTest::newRow("ch1 stats") << "CH1 25.3 25.9 25.60 600";
    QTest::newRow("ch2 stats") << "CH2 18.0 18.2 18.10 499";
    QTest::newRow("module temperature stats") << "模块温度 31.0 31.0 31.00 600";
    QTest::newRow("misses") << "3 2 0 1 0";
    QTest::newRow("calibration passed") << "CH1 12.34 13.05 0.06 0.0 -0.7 12.30 0.09 ±0.20 合格";
    QTest::newRow("calibration failed") << "CH2 12.34 13.05 0.06 0.0 -0.7 12.30 0.09 ±0.20 不合格";
}

void TestReportPdf::holdsEverything()
{
    QFETCH(QString, expected);
    TestReportContent content = Content();
    content.moduleTemperature = true;
    const QString path = Write(content, "everything");
    QVERIFY(!path.isEmpty());
    const QString text = Collapsed(Text(path));
    QVERIFY2(text.contains(expected), qPrintable(text));
}

// Many calibrations run onto further pages; each page says which of how many it is.
void TestReportPdf::pagesNumbered()
{
    TestReportContent content = Content();
    content.calibrations.clear();
    const qint64 start = kMade.addSecs(-3600).toMSecsSinceEpoch();
    for (int i = 0; i < 120; ++i) content.calibrations << Calibration(start + i * 1000, 1, true);
    const QString path = Write(content, "pages");
    const QStringList pages = Text(path).split('\f', Qt::SkipEmptyParts);
    QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
    int rows = 0;
    for (int page = 0; page < pages.size(); ++page) {
        const QString expected =
            QStringLiteral("第 %1 页, 共 %2 页").arg(page + 1).arg(pages.size());
        QVERIFY2(Collapsed(pages.at(page)).contains(expected), qPrintable(pages.at(page)));
        rows += int(pages.at(page).count("±0.20"));
    }
    QCOMPARE(rows, 120);
    // The last calibration's time is there, none was cut off.
    QVERIFY(Text(path).contains(
        QDateTime::fromMSecsSinceEpoch(start + 119000).toString("MM-dd HH:mm:ss")));
}

// A table's headers stand once on every page it is on, whether the table begins at a page's top
// or runs on to it: comments of growing length move the tables down through the page breaks.
void TestReportPdf::headersOncePerPage()
{
    TestReportContent content = Content();
    const qint64 start = kMade.addSecs(-3600).toMSecsSinceEpoch();
    for (int i = 0; i < 20; ++i) content.calibrations << Calibration(start + i * 1000, 1, true);
    for (int lines = 0; lines < 40; lines += 2) {
        content.comment = QString(lines * 60, QChar(u'备'));
        const QString path = Write(content, "headers");
        const QStringList pages = Text(path).split('\f', Qt::SkipEmptyParts);
        QVERIFY(!pages.isEmpty());
        int missesHeaders = 0;
        for (const QString &page : pages) {
            const QString where = QStringLiteral("comment of %1 lines: %2").arg(lines).arg(page);
            QVERIFY2(page.count(QStringLiteral("站地址不符")) <= 1, qPrintable(where));
            missesHeaders += int(page.count(QStringLiteral("站地址不符")));
            QVERIFY2(page.count(QStringLiteral("校准前平均")) == (page.contains("±0.20") ? 1 : 0),
                     qPrintable(where));
        }
        QCOMPARE(missesHeaders, 1);
    }
}

// The chart is drawn, not left blank: CH1's and CH2's colours are on the first page, the module
// temperature's only when it was sampled.
void TestReportPdf::chartDrawsTheSampledChannels()
{
    TestReportContent content = Content();
    const QImage without = Page(Write(content, "without"), 1);
    QVERIFY(!without.isNull());
    content.moduleTemperature = true;
    const QImage with = Page(Write(content, "with"), 1);
    QVERIFY(!with.isNull());
    for (const QImage &page : {without, with}) {
        QVERIFY(PixelsNear(page, ChannelColour(Ch1)) > 100);
        QVERIFY(PixelsNear(page, ChannelColour(Ch2)) > 100);
    }
    // The legend's swatch alone is a few pixels; the line across the plot many more.
    QVERIFY2(PixelsNear(without, ChannelColour(ModuleTemperature)) == 0,
             qPrintable(QString::number(PixelsNear(without, ChannelColour(ModuleTemperature)))));
    QVERIFY(PixelsNear(with, ChannelColour(ModuleTemperature)) > 100);
}

void TestReportPdf::neverCutsACell_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("Chinese") << "zh";
    QTest::newRow("English") << "en";
}

// Long values and labels wrap inside their cells, a path without blanks too (at "/", or anywhere
// when a piece is wider than its column): every word whole, in its cell, on the page. Comments of
// growing length move the rows through the page breaks: a grown row goes whole onto the next
// page.
void TestReportPdf::neverCutsACell()
{
    QFETCH(QString, language);
    SetLanguage(language);
    ScopedTranslations translations(*QCoreApplication::instance());
    TestReportContent content = Content();
    const QString device = QStringLiteral(
        "/home/technician/kt84v-tool/build/run/demo/devices-of-the-simulated-module/"
        "kt84v-sim-line-number-one");
    content.port = QStringLiteral("COM2 (%1)").arg(device);
    content.by = QString(MaxReportByLength, QChar(u'W'));
    for (int lines = 0; lines < 40; lines += 4) {
        content.comment = QString(lines * 60, QChar(u'备'));
        const QString path = Write(content, "uncut");
        QSizeF page;
        const QList<Word> words = Words(path, page);
        QVERIFY(words.size() > 100);
        const QString why = Uncut(words, page);
        QVERIFY2(why.isEmpty(),
                 qPrintable(QStringLiteral("comment of %1 lines: %2").arg(lines).arg(why)));
        if (lines == 0) {
            QCOMPARE(Cell(words, QStringLiteral("COM2")), QStringLiteral("COM2(") + device + ")");
            QCOMPARE(Cell(words, QStringLiteral("WWW")), content.by);
        }
    }
    SetLanguage(QStringLiteral("zh"));
}

void TestReportPdf::saysWhenSamplingRan_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("without a stop")
        << false
        << QStringList{"2027-01-01 10:20:00 2027-01-01 10:29:59 0:09:59 采样", "共采样 0:09:59"};
    QTest::newRow("the port closed")
        << true
        << QStringList{"2027-01-01 10:20:00 2027-01-01 10:24:59 0:04:59 采样",
                       "2027-01-01 10:24:59 2027-01-01 10:28:30 0:03:30 未采样: 串口已关闭",
                       "2027-01-01 10:28:30 2027-01-01 10:29:59 0:01:29 采样", "共采样 0:06:28"};
}

// The period table: when sampling ran, each run from its first sample to its last, when it did
// not and why, and the time sampled in all.
void TestReportPdf::saysWhenSamplingRan()
{
    QFETCH(bool, stopped);
    QFETCH(QStringList, expected);
    const QString text = Collapsed(Text(Write(stopped ? Stopped() : Content(), "runs")));
    for (const QString &line : expected) QVERIFY2(text.contains(line), qPrintable(text));
}

// No line crosses the time the port was closed: in the plot's middle, where that time falls, CH1's
// colour is no more than in the headings' rules that cross every column of the page.
void TestReportPdf::chartBreaksAtAStop()
{
    const QImage page = Page(Write(Stopped(), "stopped"), 1);
    QVERIFY(!page.isNull());
    const auto ch1InColumn = [&](int x) {
        return PixelsNear(page.copy(x, 0, 1, page.height()), ChannelColour(Ch1));
    };
    // Points across the page: just inside the left margin, and the plot's 6:45 of 10 minutes,
    // where the port was closed.
    const auto column = [&](double points) { return int(page.width() * points / 595); };
    const int rules = ch1InColumn(column(60));
    for (int x = column(350); x <= column(420); ++x)
        QVERIFY2(ch1InColumn(x) <= rules,
                 qPrintable(QStringLiteral("%1 more at %2").arg(ch1InColumn(x) - rules).arg(x)));
}

// A run under a second spans the whole axis, with ticks at tenths inside it.
void TestReportPdf::shortRunFillsTheAxis()
{
    TestReportContent content = Content();
    content.history = MonitorHistory();
    const qint64 start = kMade.toMSecsSinceEpoch() - 1000;
    for (int i = 0; i < 5; ++i) {
        MonitorSample s;
        s.msecsSinceEpoch = start + i * 200;
        s.values[Ch1] = 25.0 + i * 0.1;
        content.history.Add(s);
    }
    const QString text = Collapsed(Text(Write(content, "short")));
    for (const char *tick : {"10:29:59.0", "10:29:59.4", "10:29:59.8"})
        QVERIFY2(text.contains(tick), qPrintable(text));
    // Nothing past the last sample.
    QVERIFY2(!text.contains("10:30:00.0") && !text.contains("10:30:05"), qPrintable(text));
    QVERIFY2(text.contains("0.8 秒 采样"), qPrintable(text));
}

KT84V_TEST_MAIN(QGuiApplication, TestReportPdf)
#include "tst_report.moc"
