#include "app/appinfo.h"

QStringList UiFontFamilies()
{
    // SimSun is a Song (serif) face; Noto Serif CJK is the nearest free one.
    return {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
            QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")};
}
