#pragma once
// Every message box of the tool goes through ShowMessage: modal with an OK button, or handed to
// a handler that a test installs instead, so that no test ever blocks on one. The file dialogs
// of a save and of an open go through AskSaveFileName and AskOpenFileName in the same way.

#include <QDate>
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

// What a save dialog asks. A name typed without a suffix gets suffix in the dialog itself, so
// that its question before replacing a file sees the name that will be written.
struct SaveFileQuestion {
    QString caption;
    QString filter;
    QString suffix;  // "csv"
    QString name;    // the file name proposed
};

// The file to write, asked in the modal file dialog, or of a handler a test installs instead;
// empty when the user cancels. The dialog starts in the folder of the last file chosen in one,
// kept in the settings store, while that folder exists; else in the user's documents (or home).
using SaveFileHandler =
    std::function<QString(const SaveFileQuestion &question, const QString &folder)>;
QString AskSaveFileName(QWidget *parent, const SaveFileQuestion &question);
// The name a save dialog proposes: "KT84-V_<parts…>_<yyyy-MM-dd>.<suffix>".
QString DatedFileName(const QStringList &parts, const QDate &date, const QString &suffix);
SaveFileHandler SetSaveFileHandler(SaveFileHandler handler);
// The file to read, asked in the same way and starting in the same folder.
using OpenFileHandler = std::function<QString(const QString &caption, const QString &filter)>;
QString AskOpenFileName(QWidget *parent, const QString &caption, const QString &filter);
OpenFileHandler SetOpenFileHandler(OpenFileHandler handler);
// lastFolder while it is a folder, else the user's documents while they are one, else home.
QString StartFolder(const QString &lastFolder);
