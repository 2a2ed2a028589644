/*
 * Checks an address, then passes it to the one opener shared process-wide or, without one, the
 * desktop.
 */
#include "app/weblink.h"

#include <QDesktopServices>

namespace {
WebOpener g_opener;
}

bool OpenWebAddress(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    if (g_opener) g_opener(url);
    else QDesktopServices::openUrl(url);
    // True means the address was accepted; whether a handler opened it is not reported.
    return true;
}

WebOpener SetWebOpener(WebOpener opener)
{
    return std::exchange(g_opener, std::move(opener));
}
