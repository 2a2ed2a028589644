#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Moves a window, before it is first shown, to the middle of its screen.
void CentreOnScreen(QWidget *window);

// Where a window's frame goes beside the frame mainFrame within the available area: of the places
// on mainFrame's right, left, below and above (in that order of choice), the one that covers the
// least of it, and of those the widest. Beside it, the window is as wide as the room there allows,
// down to minimum's width and up to wanted's; below and above, it keeps wanted, so that its chart
// is never squat. Each place is moved into the area, and so may cover part of mainFrame.
QRect PlaceBeside(const QRect &mainFrame, const QSize &wanted, const QSize &minimum,
                  const QRect &available);

// Moves and sizes a window, before it is first shown, beside the one it belongs to, so that it
// covers as little of it as the screen allows.
void MoveBeside(QWidget *window, const QWidget *beside);
