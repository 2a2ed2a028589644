#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Moves a window, before it is first shown, to the middle of its screen.
void CentreOnScreen(QWidget *window);

// Where a window of frameSize goes beside the frame mainFrame within the available area: on its
// right, else on its left, else against the area's right edge; at the top of mainFrame, moved
// up as far as the area's bottom needs.
QPoint PlaceBeside(const QRect &mainFrame, const QSize &frameSize, const QRect &available);

// Moves a window, before it is first shown, beside the one it belongs to, so that it covers
// none of it where the screen has room.
void MoveBeside(QWidget *window, const QWidget *beside);
