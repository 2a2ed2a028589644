#pragma once
// kt84v-serve's log: one line on stderr for each event, "kt84v-serve: " first, which the journal
// keeps under systemd. Each line is written whole, whichever line's thread writes it.

class QString;

void ServeLog(const QString &message);
