/*
 * Takes over the message handler for as long as it lives, keeps the boxes in the order shown, then
 * puts the previous handler back.
 */
#pragma once
// Records the message boxes the tool shows instead of showing them.

#include <QList>

#include "app/messagebox.h"

class MessageRecorder
{
public:
    MessageRecorder()
        : previous_(SetMessageHandler([this](const MessageBoxShown &m) { shown.append(m); }))
    {}
    ~MessageRecorder() { SetMessageHandler(previous_); }
    // The handler captures this, so the recorder must stay where it is.
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    QStringList Texts() const
    {
        QStringList texts;
        for (const MessageBoxShown &m : shown) texts << m.text;
        return texts;
    }

    QList<MessageBoxShown> shown;

private:
    MessageHandler previous_;
};
