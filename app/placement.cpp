#include "app/placement.h"

#include <QScreen>
#include <QWidget>

void CentreOnScreen(QWidget *window)
{
    const QScreen *display = window->screen();
    if (!display) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(display->availableGeometry().center());
    window->move(frame.topLeft());
}
