#include "app/frmsplash.h"

#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>

#include "app/appinfo.h"
#include "app/classicframes.h"
#include "app/frmmain.h"
#include "app/module1.h"
#include "app/placement.h"
#include "app/weblink.h"
#include "ui_frmsplash.h"

namespace {

constexpr int kTickMs = 100;
constexpr int kShowMainAtTick = 15;
constexpr int kCloseAtTick = 20;
constexpr qreal kTextPoints = 9;
constexpr char kProductLine[] =
    QT_TRANSLATE_NOOP("frmSplash", "KT84-V温度变送模块调试软件 Corvena");
constexpr char kVersion[] = "V1.1";

void SetTextColour(QWidget *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

}  // namespace

// The picture is compiled into this static library; naming it keeps the linker from dropping it.
static void LoadResources()
{
    Q_INIT_RESOURCE(resources);
}

frmSplash::frmSplash(QWidget *parent)
    : QWidget(parent), ui_(std::make_unique<Ui::frmSplash>()), Timer1(new QTimer(this))
{
    LoadResources();
    ui_->setupUi(this);
    // Through QImage: QPixmap(fileName) would leave a copy in the global pixmap cache for the
    // life of the process; this way the picture goes with the splash.
    ui_->Picture->setPixmap(QPixmap::fromImage(QImage(QStringLiteral(":/splash.png"))));
    UseClassicFrames(this);
    // Borderless, without maximise and minimise, kept out of the task bar.
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setFixedSize(size());
    CentreOnScreen(this);
    QFont text = font();
    text.setFamilies(UiFontFamilies());
    text.setPointSizeF(kTextPoints);
    setFont(text);

    Timer1->setObjectName("Timer1");
    Timer1->setInterval(kTickMs);
    connect(Timer1, &QTimer::timeout, this, &frmSplash::Timer1_Timer);

    ui_->Label1->setText(tr(kProductLine) + " " + QString::fromUtf8(kVersion));
    ui_->labURL->setText(QString::fromLatin1(MakerUrl));
    ui_->labURL->adjustSize();  // sized to its text, from its left edge
    ui_->labURL->setMouseTracking(true);
    ui_->Frame1->setMouseTracking(true);
    ui_->labURL->installEventFilter(this);
    ui_->Frame1->installEventFilter(this);
}

frmSplash::~frmSplash() = default;

frmMain *frmSplash::MainWindow() const
{
    return main_;
}

bool frmSplash::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // A splash screen is not always made the active window on every desktop, so being shown
    // counts as becoming active.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show) Form_Activate();
    return handled;
}

void frmSplash::Form_Activate()
{
    if (!SplashActive) Timer1->stop();
    else if (!Timer1->isActive()) Timer1->start();
}

void frmSplash::Timer1_Timer()
{
    ++ticks_;
    if (ticks_ == kShowMainAtTick) {
        ShowMainWindow();
    } else if (ticks_ == kCloseAtTick) {
        Timer1->stop();
        ticks_ = 0;
        close();
    }
}

void frmSplash::ShowMainWindow()
{
    SplashActive = false;
    if (!main_) {
        main_ = new frmMain;
        main_->setAttribute(Qt::WA_DeleteOnClose);
    }
    main_->show();
}

void frmSplash::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the picture closes the splash, not the bottom panel with its labels.
    if (event->button() != Qt::LeftButton || ui_->Frame1->geometry().contains(event->pos())) return;
    Timer1->stop();
    // Closing before the main window is shown would leave no window at all.
    if (SplashActive) ShowMainWindow();
    close();
}

bool frmSplash::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui_->labURL) {
        if (event->type() == QEvent::Enter) SetTextColour(ui_->labURL, Qt::blue);
        // Taken here: a move the label leaves would reach the panel and turn it black again.
        if (event->type() == QEvent::MouseMove) {
            SetTextColour(ui_->labURL, Qt::blue);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            OpenWebAddress(ui_->labURL->text());
            return true;
        }
    } else if (watched == ui_->Frame1 && event->type() == QEvent::MouseMove) {
        SetTextColour(ui_->labURL, Qt::black);
    }
    return QWidget::eventFilter(watched, event);
}
