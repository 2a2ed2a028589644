#pragma once
// The traffic log: lines are only ever appended at the end, each in constant time however long
// the log has grown, and the view follows the newest line. Lines end in CR LF; the view keeps
// them as paragraphs.

#include <QString>

class QPlainTextEdit;

// The log keeps this many lines; the oldest go first, so a tool left running for days does
// not grow without end.
constexpr int LogLineLimit = 4000;

// Readies a view to be the log.
void PrepareLog(QPlainTextEdit *log);

// Appends text and a line end; a CR LF inside text starts a new line.
void AppendLogLine(QPlainTextEdit *log, const QString &text);

// Replaces the whole log.
void SetLogText(QPlainTextEdit *log, const QString &text);

// Writes the lines the log holds to path, each ending in CR LF; false with the system's reason.
bool SaveLogFile(const QPlainTextEdit *log, const QString &path, QString &error);
