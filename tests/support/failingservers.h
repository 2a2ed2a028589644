#pragma once
// Device servers that fail as they do in the field, on 127.0.0.1, for the tests: one that takes
// a connection and never says a word, one that refuses COM Port Control, one that takes it and
// never confirms a setting, one that pours junk, and a host that does not answer at all.

#include <QString>
#include <thread>

class ListeningSocket
{
public:
    // Silent: connections are taken (by the system) and nothing is ever sent on them.
    // Unanswering: its queue of connections is full, so a new one is never taken: the client's
    // connect runs out of time as at a host that does not answer.
    // Refusing: answers every connection with Telnet's DONT COM-PORT-OPTION, as a Telnet server
    // without RFC 2217 does, and says nothing more.
    // Unconfirming: answers every connection with DO COM-PORT-OPTION, as an RFC 2217 server
    // does, and then never confirms a setting.
    // Pouring: sends every connection junk (no Telnet command in it) as fast as it is taken, up
    // to 100 MB, and nothing else; the connection stays up.
    enum Mode { Silent, Unanswering, Refusing, Unconfirming, Pouring };
    explicit ListeningSocket(Mode mode);
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket &) = delete;
    ListeningSocket &operator=(const ListeningSocket &) = delete;

    // "SCHEME://127.0.0.1:PORT"; the port is 0 when the socket could not be made.
    QString Target(const QString &scheme) const;

private:
    int listener_ = -1;
    int filler_ = -1;  // the connection that fills the queue
    quint16 port_ = 0;
    std::thread server_;  // of each mode but silent and unanswering
};

// The failing servers above by name, for a test's rows: "closed" and "unanswering" as tcp://,
// "silent", "refusing" and "unconfirming" as rfc2217://, "pouring" as either ("pouring tcp",
// "pouring rfc2217"); any other name is taken as an address as it stands.
class FailingServers
{
public:
    QString Target(const QString &name) const;

private:
    ListeningSocket silent_{ListeningSocket::Silent};
    ListeningSocket unanswering_{ListeningSocket::Unanswering};
    ListeningSocket refusing_{ListeningSocket::Refusing};
    ListeningSocket unconfirming_{ListeningSocket::Unconfirming};
    ListeningSocket pouring_{ListeningSocket::Pouring};
};
