#include "app/messagebox.h"

#include "app/appinfo.h"

namespace {
MessageHandler g_handler;
}

void ShowMessage(QWidget *parent, const QString &text, QMessageBox::Icon icon,
                 const QString &caption)
{
    const MessageBoxShown shown{text, caption.isEmpty() ? QString::fromUtf8(AppTitle) : caption,
                                icon};
    if (g_handler) {
        g_handler(shown);
        return;
    }
    QMessageBox box(shown.icon, shown.caption, shown.text, QMessageBox::Ok, parent);
    box.exec();
}

MessageHandler SetMessageHandler(MessageHandler handler)
{
    return std::exchange(g_handler, std::move(handler));
}
