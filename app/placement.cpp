/*
 * Works out where a window fits on its screen and moves it there. PlaceBeside is plain arithmetic
 * on frame rectangles, while MoveBeside adds the frame's margins to the sizes it passes in and
 * takes them off the result, because resize expects the inner size and move the frame's corner.
 * Without a screen the window stays where it is.
 */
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

// Rectangles that do not meet intersect in a null QRect of width and height 0, so the area is 0.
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
    // A minimum above the width on offer is cut to it, since std::clamp needs its lower bound no
    // higher than its upper.
    const int least = std::min(minimum.width(), most.width());
    // An area ending at 1919 and a main frame ending at 1199 leave 720. With a minimum of 400 and
    // 900 wanted, the width is 720; were only 300 left, it would be 400 and overlap the main frame
    // by 100.
    const int wRight = std::clamp(available.right() - mainFrame.right(), least, most.width());
    const int wLeft = std::clamp(mainFrame.left() - available.left(), least, most.width());
    // Beside at mainFrame's top, below or above at its left, each moved into the area.
    const int top =
        std::clamp(mainFrame.top(), available.top(), available.bottom() + 1 - most.height());
    const int left =
        std::clamp(mainFrame.left(), available.left(), available.right() + 1 - most.width());
    const QRect places[] = {
        {std::min(mainFrame.right() + 1, available.right() + 1 - wRight), top, wRight,
         most.height()},
        {std::max(mainFrame.left() - wLeft, available.left()), top, wLeft, most.height()},
        {{left, std::min(mainFrame.bottom() + 1, available.bottom() + 1 - most.height())}, most},
        {{left, std::max(mainFrame.top() - most.height(), available.top())}, most},
    };
    // min_element returns the first of equals, so the array's order settles ties.
    return *std::min_element(std::begin(places), std::end(places),
                             [&](const QRect &a, const QRect &b) {
                                 const int coveredA = Covered(a, mainFrame);
                                 const int coveredB = Covered(b, mainFrame);
                                 if (coveredA != coveredB) return coveredA < coveredB;
                                 return a.width() > b.width();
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
