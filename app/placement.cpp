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

namespace {

int Covered(const QRect &place, const QRect &mainFrame)
{
    const QRect covered = place.intersected(mainFrame);
    return covered.width() * covered.height();
}

}  // namespace

QRect PlaceBeside(const QRect &mainFrame, const QSize &wanted, const QSize &minimum,
                  const QRect &available)
{
    const QSize most = wanted.boundedTo(available.size());
    const QSize least = minimum.boundedTo(most);
    const auto extent = [](int room, int low, int high) { return std::clamp(room, low, high); };
    const int wRight = extent(available.right() - mainFrame.right(), least.width(), most.width());
    const int wLeft = extent(mainFrame.left() - available.left(), least.width(), most.width());
    const int hBelow =
        extent(available.bottom() - mainFrame.bottom(), least.height(), most.height());
    const int hAbove = extent(mainFrame.top() - available.top(), least.height(), most.height());
    // Beside at mainFrame's top, below or above at its left, each moved into the area.
    const auto top = [&](int height) {
        return std::clamp(mainFrame.top(), available.top(), available.bottom() + 1 - height);
    };
    const auto left = [&](int width) {
        return std::clamp(mainFrame.left(), available.left(), available.right() + 1 - width);
    };
    const QRect places[] = {
        {std::min(mainFrame.right() + 1, available.right() + 1 - wRight), top(most.height()),
         wRight, most.height()},
        {std::max(mainFrame.left() - wLeft, available.left()), top(most.height()), wLeft,
         most.height()},
        {left(most.width()), std::min(mainFrame.bottom() + 1, available.bottom() + 1 - hBelow),
         most.width(), hBelow},
        {left(most.width()), std::max(mainFrame.top() - hAbove, available.top()), most.width(),
         hAbove},
    };
    return *std::min_element(std::begin(places), std::end(places),
                             [&](const QRect &a, const QRect &b) {
                                 const int coveredA = Covered(a, mainFrame);
                                 const int coveredB = Covered(b, mainFrame);
                                 if (coveredA != coveredB) return coveredA < coveredB;
                                 return a.width() * a.height() > b.width() * b.height();
                             });
}

void MoveBeside(QWidget *window, const QWidget *beside)
{
    const QScreen *display = beside->screen();
    if (!display) return;
    // A window not yet shown has no frame: it gets the one its owner has.
    const QSize frameMargins = beside->frameGeometry().size() - beside->geometry().size();
    const QRect frame =
        PlaceBeside(beside->frameGeometry(), window->size() + frameMargins,
                    window->minimumSizeHint() + frameMargins, display->availableGeometry());
    window->resize(frame.size() - frameMargins);
    window->move(frame.topLeft());
}
