#include "app/placement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

void CentreOnScreen(QWidget *window)
{
    const QScreen *display = window->screen();
    if (!display) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(display->availableGeometry().center());
    window->move(frame.topLeft());
}

QPoint PlaceBeside(const QRect &mainFrame, const QSize &frameSize, const QRect &available)
{
    const int right = mainFrame.right() + 1;
    const int left = mainFrame.left() - frameSize.width();
    const int x = right + frameSize.width() <= available.right() + 1 ? right
                  : left >= available.left()                         ? left
                                             : available.right() + 1 - frameSize.width();
    const int y = std::max(available.top(),
                           std::min(mainFrame.top(), available.bottom() + 1 - frameSize.height()));
    return {x, y};
}

void MoveBeside(QWidget *window, const QWidget *beside)
{
    const QScreen *display = beside->screen();
    if (!display) return;
    // A window not yet shown has no frame: it gets the one its owner has.
    const QSize frameMargins = beside->frameGeometry().size() - beside->geometry().size();
    const QPoint frameAt = PlaceBeside(beside->frameGeometry(), window->size() + frameMargins,
                                       display->availableGeometry());
    window->move(frameAt);
}
