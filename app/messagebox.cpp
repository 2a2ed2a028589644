/*
 * Asks the user for file names and shows messages through modal Qt dialogs, or passes the same
 * question to a handler when one is installed, so that no dialog is made. The three handlers are
 * globals of the process, each swapped by its own setter, which returns the old one for the caller
 * to put back. Both file dialogs start in the folder kept in the user settings; a save that ends
 * with a path is what updates it.
 */
#include "app/messagebox.h"

#include "app/appinfo.h"
#include "platform/usersettings.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace {
MessageHandler g_handler;
SaveFileHandler g_saveFileHandler;
OpenFileHandler g_openFileHandler;

QString LastFolder()
{
    return StartFolder(UserSettings().Value(QLatin1String(SaveFolderKey)));
}

// The file chosen in dialog, empty when cancelled. On the heap: the tool ended meanwhile
// (Ctrl+C, kill) deletes it with its window.
QString Choose(QFileDialog *created)
{
    // exec runs a nested event loop in which the parent, and the dialog as its child, may be
    // destroyed. The QPointer then reads null, and neither selectedFiles nor delete may touch the
    // dialog.
    const QPointer<QFileDialog> dialog = created;
    const bool chosen = dialog->exec() == QDialog::Accepted;
    if (!dialog) return QString();
    // value(0) yields an empty string for an empty list, so that case reads as a cancel.
    const QString path = chosen ? dialog->selectedFiles().value(0) : QString();
    delete dialog;
    return path;
}
}  // namespace

void ShowMessage(QWidget *parent, const QString &text, QMessageBox::Icon icon,
                 const QString &caption)
{
    // The caption is settled before the handler is asked, so a handler sees the title the box
    // would have.
    const MessageBoxShown shown{
        text, caption.isEmpty() ? QCoreApplication::translate("AppInfo", AppTitle) : caption, icon};
    if (g_handler) {
        g_handler(shown);
        return;
    }
    QMessageBox box(shown.icon, shown.caption, shown.text, QMessageBox::Ok, parent);
    // A dialog takes the application's font, not its window's: the CJK font is the window's.
    if (parent) box.setFont(parent->window()->font());
    box.exec();
}

MessageHandler SetMessageHandler(MessageHandler handler)
{
    return std::exchange(g_handler, std::move(handler));
}

QString AskSaveFileName(QWidget *parent, const SaveFileQuestion &question)
{
    const QString folder = LastFolder();
    QString path;
    if (g_saveFileHandler) {
        path = g_saveFileHandler(question, folder);
    } else {
        auto *dialog = new QFileDialog(parent, question.caption, folder, question.filter);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setDefaultSuffix(question.suffix);
        dialog->selectFile(question.name);
        path = Choose(dialog);
    }
    // A cancel leaves the remembered folder alone.
    if (path.isEmpty()) return path;
    // Only a convenience: a store that cannot take it keeps the folder it had.
    UserSettings settings;
    // A handler's path is stored too. For /home/a/x.json the folder kept is /home/a.
    settings.SetValue(QLatin1String(SaveFolderKey), QFileInfo(path).absolutePath());
    settings.Save();
    return path;
}

SaveFileHandler SetSaveFileHandler(SaveFileHandler handler)
{
    return std::exchange(g_saveFileHandler, std::move(handler));
}

QString AskOpenFileName(QWidget *parent, const QString &caption, const QString &filter)
{
    if (g_openFileHandler) return g_openFileHandler(caption, filter);
    auto *dialog = new QFileDialog(parent, caption, LastFolder(), filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    return Choose(dialog);
}

OpenFileHandler SetOpenFileHandler(OpenFileHandler handler)
{
    return std::exchange(g_openFileHandler, std::move(handler));
}

QString DatedFileName(const QStringList &parts, const QDate &date, const QString &suffix)
{
    // With no parts, 5 March 2024 and "json", the name is KT84-V_2024-03-05.json.
    const QStringList name = QStringList{QStringLiteral("KT84-V")} + parts +
                             QStringList{date.toString(QStringLiteral("yyyy-MM-dd"))};
    return name.join(QLatin1Char('_')) + QLatin1Char('.') + suffix;
}

QString StartFolder(const QString &lastFolder)
{
    for (const QString &folder :
         {lastFolder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    }
    return QDir::homePath();
}
