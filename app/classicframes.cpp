#include "app/classicframes.h"

#include <qdrawutil.h>
#include <QCoreApplication>
#include <QGroupBox>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionGroupBox>

namespace {

constexpr int kCaptionIndent = 7;   // from the panel's left edge to the caption
constexpr int kCaptionPadding = 2;  // free line on each side of the caption

// The application's style for everything but the panels' frames and captions.
class ClassicFrameStyle : public QProxyStyle
{
public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                         const QWidget *widget) const override
    {
        const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
        if (control != CC_GroupBox || !box)
            return QProxyStyle::subControlRect(control, option, part, widget);
        const QRect &r = box->rect;
        const int captionHeight = box->fontMetrics.height();
        switch (part) {
            case SC_GroupBoxFrame:
                return r.adjusted(0, captionHeight / 2, 0, 0);
            case SC_GroupBoxLabel: {
                if (box->text.isEmpty()) return {};
                const int width =
                    box->fontMetrics.horizontalAdvance(box->text) + 2 * kCaptionPadding;
                return QRect(r.left() + kCaptionIndent, r.top(), width, captionHeight);
            }
            case SC_GroupBoxContents:
                return r.adjusted(1, captionHeight, -1, -1);
            default:
                return QProxyStyle::subControlRect(control, option, part, widget);
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override
    {
        const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
        if (control != CC_GroupBox || !box) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QRect caption = subControlRect(control, option, SC_GroupBoxLabel, widget);
        const QRect frame = subControlRect(control, option, SC_GroupBoxFrame, widget);
        painter->save();
        // An etched line, as classic frames have, that stops on either side of the caption. The
        // styles' own group box frames keep room for the caption above the line.
        painter->setClipRegion(QRegion(box->rect).subtracted(caption));
        qDrawShadeRect(painter, frame, box->palette, true, 1, 0);
        painter->restore();
        if (!box->text.isEmpty())
            drawItemText(painter, caption, Qt::AlignCenter | Qt::TextShowMnemonic, box->palette,
                         box->state & State_Enabled, box->text, QPalette::WindowText);
    }
};

QStyle *TheStyle()
{
    // One for the process, gone with the application.
    static QStyle *style = [] {
        auto *s = new ClassicFrameStyle;
        s->setParent(QCoreApplication::instance());
        return s;
    }();
    return style;
}

}  // namespace

void UseClassicFrames(QWidget *window)
{
    for (QGroupBox *panel : window->findChildren<QGroupBox *>()) panel->setStyle(TheStyle());
}
