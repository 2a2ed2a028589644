#pragma once
// Every message box of the tool goes through ShowMessage: modal with an OK button, or handed to
// a handler that a test installs instead, so that no test ever blocks on one. The file dialogs
// of a save and of an open go through AskSaveFileName and AskOpenFileName in the same way.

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

// The file to write, asked in the modal file dialog (starting in folder), or of a handler a test
// installs instead; empty when the user cancels.
using SaveFileHandler = std::function<QString(const QString &caption, const QString &filter)>;
QString AskSaveFileName(QWidget *parent, const QString &caption, const QString &filter,
                        const QString &folder = QString());
SaveFileHandler SetSaveFileHandler(SaveFileHandler handler);
// The same for a file to read.
QString AskOpenFileName(QWidget *parent, const QString &caption, const QString &filter);
SaveFileHandler SetOpenFileHandler(SaveFileHandler handler);
