/*
 * Keeps list indexes as decimal text in the user settings, and fills the port list with the saved
 * entry selected. The selected entry's tooltip is copied to the list itself, which has to be
 * repeated whenever the selection changes.
 */
#include "app/portpanel.h"

#include <QComboBox>

#include "platform/usersettings.h"
#include "serial/porttable.h"
#include "serial/systemports.h"

int SavedIndex(const char *key)
{
    bool ok = false;
    const int index = UserSettings().Value(QLatin1String(key)).toInt(&ok);
    return ok ? index : 0;
}

void SaveIndex(const char *key, int index)
{
    UserSettings settings;
    settings.SetValue(QLatin1String(key), QString::number(index));
    settings.Save();
}

void FillPortList(QComboBox *list, const QVector<int> &ports)
{
    list->clear();
    for (const int port : ports) {
        list->addItem(PortName(port));
        list->setItemData(list->count() - 1, DeviceDescription(PortDevice(port)), Qt::ToolTipRole);
    }
    // A saved index past the list leaves no selection: the port it meant is gone.
    const int saved = qMax(0, SavedIndex(ComPortKey));
    list->setCurrentIndex(saved < list->count() ? saved : -1);
    ShowPortDevice(list);
}

void ShowPortDevice(QComboBox *list)
{
    // With no selection the index is -1, whose data is an invalid QVariant, so the tooltip becomes
    // empty.
    list->setToolTip(list->itemData(list->currentIndex(), Qt::ToolTipRole).toString());
}
