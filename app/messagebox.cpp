#include "app/messagebox.h"

#include "app/appinfo.h"

#include <QFileDialog>

namespace {
MessageHandler g_handler;
SaveFileHandler g_saveFileHandler;
SaveFileHandler g_openFileHandler;
}  // namespace

void ShowMessage(QWidget *parent, const QString &text, QMessageBox::Icon icon,
                 const QString &caption)
{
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

QString AskSaveFileName(QWidget *parent, const QString &caption, const QString &filter,
                        const QString &folder)
{
    if (g_saveFileHandler) return g_saveFileHandler(caption, filter);
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

SaveFileHandler SetSaveFileHandler(SaveFileHandler handler)
{
    return std::exchange(g_saveFileHandler, std::move(handler));
}

QString AskOpenFileName(QWidget *parent, const QString &caption, const QString &filter)
{
    if (g_openFileHandler) return g_openFileHandler(caption, filter);
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

SaveFileHandler SetOpenFileHandler(SaveFileHandler handler)
{
    return std::exchange(g_openFileHandler, std::move(handler));
}
