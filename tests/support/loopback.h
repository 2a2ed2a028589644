#pragma once
// Sockets on 127.0.0.1 for the tests' servers: the one address they use, and a port the kernel
// hands out.

#include <netinet/in.h>
#include <QString>
#include <QtGlobal>

sockaddr_in LoopbackAddress(quint16 port);
// The tool's name of a server there: "rfc2217://127.0.0.1:4001".
QString LoopbackTarget(const QString &scheme, quint16 port);

// A socket bound to a free port on 127.0.0.1, which goes to port; -1 when none could be made.
int BoundLoopbackSocket(quint16 &port);
