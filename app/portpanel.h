#pragma once
// The main window's port panel: the port list and the indexes it keeps between runs.

#include <QVector>

class QComboBox;

// A saved index as a number; missing or not a number reads as 0.
int SavedIndex(const char *key);
// Not saved in a settings file that cannot be read whole: the load has said so.
void SaveIndex(const char *key, int index);

// The ports as entries whose tooltips name their devices, the saved one selected.
void FillPortList(QComboBox *list, const QVector<int> &ports);
// The list's own tooltip names the selected entry's device.
void ShowPortDevice(QComboBox *list);
