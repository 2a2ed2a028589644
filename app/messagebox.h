#pragma once
// Every message box of the tool goes through ShowMessage: modal with an OK button, or handed to
// a handler that a test installs instead, so that no test ever blocks on one.

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

struct MessageBoxShown {
    QString text;
    QString caption;
    QMessageBox::Icon icon;
};

using MessageHandler = std::function<void(const MessageBoxShown &)>;

// An empty caption shows the application title.
void ShowMessage(QWidget *parent, const QString &text, QMessageBox::Icon icon = QMessageBox::NoIcon,
                 const QString &caption = QString());

// Installs a handler in place of the modal box (none restores it); returns the previous one.
MessageHandler SetMessageHandler(MessageHandler handler);
