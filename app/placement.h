#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Moves a window, before it is first shown, to the middle of its screen.
void CentreOnScreen(QWidget *window);

// Where a window's frame goes beside the frame mainFrame within the available area: of the places
// on mainFrame's right, left, below and above (in that order of choice), the one that covers the
// least of it, and of those the largest. At each, the window is as wide (beside) or as tall
// (below, above) as the room there allows, down to minimum and up to wanted; moved into the
// area, it may cover part of mainFrame where the room is less than minimum.
QRect PlaceBeside(const QRect &mainFrame, const QSize &wanted, const QSize &minimum,
                  const QRect &available);

// Moves and sizes a window, before it is first shown, beside the one it belongs to, so that it
// covers as little of it as the screen allows.
void MoveBeside(QWidget *window, const QWidget *beside);
