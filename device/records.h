#pragma once
// How readings are written down for spreadsheets and scripts: CSV rows and timestamps, the same
// for kt84v-ctl and the monitor window.

#include <QString>
#include <QStringList>

// The fields as one CSV row with its line end; a field holding a comma, a quote or a line end
// is quoted.
QString CsvRow(const QStringList &fields);

// ISO 8601 in local time with milliseconds and the offset from UTC
// ("2026-12-31T14:05:01.250+01:00", "Z" for UTC), so that rows from machines in other zones still
// compare.
QString IsoTimestamp(qint64 msecsSinceEpoch);
