#include "app/temperaturechart.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

#include "device/responses.h"
#include "report/chartscale.h"

namespace {

// The points a channel's runs draw on `columns` pixel columns from x0 to x1: a run's lowest and
// highest point in each column, in time order. Where a gap falls inside a column, the runs on
// its two sides keep only their point next to it there, and a run wholly inside such a column
// is left out: a column never gets more than two points, however the gaps fall.
QList<QList<QPointF>> Drawn(const QList<QList<QPointF>> &runs, double x0, double x1, int columns)
{
    const double msPerColumn = std::max(x1 - x0, 1.0) / columns;
    const auto column = [&](const QPointF &point) {
        return std::min(int((point.x() - x0) / msPerColumn), columns - 1);
    };
    QList<QList<QPointF>> drawn;
    for (int r = 0; r < runs.size(); ++r) {
        const QList<QPointF> &run = runs.at(r);
        const bool sharesFirst = r > 0 && column(runs.at(r - 1).last()) == column(run.first());
        const bool sharesLast =
            r + 1 < runs.size() && column(runs.at(r + 1).first()) == column(run.last());
        if (sharesFirst && sharesLast && column(run.first()) == column(run.last())) continue;
        QList<QPointF> points;
        for (int begin = 0, end = 0; begin < run.size(); begin = end) {
            const int here = column(run.at(begin));
            while (end < run.size() && column(run.at(end)) == here) ++end;
            if (sharesFirst && begin == 0) {
                points.append(run.first());
            } else if (sharesLast && end == run.size()) {
                points.append(run.last());
            } else {
                const auto [low, high] = std::minmax_element(
                    run.cbegin() + begin, run.cbegin() + end,
                    [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
                points.append(*std::min(low, high));
                if (low != high) points.append(*std::max(low, high));
            }
        }
        drawn.append(points);
    }
    return drawn;
}

// How near, in pixels, the pointer shows a sample outside a run: a lone sample is a dot.
constexpr double kHoverReachPixels = 3;

QString ValueText(const MonitorSample &sample, MonitorChannel channel)
{
    const std::optional<double> &value = sample.values[channel];
    if (value) return DegreesText(*value) + QStringLiteral("℃");
    return sample.sensorOpen[channel] ? TemperatureChart::tr("错误") : QStringLiteral("--");
}

}  // namespace

TemperatureChart::TemperatureChart(QWidget *parent)
    : QChartView(parent), timeAxis_(new QCategoryAxis), valueAxis_(new QValueAxis)
{
    setRenderHint(QPainter::Antialiasing);
    chart()->legend()->setAlignment(Qt::AlignBottom);
    // A category per tick, its label at its end: clock times at round values.
    timeAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    timeAxis_->setTitleText(TimeAxisTitle());
    valueAxis_->setTitleText(ValueAxisTitle());
    chart()->addAxis(timeAxis_, Qt::AlignBottom);
    chart()->addAxis(valueAxis_, Qt::AlignLeft);
    for (int channel = 0; channel < MonitorChannelCount; ++channel) {
        auto *series = new QLineSeries;
        series->setName(ChannelName(MonitorChannel(channel)));
        series->setPen(QPen(ChannelColour(MonitorChannel(channel)), 2));
        series_[channel].append(series);
        chart()->addSeries(series);
        series->attachAxis(timeAxis_);
        series->attachAxis(valueAxis_);
    }
    ApplyFont();
}

// Ticks at round local clock times; the labels are set again only when the ticks move.
void TemperatureChart::SetTimeTicks(qint64 x0, qint64 x1)
{
    // Whole pixels, as the chart lays its plot out.
    const QList<TimeTick> ticks =
        FittingTimeTicks(x0, x1, int(chart()->plotArea().width()), QFontMetricsF(fontMetrics()));
    QStringList labels;
    for (const TimeTick &tick : ticks) labels << tick.text;
    timeAxis_->setRange(double(x0), double(x1));
    if (labels == timeAxis_->categoriesLabels()) return;
    for (const QString &label : timeAxis_->categoriesLabels()) timeAxis_->remove(label);
    timeAxis_->setStartValue(double(x0));
    for (const TimeTick &tick : ticks) timeAxis_->append(tick.text, double(tick.msecsSinceEpoch));
}

QLineSeries *TemperatureChart::Series(MonitorChannel channel, int index)
{
    QList<QLineSeries *> &pool = series_[channel];
    while (pool.size() <= index) {
        auto *series = new QLineSeries;
        series->setName(pool.first()->name());
        series->setPen(pool.first()->pen());
        pool.append(series);
        chart()->addSeries(series);
        series->attachAxis(timeAxis_);
        series->attachAxis(valueAxis_);
        for (QLegendMarker *marker : chart()->legend()->markers(series)) marker->setVisible(false);
    }
    return pool.at(index);
}

void TemperatureChart::Show(const MonitorHistory &history, bool moduleTemperature)
{
    shown_ = history;
    moduleTemperature_ = moduleTemperature;
    const auto [x0, x1] = ShownTime(history, QDateTime::currentMSecsSinceEpoch(), WindowMinSpanMs);

    const ChannelRuns runs = ShownRuns(history, moduleTemperature);
    SetTimeTicks(x0, x1);
    // Each change of range lays every series out again: the value axis is set only when the
    // extremes it follows have moved, which over a long run is seldom.
    const std::pair<double, double> extremes = Extremes(runs);
    if (extremes != valueExtremes_) {
        valueExtremes_ = extremes;
        const auto [low, high] = ValueRange(extremes);
        valueAxis_->setRange(low, high);
        if (extremes.first <= extremes.second) valueAxis_->applyNiceNumbers();
    }

    // The axes' new labels have just set the plot's width.
    const int columns = std::max(1, int(chart()->plotArea().width()));
    for (int channel = 0; channel < MonitorChannelCount; ++channel) {
        const QList<QList<QPointF>> drawn = Drawn(runs[channel], x0, x1, columns);
        for (int index = 0; index < drawn.size(); ++index) {
            QLineSeries *series = Series(MonitorChannel(channel), index);
            series->replace(drawn.at(index));
            // A lone value between two gaps has no line to show it.
            series->setPointsVisible(drawn.at(index).size() == 1);
        }
        for (int index = int(drawn.size()); index < series_[channel].size(); ++index)
            series_[channel].at(index)->clear();
    }
    series_[ModuleTemperature].first()->setVisible(moduleTemperature);
}

QString TemperatureChart::HoverText(const QPoint &position) const
{
    const QPointF inChart = chart()->mapFromScene(mapToScene(position));
    if (!chart()->plotArea().contains(inChart)) return QString();
    const qint64 ms = qint64(chart()->mapToValue(inChart).x());
    const std::optional<MonitorSample> sample = shown_.Nearest(ms);
    if (!sample) return QString();
    // Where nothing was sampled (past the newest sample, while sampling stopped) no sample
    // speaks for the time; a sample's own pixels and a few beside it still show it.
    const double msPerPixel = chart()->mapToValue(inChart + QPointF(1, 0)).x() - ms;
    if (!shown_.Sampled(ms) &&
        std::abs(double(sample->msecsSinceEpoch - ms)) > kHoverReachPixels * msPerPixel)
        return QString();
    QStringList parts = {TickText(sample->msecsSinceEpoch)};
    for (const MonitorChannel channel : ShownChannels(moduleTemperature_))
        parts << ChannelName(channel) + QLatin1Char(' ') + ValueText(*sample, channel);
    return parts.join(QStringLiteral("  "));
}

bool TemperatureChart::SavePng(const QString &path, const QString &title)
{
    const QPixmap chartPixmap = grab();
    const int titleHeight = fontMetrics().height() * 2;
    QPixmap picture(chartPixmap.size() + QSize(0, int(titleHeight * devicePixelRatio())));
    picture.setDevicePixelRatio(devicePixelRatio());
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setFont(font());
    painter.drawText(QRect(0, 0, width(), titleHeight), Qt::AlignCenter, title);
    painter.drawPixmap(0, titleHeight, chartPixmap);
    painter.end();
    return picture.save(path, "PNG");
}

void TemperatureChart::mouseMoveEvent(QMouseEvent *event)
{
    QChartView::mouseMoveEvent(event);
    const QString text = HoverText(event->position().toPoint());
    if (text.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(event->globalPosition().toPoint(), text, this);
}

void TemperatureChart::changeEvent(QEvent *event)
{
    QChartView::changeEvent(event);
    if (event->type() == QEvent::FontChange) ApplyFont();
}

// The chart's theme brings fonts of its own; the window's CJK font is what reads the titles.
void TemperatureChart::ApplyFont()
{
    const QFont font = this->font();
    chart()->legend()->setFont(font);
    for (QAbstractAxis *axis :
         {static_cast<QAbstractAxis *>(timeAxis_), static_cast<QAbstractAxis *>(valueAxis_)}) {
        axis->setLabelsFont(font);
        axis->setTitleFont(font);
    }
}
