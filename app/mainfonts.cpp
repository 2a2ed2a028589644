/*
 * Gives a window and its named child widgets their fonts. A base font is set on the window, each
 * child then gets a copy with its own size if the table lists its name, and the title is made bold
 * last.
 */
#include "app/mainfonts.h"

#include <QWidget>

#include "app/appinfo.h"

namespace {

// Point sizes that differ from the window's 14.25 pt.
struct FontSize {
    const char *control;
    qreal points;
};
// Matched by object name, so renaming a control in the form silently puts it back to the window's
// size.
constexpr FontSize kFontSizes[] = {
    {"Label5", 27.75},        {"Frame1", 9},
    {"ComboPort", 9},         {"cmdOpenPort", 9},
    {"cmdClosePort", 9},      {"Command24", 9},
    {"Command10", 9},         {"txtMonitor", 9},
    {"Frame15", 10.5},        {"Frame3", 10.5},
    {"Frame2", 10.5},         {"Frame4", 10.5},
    {"Frame5", 10.5},         {"Frame7", 10.5},
    {"Frame6", 10.5},         {"Frame24", 10.5},
    {"Frame23", 10.5},        {"Frame8", 10.5},
    {"Command16", 10.5},      {"Command12", 10.5},
    {"Command22", 10.5},      {"Command11", 10.5},
    {"Command19", 10.5},      {"Command15", 10.5},
    {"Combt", 10.5},          {"StopBit", 10.5},
    {"Parity", 10.5},         {"bt", 10.5},
    {"Array_type_CH1", 10.5}, {"Array_type_CH2", 10.5},
    {"usart_stop", 10.5},     {"usart_PS", 10.5},
};
constexpr qreal kWindowPoints = 14.25;

}  // namespace

void ApplyMainWindowFonts(QWidget *window)
{
    QFont base = window->font();
    base.setFamilies(UiFontFamilies());
    base.setPointSizeF(kWindowPoints);
    window->setFont(base);
    for (QWidget *control : window->findChildren<QWidget *>()) {
        // Unnamed widgets and Qt's own inner parts are left to inherit from their parent.
        if (control->objectName().isEmpty() || control->objectName().startsWith("qt_")) continue;
        // Starts from the base, not from the parent's font: a named control inside Frame1 that is
        // not listed gets 14.25, not 9.
        QFont font = base;
        for (const FontSize &size : kFontSizes) {
            if (control->objectName() == QLatin1String(size.control))
                font.setPointSizeF(size.points);
        }
        control->setFont(font);
    }
    // The window's title line is bold.
    auto *title = window->findChild<QWidget *>(QStringLiteral("Label5"));
    // Read after the loop, so bold is added to the 27.75 pt font set there. The window must have a
    // Label5.
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
}
