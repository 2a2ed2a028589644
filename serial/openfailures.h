#pragma once
// Why a port did not open, said once for every program: each failure of the serial library with
// the window's text (Chinese, translated in the OpenFailures context) and kt84v-ctl's English.

#include <QString>

// What a message may name about the port that did not open.
struct OpenFailureFacts {
    QString where;   // the port as the program names it: "COM3 (/dev/ttyUSB0)", or a path
    QString device;  // the device node behind it
    int port = 0;    // its COM number, 0 for a path
    int rate = 0;
    QString line;  // the line settings as the program writes them
};

enum class OpenFailureLanguage { Window, Ctl };

// The message for a SioResult of cComm::LastOpenError (SIO_BADPARM: no code for the rate).
QString OpenFailureText(int error, const OpenFailureFacts &facts, OpenFailureLanguage language);
