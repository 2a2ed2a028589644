// The language of the texts: how it is chosen, that every text a user sees in both windows
// follows it, and that each caption fits its fixed control in either language.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTableWidget>
#include <QTimer>

#include "app/frmmain.h"
#include "app/frmmonitor.h"
#include "app/placement.h"
#include "device/responses.h"
#include "master/outcometext.h"
#include "platform/timers.h"
#include "platform/usersettings.h"
#include "report/chartscale.h"
#include "serial/ccomm.h"
#include "serial/openfailures.h"
#include "serial/sio.h"
#include "tests/support/fakesio.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/testenv.h"
#include "tests/support/windowrig.h"
#include "translations/language.h"

namespace {

// A null language removes the key, so that nothing is configured; any other string is stored as
// given, even one that names no language. It is saved at once because InstallTranslations() gets
// only the application and can learn the choice from nowhere else. A failing QVERIFY here returns
// from this helper only: the test is marked failed, but its caller runs on.
void Configure(const QString &language)
{
    UserSettings settings;
    if (language.isNull()) settings.Remove(LanguageKey);
    else settings.SetValue(LanguageKey, language);
    QVERIFY(settings.Save());
}

// Both windows as the user sees them, in the language the settings ask for.
struct Windows {
    // The order matters: the setting is saved and the translations installed before either window
    // is built, so that texts set during construction are already looked up in that language. Both
    // windows are shown because Shown() leaves out children that are not visible.
    explicit Windows(const QString &language)
    {
        Configure(language);
        chosen = InstallTranslations(*QCoreApplication::instance());
        main = std::make_unique<frmMain>(std::make_unique<FakeSio>());
        main->show();
        monitor = std::make_unique<frmMonitor>(port, queue, SystemTimers());
        monitor->show();
    }

    // Declared before the windows, so it exists when the constructor's body builds them and is
    // destroyed after them.
    MessageRecorder messages;  // "未发现串口!": no port is there
    UiLanguage chosen;
    std::unique_ptr<frmMain> main;
    cComm port;
    RequestQueue queue{port, SystemTimers()};
    // Declared after the port and the queue it is built on, so it is destroyed before them.
    std::unique_ptr<frmMonitor> monitor;
};

// Every text a widget shows of its own: caption, title, list entries, headers, tooltip.
QStringList TextsOf(const QWidget *widget)
{
    QStringList texts = {widget->toolTip()};
    if (widget->isWindow()) texts << widget->windowTitle();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) texts << button->text();
    if (const auto *label = qobject_cast<const QLabel *>(widget)) texts << label->text();
    if (const auto *box = qobject_cast<const QGroupBox *>(widget)) texts << box->title();
    if (const auto *list = qobject_cast<const QComboBox *>(widget)) {
        // Taken besides the entries, since an editable list can show text that is none of them.
        // Otherwise the current entry counts twice: a list of three entries gives four texts.
        texts << list->currentText();
        for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
    }
    if (const auto *table = qobject_cast<const QTableWidget *>(widget)) {
        // Each column and row needs a header item of its own: Qt returns null for a header never
        // set, and the result is used unchecked.
        for (int i = 0; i < table->columnCount(); ++i)
            texts << table->horizontalHeaderItem(i)->text();
        for (int i = 0; i < table->rowCount(); ++i) texts << table->verticalHeaderItem(i)->text();
    }
    if (const auto *log = qobject_cast<const QPlainTextEdit *>(widget)) texts << log->toPlainText();
    // An empty string equals a null one in Qt, so this drops unset tooltips and empty captions
    // alike, and callers count only real texts.
    texts.removeAll(QString());
    return texts;
}

// The two windows, then their visible descendants at any depth; the windows must have been shown
// before. Names starting with "qt_" are those Qt gives to inner parts of its own widgets, such as
// a scroll area's viewport.
QList<QWidget *> Shown(const Windows &windows)
{
    QList<QWidget *> widgets = {windows.main.get(), windows.monitor.get()};
    for (QWidget *window : {static_cast<QWidget *>(windows.main.get()),
                            static_cast<QWidget *>(windows.monitor.get())}) {
        for (QWidget *child : window->findChildren<QWidget *>()) {
            if (child->isVisible() && !child->objectName().startsWith("qt_")) widgets << child;
        }
    }
    return widgets;
}

// The part of the caption that does not fit its control at the control's size; empty when it
// fits. Measured as the style lays the caption out, with the control's own font.
QString Clipped(QWidget *widget)
{
    const QFontMetrics metrics(widget->font());
    // An exact fit is a fit: 80 needed in 80 gives an empty string, 81 in 80 gives "needs 81 px,
    // has 80".
    const auto wider = [&](int needed, int room) {
        return needed > room ? QStringLiteral("needs %1 px, has %2").arg(needed).arg(room)
                             : QString();
    };
    QStyle *style = widget->style();
    if (auto *button = qobject_cast<QPushButton *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // The rectangle inside the button's frame, smaller than the button itself; comparing with
        // the full width would miss captions that run into the border.
        const QRect contents =
            style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        return wider(metrics.horizontalAdvance(button->text()), contents.width());
    }
    if (qobject_cast<QCheckBox *>(widget) || qobject_cast<QRadioButton *>(widget)) {
        auto *button = static_cast<QAbstractButton *>(widget);
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const bool check = qobject_cast<QCheckBox *>(widget);
        // The contents rectangle leaves out the indicator and its spacing, so only the space
        // beside the box or circle counts as room.
        const QRect contents = style->subElementRect(
            check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, button);
        return wider(metrics.horizontalAdvance(button->text()), contents.width());
    }
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        // Without a text, or with a picture in its place, there is no caption to measure.
        if (label->text().isEmpty() || !label->pixmap().isNull()) return QString();
        const QRect room = label->contentsRect();
        const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        // With word wrap the text is broken at the room's width, so a long text grows in height,
        // and in width only if a single word is too long. Without it the text grows in width.
        const QRect needed = metrics.boundingRect(room, flags, label->text());
        // A line's height has room above and below its ink: only the ink of a single line counts.
        const int height =
            label->wordWrap() ? needed.height() : metrics.tightBoundingRect(label->text()).height();
        // Height is tested first, so a label too small both ways reports only its height.
        if (height > room.height())
            return QStringLiteral("needs %1 px high, has %2").arg(height).arg(room.height());
        return wider(needed.width(), room.width());
    }
    if (auto *box = qobject_cast<QGroupBox *>(widget)) {
        if (box->title().isEmpty()) return QString();
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        option.textAlignment = box->alignment();
        // Only the left edge of this rectangle is used: it tells where the style starts the title.
        // A title starting at 9 and 100 wide needs 109, so a box 105 wide clips it. Text,
        // alignment and sub-controls are set above because the style places the title by them.
        const QRect label =
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        return wider(label.left() + metrics.horizontalAdvance(box->title()), box->width());
    }
    if (auto *list = qobject_cast<QComboBox *>(widget)) {
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.editable = list->isEditable();
        // The edit field leaves out the frame and the arrow. The widest entry has to fit it, not
        // just the current one, since the user may pick any of them.
        const int room =
            style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list)
                .width();
        int needed = metrics.horizontalAdvance(list->currentText());
        for (int i = 0; i < list->count(); ++i)
            needed = std::max(needed, metrics.horizontalAdvance(list->itemText(i)));
        return wider(needed, room);
    }
    if (auto *table = qobject_cast<QTableWidget *>(widget)) {
        for (int i = 0; i < table->columnCount(); ++i) {
            const QHeaderView *header = table->horizontalHeader();
            const QString text = table->horizontalHeaderItem(i)->text();
            const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            // The style keeps a margin on both sides of a header's text: 60 px of text with a
            // margin of 4 needs a section of 68. The header's font is used, as it can differ from
            // the table's. The first column that is too narrow ends the check; row headers are not
            // measured.
            const QString why =
                wider(QFontMetrics(header->font()).horizontalAdvance(text) + 2 * margin,
                      header->sectionSize(i));
            if (!why.isEmpty()) return text + ": " + why;
        }
    }
    // Also the result for kinds of widget that have no branch above.
    return QString();
}

}  // namespace

// Qt Test runs the private slots in the order declared here, a slot with a "_data" partner once
// for each row. Each test that depends on the language sets it itself, since nothing carries over
// from the one before.
class TestLanguage : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void choice_data();
    void choice();
    void configuredLanguage_data();
    void configuredLanguage();
    void everyTextFollowsTheLanguage();
    void failureTextsFollowTheLanguage_data();
    void failureTextsFollowTheLanguage();
    void captionsFit_data();
    void captionsFit();
    void messageBoxTakesTheWindowsFont();
    void monitorFitsBesideTheMainWindow_data();
    void monitorFitsBesideTheMainWindow();
};

// Qt Test calls this after each test and each data row, failed ones included. Settings and
// installed translations outlast a test's own objects, so both are put back to "nothing
// configured" here.
void TestLanguage::cleanup()
{
    Configure(QString());
    InstallTranslations(*QCoreApplication::instance());
}

void TestLanguage::choice_data()
{
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<QString>("configured");
    QTest::addColumn<bool>("english");
    const QStringList english = {"en-US", "en-Latn-US", "en"};
    const QStringList chinese = {"zh-CN", "zh-Hans-CN", "zh"};
    QTest::newRow("English") << english << QString() << true;
    QTest::newRow("Chinese") << chinese << QString() << false;
    QTest::newRow("British") << QStringList{"en-GB"} << QString() << true;
    // This row and the next hold the same languages in opposite order: the first one that has a
    // translation decides. In the German row "de" is passed over and "en" is taken.
    QTest::newRow("Chinese, then English") << chinese + english << QString() << false;
    QTest::newRow("English, then Chinese") << english + chinese << QString() << true;
    QTest::newRow("German, then English") << QStringList{"de", "en"} << QString() << true;
    QTest::newRow("no translation") << QStringList{"de-DE", "fr"} << QString() << false;
    QTest::newRow("C locale") << QStringList{"C"} << QString() << false;
    QTest::newRow("none") << QStringList() << QString() << false;
    QTest::newRow("zh over English") << english << "zh" << false;
    QTest::newRow("en over Chinese") << chinese << "en" << true;
    // A configured value that is neither "zh" nor "en" gives Chinese; it does not fall back to the
    // user interface languages, which would give English here.
    QTest::newRow("unknown value") << english << "fr" << false;
    QTest::newRow("EN is no value") << chinese << "EN" << false;
}

void TestLanguage::choice()
{
    QFETCH(QStringList, uiLanguages);
    QFETCH(QString, configured);
    QFETCH(bool, english);
    QCOMPARE(ChooseLanguage(uiLanguages, configured) == UiLanguage::English, english);
}

void TestLanguage::configuredLanguage_data()
{
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("portNotOpen");
    QTest::addColumn<QString>("ok");  // Qt's own text on a message box's button
    // Texts of the layers below the window, each in its own file's context.
    QTest::addColumn<QString>("openFailure");
    QTest::addColumn<QString>("exception");
    QTest::addColumn<QString>("channel");
    QTest::newRow("en") << "en"
                        << "The serial port is not open!"
                        << "OK"
                        << "The serial port is in use by another program!"
                        << "illegal data address"
                        << "Module temp.";
    QTest::newRow("zh") << "zh"
                        << "串口未打开!"
                        << "确定"
                        << "串口已被其他程序占用!"
                        << "非法数据地址"
                        << "模块温度";
    // Expects the very texts of the "zh" row.
    QTest::newRow("unknown") << "klingon"
                             << "串口未打开!"
                             << "确定"
                             << "串口已被其他程序占用!"
                             << "非法数据地址"
                             << "模块温度";
}

// The test runs in the C locale, which is Chinese: only the settings choose English here.
void TestLanguage::configuredLanguage()
{
    QFETCH(QString, configured);
    QFETCH(QString, portNotOpen);
    QFETCH(QString, ok);
    QFETCH(QString, openFailure);
    QFETCH(QString, exception);
    QFETCH(QString, channel);
    Configure(configured);
    InstallTranslations(*QCoreApplication::instance());
    // The window's source texts are Chinese, so in Chinese the key itself is expected back. For
    // Qt's button below it is the other way round: its key is English, and Chinese needs a
    // translation.
    QCOMPARE(QCoreApplication::translate("frmMain", "串口未打开!"), portNotOpen);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), ok);
    QCOMPARE(OpenFailureText(SIO_BUSY, {}, OpenFailureLanguage::Window), openFailure);
    // The result is dereferenced unchecked, so code 2 must stay in the table of meanings.
    QCOMPARE(ShownExceptionMeaning(*FindExceptionMeaning(2)), exception);
    QCOMPARE(ChannelName(ModuleTemperature), channel);
}

// In English no Chinese is left on the screen: every text went through a translation.
void TestLanguage::everyTextFollowsTheLanguage()
{
    Windows english("en");
    QCOMPARE(english.chosen, UiLanguage::English);
    // Chinese characters, then Chinese punctuation such as "。", then full-width forms: a
    // full-width colon left in an otherwise English caption is caught too.
    const QRegularExpression chinese(
        QStringLiteral("[\\x{4e00}-\\x{9fff}\\x{3000}-\\x{303f}\\x{ff00}-\\x{ffef}]"));
    int texts = 0;
    for (QWidget *widget : Shown(english)) {
        for (const QString &text : TextsOf(widget)) {
            ++texts;
            QVERIFY2(!text.contains(chinese), qPrintable(widget->objectName() + ": " + text));
        }
    }
    // Without this, a walk that found no widgets would pass. Repeated texts count as well; on
    // failure the message is the number found.
    QVERIFY2(texts > 100, qPrintable(QString::number(texts)));
    // Built only after the loop, because installing Chinese affects the whole application while
    // the English windows still exist. The title check shows that the pattern does match Chinese;
    // a pattern matching nothing would let the loop above pass.
    Windows chineseWindows("zh");
    QVERIFY(chineseWindows.main->windowTitle().contains(chinese));
}

void TestLanguage::captionsFit_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("Chinese") << "zh";
    QTest::newRow("English") << "en";
}

void TestLanguage::captionsFit()
{
    QFETCH(QString, language);
    Windows windows(language);
    QStringList clipped;
    int measured = 0;
    for (QWidget *widget : Shown(windows)) {
        // The title bar is not a control laid out by the widget's style, so Clipped() has nothing
        // to measure on a window itself.
        if (widget->isWindow()) continue;
        // Counts widgets of every kind, including those for which Clipped() has no branch.
        ++measured;
        const QString why = Clipped(widget);
        // Collected rather than checked one by one, so that a single run names every control that
        // is too small.
        if (!why.isEmpty())
            clipped << widget->objectName() + " (" + TextsOf(widget).join(" | ") + "): " + why;
    }
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
    QVERIFY(measured > 50);
}

// The real box, closed by a timer as soon as it is up: its text and button in the window's font,
// with Qt's own caption of the button in Chinese.
void TestLanguage::messageBoxTakesTheWindowsFont()
{
    Configure("zh");
    InstallTranslations(*QCoreApplication::instance());
    frmMain window(std::make_unique<FakeSio>());
    QStringList families;
    QString button;
    // Queued before the box opens, because ShowMessage() returns only once the box is closed: the
    // timer fires in the box's own event loop. Font and caption are copied out before accept()
    // ends it.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) return;
        families = box->font().families();
        button = box->button(QMessageBox::Ok)->text();
        box->accept();
    });
    // With no handler set the real box opens. The previous handler goes back before the
    // comparisons, since a failing QCOMPARE leaves the function at once and would skip that step.
    const MessageHandler previous = SetMessageHandler({});
    ShowMessage(&window, "串口未打开!", QMessageBox::Information);
    SetMessageHandler(previous);
    QCOMPARE(families, window.font().families());
    QCOMPARE(button, QString("确定"));
}

void TestLanguage::monitorFitsBesideTheMainWindow_data()
{
    captionsFit_data();
}

// On a 1920x1040 desktop the main window in the middle leaves 600 on either side: the monitor,
// at its smallest, fits there in either language.
void TestLanguage::monitorFitsBesideTheMainWindow()
{
    QFETCH(QString, language);
    Windows windows(language);
    const QRect desktop(0, 40, 1920, 1040);
    // Frame included, and moved to the middle: 600 left on either side of 1920 means a main window
    // 720 wide, as (1920 - 720) / 2 = 600.
    QRect main(QPoint(), windows.main->frameGeometry().size());
    main.moveCenter(desktop.center());
    // What the window frame adds to the monitor's own size. It is added to both the current and
    // the smallest size, because the main window's rectangle includes its frame too.
    const QSize frame = windows.monitor->frameGeometry().size() - windows.monitor->size();
    const QRect placed = PlaceBeside(main, windows.monitor->size() + frame,
                                     windows.monitor->minimumSizeHint() + frame, desktop);
    QVERIFY2(!placed.intersects(main),
             qPrintable(QStringLiteral("%1 beside %2: %3 wide at least")
                            .arg(placed.width())
                            .arg(main.width())
                            .arg(windows.monitor->minimumSizeHint().width())));
}

void TestLanguage::failureTextsFollowTheLanguage_data()
{
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("english");
    QTest::newRow("no answer") << Outcome::NoAnswer << "no answer";
    QTest::newRow("damaged") << Outcome::Damaged << "CRC error";
    QTest::newRow("wrong station") << Outcome::WrongStation << "wrong station";
    // The only row whose text carries the exception code, written with two digits.
    QTest::newRow("exception") << Outcome::Exception << "exception 02";
    QTest::newRow("port lost") << Outcome::PortLost << "not sent";
    QTest::newRow("second answer") << Outcome::SecondAnswer << "several modules answered";
    QTest::newRow("malformed") << Outcome::Malformed << "bad answer";
}

// Shown by every window whose request fails, from below the windows.
void TestLanguage::failureTextsFollowTheLanguage()
{
    QFETCH(Outcome, outcome);
    QFETCH(QString, english);
    Configure("en");
    InstallTranslations(*QCoreApplication::instance());
    TransactionResult failure;
    failure.outcome = outcome;
    // Set for each outcome, so the other rows also show that their texts leave the code out.
    failure.exceptionCode = 2;
    QCOMPARE(FailureText(failure), english);
}

// A QApplication, not a QCoreApplication, because these tests build widgets.
KT84V_TEST_MAIN(QApplication, TestLanguage)
#include "tst_language.moc"
