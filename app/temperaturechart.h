#pragma once
// The monitor window's chart: a line per channel over clock time, broken where a sample has no
// value, a temperature axis that ranges itself, and what hovering shows.

#include <QtCharts/QChartView>
#include <limits>
#include <utility>

QT_BEGIN_NAMESPACE
class QCategoryAxis;
class QLineSeries;
class QValueAxis;
QT_END_NAMESPACE

#include "device/monitorhistory.h"

class TemperatureChart : public QChartView
{
    Q_OBJECT
public:
    explicit TemperatureChart(QWidget *parent = nullptr);

    // Draws the history again: CH1 and CH2, and the module temperature when asked. No more
    // points are drawn per channel than the plot is wide can show (twice its width in pixels),
    // however many are kept.
    void Show(const MonitorHistory &history, bool moduleTemperature);

    // What the pointer at position (in the widget) shows: the nearest sample's clock time and
    // each shown channel's value in it; empty outside the plot, and where nothing was sampled.
    QString HoverText(const QPoint &position) const;

    // The chart as a PNG file, below a line with title; false when it cannot be written.
    bool SavePng(const QString &path, const QString &title);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QLineSeries *Series(MonitorChannel channel, int index);
    void ApplyFont();
    void SetTimeTicks(qint64 x0, qint64 x1);

    QCategoryAxis *timeAxis_;
    QValueAxis *valueAxis_;
    // Each channel's series, one per run drawn, reused from one Show to the next; only the first
    // carries the legend's entry.
    QList<QLineSeries *> series_[MonitorChannelCount];
    MonitorHistory shown_;  // shares the samples of the history shown until that one changes
    bool moduleTemperature_ = false;
    // What the value axis's range was last set from; none at first.
    std::pair<double, double> valueExtremes_ = {std::numeric_limits<double>::quiet_NaN(),
                                                std::numeric_limits<double>::quiet_NaN()};
};
