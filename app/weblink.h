#pragma once
// Hands a web address to the desktop to open with its default handler. Only http and https
// addresses are handed over; anything else (a file, a script) is refused.

#include <QString>
#include <QUrl>
#include <functional>

bool OpenWebAddress(const QString &address);

// Installs what opens an accepted address instead of the desktop (tests); none restores it.
using WebOpener = std::function<void(const QUrl &)>;
WebOpener SetWebOpener(WebOpener opener);
