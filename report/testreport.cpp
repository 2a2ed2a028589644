/*
 * Makes the report as a PDF in memory, in two passes. The Add functions first turn the content
 * into blocks, each with a measured height and a closure that draws it at a given top, which
 * Layout collects in order. Layout's Paint then spreads the blocks over pages and runs the
 * closures, so that the number of pages is known when the first footer is drawn. As the closures
 * run later than they are made, the Layout and the content's history must live until Paint is
 * done.
 */
#include "report/testreport.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <functional>
#include <memory>

#include "device/registermap.h"
#include "device/responses.h"
#include "report/chartscale.h"
#include "report/reportchart.h"

namespace {

// The page in points (the writer's resolution is 72 dpi) and its margin.
constexpr double kMargin = 48;
const QString kDateTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A sans face with Chinese, easier on paper than the window's Song face. WenQuanYi Zen Hei
// first: a PDF maps each glyph back to the lowest character the font draws with it, and the faces
// that draw the Kangxi radicals with the glyphs of the ideographs (Noto CJK) turn a copied "日期"
// into "⽇期", which no search finds. (WenQuanYi Micro Hei has an empty "℃".)
QFont ReportFont(double points, bool bold = false)
{
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Microsoft YaHei"),
                      QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QString Degrees(double degrees, int decimals)
{
    return QString::number(degrees, 'f', decimals);
}

// A register's value as the window shows it.
QString RegisterText(const ModuleRegister &r, quint16 raw)
{
    // Temperatures, offsets and the like are read as signed words: a Tenths register with the raw
    // value 0xFFF6 is -10 and shows as -1.0 ℃. A temperature that IsSensorFault recognises gets no
    // unit.
    switch (r.kind) {
        case RegisterKind::Temperature:
            return TemperatureText(qint16(raw), TenthsStyle::OneDecimal, TestReport::tr("错误")) +
                   (IsSensorFault(qint16(raw)) ? QString() : QStringLiteral(" ℃"));
        case RegisterKind::Tenths:
            return Degrees(qint16(raw) / 10.0, 1) + QStringLiteral(" ℃");
        case RegisterKind::List:
            // A raw value past the end of the list is shown as a code with its number, so that the
            // report still tells what was read.
            if (raw < r.entries.size()) return r.entries.at(raw).shown;
            return TestReport::tr("代码 %1").arg(raw);
        case RegisterKind::Whole:
            break;
    }
    return QString::number(raw);
}

QString RegisterLabel(quint16 reg)
{
    switch (reg) {
        case Reg::Ch1Temp:
            return TestReport::tr("CH1 温度");
        case Reg::Ch2Temp:
            return TestReport::tr("CH2 温度");
        case Reg::Ch1Offset:
            return TestReport::tr("CH1 偏移值");
        case Reg::Ch2Offset:
            return TestReport::tr("CH2 偏移值");
        case Reg::Ch1Type:
            return TestReport::tr("CH1 传感器类型");
        case Reg::Ch2Type:
            return TestReport::tr("CH2 传感器类型");
        case Reg::StationAddress:
            return TestReport::tr("站地址");
        case Reg::BaudRate:
            return TestReport::tr("波特率");
        case Reg::StopBits:
            return TestReport::tr("停止位");
        case Reg::Parity:
            return TestReport::tr("校验");
        case Reg::RandomId:
            return TestReport::tr("硬件随机编号 (ID)");
        case Reg::ModuleTemp:
            return TestReport::tr("模块温度");
        default:
            return QString::number(reg);
    }
}

// Text in lines of a width: broken where a line may break (after a blank, "/" or "-", between
// ideographs) and anywhere inside a piece wider than a line, so that nothing is ever cut.
class WrappedText
{
public:
    // Breaks the text once, for the device it will be drawn on. Height and Draw then use the same
    // lines, so the space a block reserves is the space its text takes.
    WrappedText(const QString &text, const QFont &font, double width, Qt::Alignment alignment,
                const QPaintDevice *device)
        : layout_(text, font, device)
    {
        QTextOption option(alignment);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout_.setTextOption(option);
        layout_.beginLayout();
        // createLine gives an invalid line when the text is used up. Each line needs its width
        // before its height is known, and is placed at the sum of the heights above it, so height_
        // ends as the height of the whole text.
        for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height_));
            height_ += line.height();
        }
        layout_.endLayout();
    }

    double Height() const { return height_; }
    // In the painter's pen.
    void Draw(QPainter &p, const QPointF &topLeft) const { layout_.draw(&p, topLeft); }

private:
    QTextLayout layout_;
    double height_ = 0;
};

// A piece of the report that stays on one page.
struct Block {
    using Paint = std::function<void(QPainter &, double top)>;
    // A block without a paint function stands for no block, as the header of a table that has
    // none. It must not be added to a Layout, because Paint calls paint without a test.
    Block() = default;
    Block(double height, Paint paint) : height(height), paint(std::move(paint)) {}

    double height = 0;
    Paint paint;
    // Painted above it when it is the first on a page, as a table's headers.
    Paint continuedPaint;
    double continuedHeight = 0;
};

// first, then second below it, as one block.
Block Stacked(const Block &first, const Block &second)
{
    // Starting from a copy of second keeps its continued header, if it has one. The closure copies
    // both blocks, as the arguments may be gone when it runs. Heights of 20 and 15 give a block of
    // 35, with second drawn at top + 20.
    Block block = second;
    block.height = first.height + second.height;
    block.paint = [first, second](QPainter &p, double top) {
        first.paint(p, top);
        second.paint(p, top + first.height);
    };
    return block;
}

// Gathers blocks and paints them at the end. Fields, Paragraph, Table and Chart add theirs through
// Place, which puts a waiting heading above the first one; Title adds its block directly. The
// closures of Title and Chart read width_ through this, so the object must stay where it is until
// Paint has run.
class Layout
{
public:
    // The width is read once, here, so the writer's page size, margins and resolution must be set
    // before. An A4 page is 595 points wide, which leaves 499 between the margins.
    explicit Layout(QPdfWriter &writer)
        : writer_(writer), width_(writer.width() - 2 * kMargin), body_(ReportFont(9.5))
    {}

    // Measured on the writer, so that heights are in the page's units and not the screen's.
    double LineHeight(const QFont &font) const { return QFontMetricsF(font, &writer_).height(); }

    void Add(Block block) { blocks_.append(std::move(block)); }

    void Title(const QString &text)
    {
        const QFont font = ReportFont(17, true);
        const double height = LineHeight(font) * 1.6;
        Add({height, [=](QPainter &p, double top) {
                 p.setFont(font);
                 p.drawText(QRectF(kMargin, top, width_, height), Qt::AlignLeft | Qt::AlignTop,
                            text);
             }});
    }

    // A section's heading, kept on the page of what follows it.
    void Heading(const QString &text) { heading_ = text; }

    // Labels and values side by side, columns pairs to a row.
    void Fields(const QList<std::pair<QString, QString>> &fields, int columns)
    {
        QList<QStringList> rows;
        // Five fields in two columns give rows of 4, 4 and 2 cells. Table goes by each row's own
        // cells, so the short last row needs no filling up.
        for (int i = 0; i < fields.size(); i += columns) {
            QStringList row;
            for (int c = 0; c < columns; ++c) {
                if (i + c < fields.size()) row << fields.at(i + c).first << fields.at(i + c).second;
            }
            rows << row;
        }
        QList<double> widths;
        // The shares add up to the whole width: two columns give 0.2 for a label and 0.3 for its
        // value, twice.
        for (int c = 0; c < columns; ++c) widths << 0.4 / columns << 0.6 / columns;
        Table({}, rows, widths, body_, true);
    }

    // Text wrapped to the page's width.
    void Paragraph(const QString &text)
    {
        const auto wrapped = Wrapped(text, body_, width_, Qt::AlignLeft);
        Place({wrapped->Height() + LineHeight(body_) * 0.4,
               [=](QPainter &p, double top) { wrapped->Draw(p, QPointF(kMargin, top)); }});
    }

    // A table; widths are the columns' shares of the page's width. labels: every other cell is
    // a label, in grey. A cell's text wraps in its column: its row grows to hold it.
    void Table(const QStringList &headers, const QList<QStringList> &rows,
               const QList<double> &widths, const QFont &font, bool labels = false)
    {
        const double padding = LineHeight(font) * 0.25;
        // A local copy, so that the rows' closures hold the number itself and not a pointer to
        // this Layout.
        const double width = width_;
        // Measures a row at once but draws it later. The lambda itself may refer to Table's
        // locals, because it is called only here; the block's closure copies what it uses, widths
        // included, since Table has returned by the time it runs.
        const auto row = [&](const QStringList &cells, bool header) {
            QFont cellFont = font;
            cellFont.setBold(header);
            QList<std::shared_ptr<const WrappedText>> texts;
            // One line is the least height, so that a row of empty cells keeps its place.
            double height = LineHeight(cellFont);
            for (int c = 0; c < cells.size() && c < widths.size(); ++c) {
                // The 6 points are the 3 left free on each side of a cell; the drawing below
                // starts its text at x + 3 to match.
                texts << Wrapped(cells.at(c), cellFont, widths.at(c) * width - 6,
                                 labels ? Qt::AlignLeft : Qt::AlignHCenter);
                height = std::max(height, texts.last()->Height());
            }
            height += 2 * padding;
            return Block{
                height, [=](QPainter &p, double y) {
                    if (header)
                        p.fillRect(QRectF(kMargin, y, width, height), QColor(0xee, 0xee, 0xee));
                    double x = kMargin;
                    for (int c = 0; c < texts.size(); ++c) {
                        p.setPen(labels && c % 2 == 0 ? QColor(0x55, 0x55, 0x55) : Qt::black);
                        texts.at(c)->Draw(p,
                                          QPointF(x + 3, y + (height - texts.at(c)->Height()) / 2));
                        x += widths.at(c) * width;
                    }
                    p.setPen(QPen(QColor(0xc8, 0xc8, 0xc8), 0.5));
                    p.drawLine(QPointF(kMargin, y + height), QPointF(kMargin + width, y + height));
                    // The pen stays set from block to block, and wrapped text is drawn in whatever
                    // pen it finds, so it is put back to black.
                    p.setPen(Qt::black);
                }};
        };
        // A row a block, so that a long table fills its pages; on each page it runs onto, the
        // headers come first again.
        Block header;
        if (!headers.isEmpty()) header = row(headers, true);
        // Only the first row takes a waiting heading, as Place clears it. Without rows nothing is
        // placed, not even the headers, and the heading goes on waiting.
        for (int r = 0; r < rows.size(); ++r) {
            Block block = row(rows.at(r), false);
            // The gap below the table is added after the closure was made. That has its own copy
            // of the row's height, so the rule and the background stay at the row's edge.
            if (r + 1 == rows.size()) block.height += LineHeight(font) * 0.6;
            if (r == 0 && header.paint) {
                block = Stacked(header, block);  // its headers are on its page already
            } else if (r > 0) {
                // Empty when the table has no headers; Paint then starts the new page with the row
                // itself.
                block.continuedPaint = header.paint;
                block.continuedHeight = header.height;
            }
            Place(block);
        }
    }

    void Chart(const MonitorHistory &history, bool moduleTemperature)
    {
        // On A4 this is about 274 points. The closure holds history by reference, not as a copy,
        // so the caller's history must still be there when the page is painted.
        const double height = width_ * 0.55;
        const QFont font = ReportFont(8);
        Place({height, [=, &history](QPainter &p, double top) {
                   PaintChart(p, QRectF(kMargin, top, width_, height), font, history,
                              moduleTemperature);
               }});
    }

    // Puts the blocks on pages and paints them, each page with its number.
    void Paint(QPainter &painter, const QString &footer)
    {
        // On A4 the blocks must end at 794. A row 18 high at y = 780 would reach 798, so it goes
        // to the next page: at 48, or at 66 below continued headers that are 18 high.
        const double bottom = writer_.height() - kMargin;
        struct Placed {
            double top;
            int index;
            bool continued;  // its table's headers above it
        };
        // There is one page from the start, so last() is valid and the footer is drawn even
        // without blocks.
        QList<QList<Placed>> pages(1);
        double y = kMargin;
        for (int i = 0; i < blocks_.size(); ++i) {
            const Block &block = blocks_.at(i);
            bool continued = false;
            // On a page that is still empty the block is placed whatever its height; otherwise a
            // block higher than a page would leave an empty page before it.
            if (y + block.height > bottom && !pages.last().isEmpty()) {
                pages.append(QList<Placed>());
                y = kMargin;
                continued = bool(block.continuedPaint);
                if (continued) y += block.continuedHeight;
            }
            pages.last().append({y, i, continued});
            y += block.height;
        }
        const QFont footerFont = ReportFont(8);
        for (int page = 0; page < pages.size(); ++page) {
            // The writer already stands on its first page, so a new one is begun only before the
            // later ones.
            if (page > 0) writer_.newPage();
            for (const Placed &placed : pages.at(page)) {
                const Block &block = blocks_.at(placed.index);
                // The first pass moved the block down by continuedHeight, and its headers are
                // painted into that gap.
                if (placed.continued)
                    block.continuedPaint(painter, placed.top - block.continuedHeight);
                block.paint(painter, placed.top);
            }
            painter.setFont(footerFont);
            painter.setPen(QColor(0x55, 0x55, 0x55));
            // The footer lies in the bottom margin: on A4 it starts near 808, below the 794 at
            // which blocks end.
            const QRectF line(kMargin, writer_.height() - kMargin * 0.7, width_,
                              LineHeight(footerFont));
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, footer);
            painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                             TestReport::tr("第 %1 页, 共 %2 页").arg(page + 1).arg(pages.size()));
            painter.setPen(Qt::black);
        }
    }

private:
    // Shared, because std::function copies its closure and a QTextLayout cannot be copied; the
    // copies all draw the one layout.
    std::shared_ptr<const WrappedText> Wrapped(const QString &text, const QFont &font, double width,
                                               Qt::Alignment alignment) const
    {
        return std::make_shared<const WrappedText>(text, font, width, alignment, &writer_);
    }

    // A block, with the pending heading above it on the same page.
    void Place(Block block)
    {
        // Stacking makes the heading and the block one piece that a page break cannot part. The
        // heading is then cleared, so that it appears once.
        if (!heading_.isEmpty()) {
            const QFont font = ReportFont(12, true);
            const double height = LineHeight(font) * 1.7;
            // Copied for the closure, which runs long after heading_ has been cleared or set to
            // another section's text.
            const QString text = heading_;
            const double width = width_;
            const Block heading{height, [=](QPainter &p, double top) {
                                    p.setFont(font);
                                    p.drawText(QRectF(kMargin, top + height * 0.2, width, height),
                                               Qt::AlignLeft | Qt::AlignTop, text);
                                    p.setPen(QPen(QColor(0x1f, 0x77, 0xb4), 0.8));
                                    p.drawLine(QPointF(kMargin, top + height * 0.9),
                                               QPointF(kMargin + width, top + height * 0.9));
                                    p.setPen(Qt::black);
                                }};
            block = Stacked(heading, block);
            heading_.clear();
        }
        Add(std::move(block));
    }

    QPdfWriter &writer_;
    double width_;
    QFont body_;
    QString heading_;
    QList<Block> blocks_;
};

QString ParityText(int parity)
{
    const QStringList shown = ShownEntries(Reg::Parity);
    // An index outside the list is shown as its number.
    return parity >= 0 && parity < shown.size() ? shown.at(parity) : QString::number(parity);
}

void AddHeader(Layout &layout, const TestReportContent &c)
{
    layout.Title(TestReport::tr("KT84-V 测试报告"));
    const QString none = QStringLiteral("—");
    layout.Fields({{TestReport::tr("软件"), c.program},
                   {TestReport::tr("日期"), c.made.toString(kDateTime)},
                   {TestReport::tr("检测人"), c.by.isEmpty() ? none : c.by},
                   {TestReport::tr("串口"), c.port},
                   {TestReport::tr("通讯参数"), TestReport::tr("%1, 停止位 %2, 校验 %3")
                                                    .arg(c.rate)
                                                    .arg(c.twoStopBits ? 2 : 1)
                                                    .arg(ParityText(c.parity))},
                   {TestReport::tr("站地址"), QString::number(c.station)}},
                  2);
    // Without a comment the section is left out, heading included, as a heading set here would end
    // up above the next section's block.
    if (!c.comment.isEmpty()) {
        layout.Heading(TestReport::tr("备注"));
        layout.Paragraph(c.comment);
    }
}

void AddModule(Layout &layout, const TestReportContent &c)
{
    layout.Heading(TestReport::tr("模块 (生成报告时读取)"));
    // The identity and the settings first, the readings last.
    const quint16 order[] = {Reg::RandomId,  Reg::StationAddress, Reg::Ch1Type,  Reg::Ch2Type,
                             Reg::Ch1Offset, Reg::Ch2Offset,      Reg::BaudRate, Reg::StopBits,
                             Reg::Parity,    Reg::ModuleTemp,     Reg::Ch1Temp,  Reg::Ch2Temp};
    QList<std::pair<QString, QString>> fields;
    for (const quint16 reg : order) {
        // A register that was not read is skipped and those after it move up, so the pairs in a
        // row depend on what the module answered.
        if (c.module.contains(reg))
            fields.append({RegisterLabel(reg), RegisterText(RegisterAt(reg), c.module.value(reg))});
    }
    layout.Fields(fields, 2);
}

// Why sampling stopped.
QString SamplingEndText(SamplingEnd why)
{
    switch (why) {
        case SamplingEnd::PortClosed:
            return TestReport::tr("串口已关闭");
        case SamplingEnd::PortLost:
            return TestReport::tr("串口已断开");
        // Stopped shares the text after the switch.
        case SamplingEnd::Stopped:
            break;
    }
    return TestReport::tr("监视已停止");
}

// "1:02:03", or seconds with tenths under a minute.
QString DurationText(qint64 ms)
{
    // 12300 ms gives 12.3 seconds. From a minute on the milliseconds are dropped, and minutes and
    // seconds have two digits: 3723000 ms is 1:02:03.
    if (ms < 60 * 1000) return TestReport::tr("%1 秒").arg(ms / 1000.0, 0, 'f', 1);
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// When sampling ran and when it did not, since the last clear; a stop not followed by a run lasts
// until the report was made.
void AddSamplingRuns(Layout &layout, const TestReportContent &c)
{
    const QList<SamplingRun> &runs = c.history.SamplingRuns();
    if (runs.isEmpty()) return;
    layout.Heading(TestReport::tr("采样时段"));
    const auto row = [](qint64 from, qint64 to, const QString &what) {
        return QStringList{QDateTime::fromMSecsSinceEpoch(from).toString(kDateTime),
                           QDateTime::fromMSecsSinceEpoch(to).toString(kDateTime),
                           DurationText(to - from), what};
    };
    QList<QStringList> rows;
    qint64 sampledMs = 0;
    for (int i = 0; i < runs.size(); ++i) {
        const SamplingRun &run = runs.at(i);
        rows << row(run.firstMs, run.lastMs, TestReport::tr("采样"));
        // Counts from a run's first time to its last, so the stops between runs are not in the
        // total.
        sampledMs += run.lastMs - run.firstMs;
        // A run without an end has no stop to report, so no row for a gap follows it.
        if (!run.end) continue;
        const qint64 resumed =
            i + 1 < runs.size() ? runs.at(i + 1).firstMs : c.made.toMSecsSinceEpoch();
        // A run that ended at 10:05:01 and was followed by one from 10:07:00 gives a gap of
        // 0:01:59. The larger of the two times is taken so that a clock set back cannot make the
        // duration negative.
        rows << row(run.endMs, std::max(resumed, run.endMs),
                    TestReport::tr("未采样: %1").arg(SamplingEndText(*run.end)));
    }
    layout.Table({TestReport::tr("从"), TestReport::tr("至"), TestReport::tr("时长"),
                  TestReport::tr("状态")},
                 rows, {0.27, 0.27, 0.12, 0.34}, ReportFont(9.5));
    layout.Paragraph(TestReport::tr("共采样 %1").arg(DurationText(sampledMs)));
}

void AddMonitoring(Layout &layout, const TestReportContent &c)
{
    layout.Heading(TestReport::tr("实时曲线"));
    const std::optional<MonitorSample> oldest = c.history.Oldest();
    // Newest is read only when there is an oldest sample; with one sample kept, both may be the
    // same.
    if (oldest) {
        layout.Paragraph(
            TestReport::tr("%1 至 %2")
                .arg(QDateTime::fromMSecsSinceEpoch(oldest->msecsSinceEpoch).toString(kDateTime),
                     QDateTime::fromMSecsSinceEpoch(c.history.Newest()->msecsSinceEpoch)
                         .toString(kDateTime)));
    } else {
        layout.Paragraph(TestReport::tr("没有采样"));
    }
    // Charted without samples too: the time axis then ends at the present and the value axis
    // starts from 0 to 50 ℃.
    layout.Chart(c.history, c.moduleTemperature);
    AddSamplingRuns(layout, c);

    layout.Heading(TestReport::tr("统计"));
    QList<QStringList> rows;
    for (const MonitorChannel channel : ShownChannels(c.moduleTemperature)) {
        const ChannelStats stats = c.history.Stats(channel);
        // Without a value there is no minimum, maximum or mean to show, so dashes stand in for
        // them and only the count is given.
        if (stats.count == 0) {
            rows << QStringList{ChannelName(channel), QStringLiteral("—"), QStringLiteral("—"),
                                QStringLiteral("—"), QStringLiteral("0")};
            continue;
        }
        rows << QStringList{ChannelName(channel), DegreesText(stats.min), DegreesText(stats.max),
                            Degrees(stats.mean, 2), QString::number(stats.count)};
    }
    layout.Table({QString(), TestReport::tr("最小 (℃)"), TestReport::tr("最大 (℃)"),
                  TestReport::tr("平均 (℃)"), TestReport::tr("样本数")},
                 rows, {0.2, 0.2, 0.2, 0.2, 0.2}, ReportFont(9.5));

    layout.Heading(TestReport::tr("通讯失败"));
    layout.Table(
        {TestReport::tr("未应答"), TestReport::tr("校验错误"), TestReport::tr("站地址不符"),
         TestReport::tr("异常应答"), TestReport::tr("应答错误")},
        {{QString::number(c.misses.value(Outcome::NoAnswer)),
          QString::number(c.misses.value(Outcome::Damaged)),
          QString::number(c.misses.value(Outcome::WrongStation)),
          QString::number(c.misses.value(Outcome::Exception)),
          QString::number(c.misses.value(Outcome::Malformed))}},
        {0.2, 0.2, 0.2, 0.2, 0.2}, ReportFont(9.5));
}

void AddCalibrations(Layout &layout, const TestReportContent &c)
{
    layout.Heading(TestReport::tr("校准"));
    if (c.calibrations.isEmpty()) {
        layout.Paragraph(TestReport::tr("本次没有校准"));
        return;
    }
    QList<QStringList> rows;
    // The fields come in different units and are brought to ℃ here: the reference and the
    // tolerance are hundredths (2503 is 25.03), the means, deviations and offsets tenths (an
    // offset of -3 is -0.3), and the error is printed as it is.
    for (const CalibrationRecord &r : c.calibrations) {
        rows << QStringList{QDateTime::fromMSecsSinceEpoch(r.msecsSinceEpoch)
                                .toString(QStringLiteral("MM-dd HH:mm:ss")),
                            QStringLiteral("CH%1").arg(r.channel),
                            Degrees(r.referenceHundredths / 100.0, 2),
                            Degrees(r.before.mean / 10, 2),
                            Degrees(r.before.deviation / 10, 2),
                            Degrees(r.offsetBefore / 10.0, 1),
                            Degrees(r.offsetAfter / 10.0, 1),
                            Degrees(r.after.mean / 10, 2),
                            Degrees(r.error, 2),
                            QStringLiteral("±") + Degrees(r.toleranceHundredths / 100.0, 2),
                            r.passed ? TestReport::tr("合格") : TestReport::tr("不合格")};
    }
    // Headers, cells and widths are matched by position, and a cell without a width is not drawn,
    // so a new column has to be added to all three. The shares should still sum to 1. The small
    // font makes room for eleven columns.
    layout.Table({TestReport::tr("时间"), TestReport::tr("通道"), TestReport::tr("参考温度"),
                  TestReport::tr("校准前平均"), TestReport::tr("标准差"), TestReport::tr("原偏移"),
                  TestReport::tr("新偏移"), TestReport::tr("校准后平均"), TestReport::tr("误差"),
                  TestReport::tr("允许误差"), TestReport::tr("结论")},
                 rows, {0.13, 0.08, 0.1, 0.1, 0.07, 0.07, 0.07, 0.1, 0.07, 0.1, 0.11},
                 ReportFont(7.5));
    layout.Paragraph(
        TestReport::tr("温度、偏移值和误差的单位均为 ℃; 误差 = 参考温度 - 校准后平均."));
}

}  // namespace

// Builds the blocks first and opens the painter only for the final pass; until then the writer
// serves just for measuring.
QByteArray TestReport::Pdf(const TestReportContent &content)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Without margins of the writer's own, the origin is the page's corner and kMargin is the only
    // margin. At 72 dpi one unit is one point.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    writer.setTitle(tr("KT84-V 测试报告"));
    writer.setCreator(content.program);
    Layout layout(writer);
    AddHeader(layout, content);
    AddModule(layout, content);
    AddMonitoring(layout, content);
    AddCalibrations(layout, content);
    QPainter painter(&writer);
    layout.Paint(painter,
                 tr("KT84-V 测试报告") + QStringLiteral("    ") + content.made.toString(kDateTime));
    // Ending the painter completes the PDF in the buffer, so it has to come before the data is
    // taken.
    painter.end();
    return buffer.data();
}
