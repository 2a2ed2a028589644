#pragma once
// The traffic log: lines are only ever appended at the end, each in constant time however long
// the log has grown, and the view follows the newest line.

#include <QString>

class QPlainTextEdit;

class TrafficLog
{
public:
    explicit TrafficLog(QPlainTextEdit *view) : view_(view) {}

    // Appends text and a line end; a CR LF inside text starts a new line.
    void AddLine(const QString &text);
    // Replaces the whole log.
    void SetText(const QString &text);
    QString Text() const;

private:
    QPlainTextEdit *view_;
};
