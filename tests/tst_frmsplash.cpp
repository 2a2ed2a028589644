// Start-up: the splash screen, its ticks driven one by one, its clicks and its web link.

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include "app/frmmain.h"
#include "app/frmsplash.h"
#include "app/module1.h"
#include "app/weblink.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/testenv.h"

namespace {

// Tests the splash screen from its layout to its closing, calling the timer handler by hand so
// that each tick is counted exactly. The ticks or a click on the picture bring up the main window
// and clear the shared flag SplashActive, which init sets again before every test. Tests that
// bring up the main window keep a MessageRecorder, because its loading reports that no serial port
// was found, and end with CloseMain. The web link is tested with a replacement opener, so no
// browser starts. Controls are looked up by object name through this helper, which ends the whole
// run if one is absent, so callers need no null check.
template <typename T = QWidget>
T *Part(frmSplash &splash, const char *name)
{
    T *w = splash.findChild<T *>(name);
    if (!w) qFatal("no control %s", name);
    return w;
}

// Calls the handler directly and does not wait for the timer's 100 ms interval, so the tests
// neither take that time nor depend on it.
void Ticks(frmSplash &splash, int count)
{
    for (int i = 0; i < count; ++i) splash.Timer1_Timer();
}

// The mouse moving over a control, as the desktop reports it.
void MoveOver(QWidget *w, QPoint at)
{
    // The event needs the position twice, relative to the control and on the screen. No button is
    // held, so it counts as hovering and not as a drag.
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// Closes and deletes the main window a splash has shown.
void CloseMain(frmSplash &splash)
{
    // The QPointer turns null once the window is deleted, and QTRY_VERIFY keeps the event loop
    // running until then, which a deferred deletion needs. With no main window it passes at once.
    QPointer<frmMain> main(splash.MainWindow());
    if (main) main->close();
    QTRY_VERIFY(main.isNull());
}

}  // namespace

class TestFrmSplash : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void layout();
    void mainWindowAtFifteenthTick();
    void clickAfterMainWindowClosesSplashOnly();
    void clickBeforeMainWindowShowsIt();
    void clickOnBottomPanelDoesNothing();
    void laterActivationLeavesTimerOff();
    void linkColoursAndClick();
    void onlyWebAddressesHandedOver_data();
    void onlyWebAddressesHandedOver();
    void mainShowsSplash();
    void pictureHeldByNoneAfterClose();
};

// Qt Test runs this before each test function and each data row. With no ports mapped, the main
// window's load gives the same message on every computer, and the flag is set again because a test
// that showed the main window left it false.
void TestFrmSplash::init()
{
    MapPorts({});
    SplashActive = true;  // as Main leaves it
}

void TestFrmSplash::layout()
{
    frmSplash splash;
    QCOMPARE(splash.size(), QSize(801, 712));
    QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(splash.windowType(), Qt::SplashScreen);
    auto *picture = Part<QLabel>(splash, "Picture");
    QCOMPARE(picture->geometry(), QRect(0, 0, 800, 641));
    // The pixmap is as large as its label, so the picture is shown unscaled.
    QCOMPARE(picture->pixmap().size(), QSize(800, 641));
    auto *frame = Part<QGroupBox>(splash, "Frame1");
    QCOMPARE(frame->geometry(), QRect(0, 642, 802, 67));
    QCOMPARE(frame->title(), QString("版权信息"));
    auto *label = Part<QLabel>(splash, "Label1");
    QCOMPARE(label->parentWidget(), frame);
    QCOMPARE(label->geometry(), QRect(9, 18, 484, 19));
    QCOMPARE(label->text(), QString("KT84-V温度变送模块调试软件 Corvena V1.1"));
    QCOMPARE(label->font().pointSizeF(), 9.0);
    auto *link = Part<QLabel>(splash, "labURL");
    QCOMPARE(link->parentWidget(), frame);
    QCOMPARE(link->pos(), QPoint(346, 36));
    QCOMPARE(link->text(), QString("http://www.corvena.example"));
    // The label is exactly as large as its text needs, so the empty space beside it is not part of
    // the link.
    QCOMPARE(link->size(), link->sizeHint());
    QVERIFY(link->alignment() & Qt::AlignRight);
    QCOMPARE(link->font().pointSizeF(), 9.0);
    QCOMPARE(link->font().families().value(0), QString("宋体"));
    auto *timer = Part<QTimer>(splash, "Timer1");
    QCOMPARE(timer->interval(), 100);
    QVERIFY(!timer->isActive());  // until the splash is shown
}

void TestFrmSplash::mainWindowAtFifteenthTick()
{
    MessageRecorder messages;
    frmSplash splash;
    splash.show();
    QVERIFY(Part<QTimer>(splash, "Timer1")->isActive());
    // The 14 ticks must leave everything as it was; the next one, the 15th, makes and shows the
    // main window and clears the flag.
    Ticks(splash, 14);
    QVERIFY(!splash.MainWindow());
    QVERIFY(SplashActive);
    Ticks(splash, 1);
    QVERIFY(splash.MainWindow());
    QVERIFY(splash.MainWindow()->isVisible());
    QVERIFY(!SplashActive);
    QCOMPARE(messages.Texts(), QStringList{"未发现串口!"});  // the main window's load ran
    // Ticks 16 to 19 leave the splash up beside the main window; the 20th hides it and stops the
    // timer.
    Ticks(splash, 4);
    QVERIFY(splash.isVisible());
    Ticks(splash, 1);
    QVERIFY(!splash.isVisible());
    QVERIFY(!Part<QTimer>(splash, "Timer1")->isActive());
    QVERIFY(splash.MainWindow()->isVisible());
    CloseMain(splash);
}

void TestFrmSplash::clickAfterMainWindowClosesSplashOnly()
{
    MessageRecorder messages;
    frmSplash splash;
    splash.show();
    // One tick past the 15th: the main window is up and the splash has not yet closed by itself,
    // so it is the click that hides it.
    Ticks(splash, 16);
    QTest::mouseClick(Part(splash, "Picture"), Qt::LeftButton, {}, QPoint(400, 300));
    QVERIFY(!splash.isVisible());
    QVERIFY(!Part<QTimer>(splash, "Timer1")->isActive());
    QVERIFY(splash.MainWindow()->isVisible());
    CloseMain(splash);
}

void TestFrmSplash::clickBeforeMainWindowShowsIt()
{
    MessageRecorder messages;
    frmSplash splash;
    splash.show();
    // Well short of the 15th tick, so the main window can only come from the click, which has to
    // do the work of that tick as well as hide the splash.
    Ticks(splash, 5);
    QTest::mouseClick(Part(splash, "Picture"), Qt::LeftButton, {}, QPoint(100, 100));
    QVERIFY(!splash.isVisible());
    QVERIFY(splash.MainWindow());
    QVERIFY(splash.MainWindow()->isVisible());
    QVERIFY(!SplashActive);
    CloseMain(splash);
}

void TestFrmSplash::clickOnBottomPanelDoesNothing()
{
    frmSplash splash;
    splash.show();
    // The point lies above the link and to the right of Label1, so the click reaches the bare
    // frame. The one on Label1 gives no point and so lands at its centre.
    QTest::mouseClick(Part(splash, "Frame1"), Qt::LeftButton, {}, QPoint(600, 10));
    QTest::mouseClick(Part(splash, "Label1"), Qt::LeftButton);
    QVERIFY(splash.isVisible());
    QVERIFY(Part<QTimer>(splash, "Timer1")->isActive());
}

void TestFrmSplash::laterActivationLeavesTimerOff()
{
    MessageRecorder messages;
    frmSplash splash;
    splash.show();
    Ticks(splash, 15);
    // Showing the splash starts the timer, but an activation that arrives once the main window is
    // up and SplashActive is false must not leave it running. The event is sent by hand, as a test
    // cannot count on the desktop to activate the window.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&splash, &activate);
    QVERIFY(!Part<QTimer>(splash, "Timer1")->isActive());
    CloseMain(splash);
}

void TestFrmSplash::linkColoursAndClick()
{
    QList<QUrl> opened;
    // The opener writes to the local list, so the previous one is put back before the test ends
    // and the list is gone.
    const WebOpener previous = SetWebOpener([&](const QUrl &url) { opened << url; });
    frmSplash splash;
    splash.show();
    auto *link = Part<QLabel>(splash, "labURL");
    MoveOver(link, QPoint(5, 5));
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
    // A move over the frame outside the link is what turns the colour back to black.
    MoveOver(Part(splash, "Frame1"), QPoint(600, 10));
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::black));
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(opened, QList<QUrl>{QUrl("http://www.corvena.example")});
    QVERIFY(splash.isVisible());  // the link is no click on the picture
    SetWebOpener(previous);
}

void TestFrmSplash::onlyWebAddressesHandedOver_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("http") << "http://www.corvena.example" << true;
    QTest::newRow("https, upper case") << "HTTPS://WWW.CORVENA.EXAMPLE/kt84v" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("no scheme") << "www.corvena.example" << false;
    QTest::newRow("no host") << "http://" << false;
    QTest::newRow("ftp") << "ftp://www.corvena.example" << false;
    QTest::newRow("empty") << "" << false;
}

void TestFrmSplash::onlyWebAddressesHandedOver()
{
    QFETCH(QString, address);
    QFETCH(bool, handedOver);
    int opened = 0;
    const WebOpener previous = SetWebOpener([&](const QUrl &) { ++opened; });
    QCOMPARE(OpenWebAddress(address), handedOver);
    // Checks the opener as well as the return value: called once for an accepted address and not
    // at all for a refused one.
    QCOMPARE(opened, handedOver ? 1 : 0);
    SetWebOpener(previous);
}

void TestFrmSplash::mainShowsSplash()
{
    // Undoes what init set, so that the check after Main proves Main sets the flag itself.
    SplashActive = false;
    Main();
    QVERIFY(SplashActive);
    frmSplash *splash = nullptr;
    // Main hands back no pointer to its splash, so it is searched for among the top-level windows;
    // hidden ones are passed over.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *s = qobject_cast<frmSplash *>(w); s && s->isVisible()) splash = s;
    }
    QVERIFY(splash);
    QVERIFY(Part<QTimer>(*splash, "Timer1")->isActive());
    QPointer<frmSplash> alive(splash);
    splash->close();  // deletes itself
    QTRY_VERIFY(alive.isNull());
}

void TestFrmSplash::pictureHeldByNoneAfterClose()
{
    auto *splash = new frmSplash;
    splash->setAttribute(Qt::WA_DeleteOnClose);  // as Main makes it
    splash->show();
    // Copying a QPixmap shares its pixels and counts the holders. This copy is taken while the
    // label is alive and outlives it, so isDetached at the end is true only if this is the last
    // holder.
    const QPixmap shown = Part<QLabel>(*splash, "Picture")->pixmap();
    QVERIFY(!shown.isNull());
    QPointer<frmSplash> alive(splash);
    splash->close();
    QTRY_VERIFY(alive.isNull());
    // Nothing but this copy may share the picture's pixels now, the global pixmap cache neither.
    QVERIFY(shown.isDetached());
}

KT84V_TEST_MAIN(QApplication, TestFrmSplash)
#include "tst_frmsplash.moc"
