/*
 * Picks Qt's platform plugin by environment variable, replacing any value already set.
 */
#include "platform/drawing.h"

#include <QByteArray>

void UseDrawingPlatform()
{
    qputenv("QT_QPA_PLATFORM", "windows");
}
