#pragma once
// The traffic log: lines are only ever appended at the end, each in constant time however long
// the log has grown, and the view follows the newest line. Lines end in CR LF; the view keeps
// them as paragraphs.

#include <QString>

class QPlainTextEdit;

// Appends text and a line end; a CR LF inside text starts a new line.
void AppendLogLine(QPlainTextEdit *log, const QString &text);

// Replaces the whole log.
void SetLogText(QPlainTextEdit *log, const QString &text);
