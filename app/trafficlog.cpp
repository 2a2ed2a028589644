#include "app/trafficlog.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace {

// Lines end in CR LF; the view keeps them as paragraphs.
QString ToView(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

}  // namespace

void TrafficLog::AddLine(const QString &text)
{
    // Inserting at the end touches only the last block; setPlainText of the whole log would
    // cost time in proportion to its length on every line.
    QTextCursor end(view_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(ToView(text) + QLatin1Char('\n'));
    view_->setTextCursor(end);
    view_->ensureCursorVisible();
}

void TrafficLog::SetText(const QString &text)
{
    view_->setPlainText(ToView(text));
}

QString TrafficLog::Text() const
{
    return view_->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}
