#pragma once
// The monitored period drawn as the monitor window's chart shows it: a line per channel over clock
// time, broken where a sample has no value, with the time and temperature axes and a legend. Drawn
// with lines and text, so that a PDF keeps them sharp and its labels searchable.

#include <QFont>
#include <QRectF>

#include "device/monitorhistory.h"

class QPainter;

// Paints the chart into area; the module temperature only when it was sampled.
void PaintChart(QPainter &painter, const QRectF &area, const QFont &font,
                const MonitorHistory &history, bool moduleTemperature);
