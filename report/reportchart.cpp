/*
 * Draws the chart in one pass. It takes the runs, the time span and the value range from the chart
 * scale functions, widens the range to round values, and sizes the plot from the font's line
 * height and the widest value label. Two lambdas then map times and temperatures to the page. The
 * grid and labels are drawn first, so that the channels' lines lie over them, and the legend last;
 * the painter's state is restored at the end.
 */
#include "report/reportchart.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "report/chartscale.h"

namespace {

// Round values from low to high for the value axis: steps of 1, 2 or 5 times a power of ten, at
// most maxTicks of them.
QList<double> ValueTicks(double low, double high, int maxTicks)
{
    // Needs high > low, since the logarithm of zero has no finite value; ValueRange's margin sees
    // to that. For 19 to 31 and 6 ticks, rough is 2 and power 1, so the step is 2 and the ticks
    // run from 20 to 30.
    const double rough = (high - low) / std::max(1, maxTicks);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (step >= rough) break;
    }
    QList<double> ticks;
    // The billionth of a step keeps a last tick that rounding has put just above high, and turns a
    // near-zero tick into 0, which would otherwise be labelled "-0" when negative.
    for (double tick = std::ceil(low / step) * step; tick <= high + step * 1e-9; tick += step)
        ticks << (std::abs(tick) < step * 1e-9 ? 0.0 : tick);
    return ticks;
}

int Decimals(double step)
{
    // A step of 0.5 needs 1 decimal and 0.05 needs 2. The 1e-9 stops a rounding error in the
    // logarithm from giving 0.1 a second one.
    return step >= 1 ? 0 : int(std::ceil(-std::log10(step) - 1e-9));
}

}  // namespace

void PaintChart(QPainter &painter, const QRectF &area, const QFont &font,
                const MonitorHistory &history, bool moduleTemperature)
{
    painter.save();
    painter.setFont(font);
    // Measured for the painter's device, so that text widths are in the same units as area.
    const QFontMetricsF metrics(font, painter.device());
    const double line = metrics.height();
    const ChannelRuns runs = ShownRuns(history, moduleTemperature);
    const auto [x0, x1] = ShownTime(history, QDateTime::currentMSecsSinceEpoch(), ReportMinSpanMs);
    auto [low, high] = ValueRange(Extremes(runs));
    const int valueTickCount = 6;
    QList<double> valueTicks = ValueTicks(low, high, valueTickCount);
    const double valueStep = valueTicks.size() > 1 ? valueTicks.at(1) - valueTicks.at(0) : 1;
    // The axis ends on round values, as the window's does.
    low = std::min(low, std::floor(low / valueStep) * valueStep);
    high = std::max(high, std::ceil(high / valueStep) * valueStep);
    valueTicks = ValueTicks(low, high, valueTickCount);
    const int decimals = Decimals(valueStep);

    // The widest label has to be known before the plot is placed, since the plot's left edge
    // depends on it.
    double labelWidth = 0;
    for (const double tick : valueTicks)
        labelWidth =
            std::max(labelWidth, metrics.horizontalAdvance(QString::number(tick, 'f', decimals)));
    // Left of the plot: the axis title turned upright, then the tick labels.
    const QRectF plot(area.left() + line * 1.5 + labelWidth + line * 0.5, area.top() + line * 0.5,
                      0, 0);
    // Only the corner of plot is used. The 4.5 lines below hold the time labels (0.5 to 1.5), the
    // axis title (1.5 to 2.5) and the legend (3.1 to 4.1); a change to one of these offsets must
    // fit the others.
    const QRectF plotArea(plot.topLeft(), QPointF(area.right() - line, area.bottom() - line * 4.5));
    const auto xOf = [&](double ms) {
        return plotArea.left() +
               (ms - x0) / double(std::max<qint64>(x1 - x0, 1)) * plotArea.width();
    };
    // Page coordinates grow downwards, so low is at the plot's bottom edge and high at its top.
    const auto yOf = [&](double value) {
        return plotArea.bottom() - (value - low) / std::max(high - low, 1e-9) * plotArea.height();
    };

    // Grid and value labels.
    const QPen gridPen(QColor(0xd0, 0xd0, 0xd0), 0.5);
    const QPen axisPen(Qt::black, 0.8);
    for (const double tick : valueTicks) {
        const double y = yOf(tick);
        painter.setPen(gridPen);
        painter.drawLine(QPointF(plotArea.left(), y), QPointF(plotArea.right(), y));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(plotArea.left() - labelWidth - line * 0.5, y - line / 2,
                                labelWidth + line * 0.25, line),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(tick, 'f', decimals));
    }
    for (const TimeTick &tick : FittingTimeTicks(x0, x1, plotArea.width(), metrics)) {
        const double x = xOf(double(tick.msecsSinceEpoch));
        painter.setPen(gridPen);
        painter.drawLine(QPointF(x, plotArea.top()), QPointF(x, plotArea.bottom()));
        painter.setPen(Qt::black);
        // Below the lowest value label's lower half, which reaches under the plot's corner.
        painter.drawText(QRectF(x - line * 3, plotArea.bottom() + line * 0.5, line * 6, line),
                         Qt::AlignHCenter | Qt::AlignTop, tick.text);
    }
    painter.setPen(axisPen);
    painter.drawRect(plotArea);
    painter.drawText(
        QRectF(plotArea.left(), plotArea.bottom() + line * 1.5, plotArea.width(), line),
        Qt::AlignHCenter | Qt::AlignTop, TimeAxisTitle());
    painter.save();
    // After the turn, x runs up the page and y to the right. The title's rectangle is therefore as
    // wide as the plot is high, centred on the plot's middle, and one line deep from the area's
    // left edge.
    painter.translate(area.left(), plotArea.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-plotArea.height() / 2, 0, plotArea.height(), line),
                     Qt::AlignHCenter | Qt::AlignTop, ValueAxisTitle());
    painter.restore();

    // The lines, clipped to the plot; a lone value between two gaps is a dot.
    painter.save();
    // The clip lasts until the restore below, which must come before the legend, as that lies
    // outside the plot.
    painter.setClipRect(plotArea);
    painter.setRenderHint(QPainter::Antialiasing);
    // A channel that is not charted has no runs here and so draws nothing.
    for (int channel = 0; channel < MonitorChannelCount; ++channel) {
        const QPen pen(ChannelColour(MonitorChannel(channel)), 1.2, Qt::SolidLine, Qt::RoundCap,
                       Qt::RoundJoin);
        painter.setPen(pen);
        for (const QList<QPointF> &run : runs[channel]) {
            // A path of one point has no segment to stroke. Both branches read run.first(), so a
            // run must hold at least one point.
            if (run.size() == 1) {
                painter.setBrush(pen.color());
                painter.drawEllipse(QPointF(xOf(run.first().x()), yOf(run.first().y())), 1.5, 1.5);
                painter.setBrush(Qt::NoBrush);
                continue;
            }
            QPainterPath path(QPointF(xOf(run.first().x()), yOf(run.first().y())));
            for (int i = 1; i < run.size(); ++i)
                path.lineTo(xOf(run.at(i).x()), yOf(run.at(i).y()));
            painter.drawPath(path);
        }
    }
    painter.restore();

    // The legend, centred below the axis title.
    const QList<MonitorChannel> shown = ShownChannels(moduleTemperature);
    const double swatch = line * 1.5;
    // Adds up the same swatch, gaps and text widths by which x advances in the drawing loop below;
    // the two must be changed together to keep the legend centred.
    double legendWidth = 0;
    for (const MonitorChannel channel : shown)
        legendWidth += swatch + line * 0.4 + metrics.horizontalAdvance(ChannelName(channel)) + line;
    double x = plotArea.center().x() - legendWidth / 2;
    const double y = plotArea.bottom() + line * 3.1;
    for (const MonitorChannel channel : shown) {
        const QString name = ChannelName(channel);
        painter.setPen(QPen(ChannelColour(channel), 2));
        painter.drawLine(QPointF(x, y + line / 2), QPointF(x + swatch, y + line / 2));
        x += swatch + line * 0.4;
        painter.setPen(Qt::black);
        const double width = metrics.horizontalAdvance(name);
        painter.drawText(QRectF(x, y, width + 1, line), Qt::AlignLeft | Qt::AlignVCenter, name);
        x += width + line;
    }
    painter.restore();
}
