#pragma once
// Why a request got no fitting answer: one text for each Outcome, in the window's words and in
// the English of the programs without a window.

#include <QString>

#include "master/transaction.h"

QString FailureText(const TransactionResult &failure);

// The same in English, for a message: "no answer within 118 ms", "exception 02 (illegal data
// address)".
QString Failure(const TransactionResult &result, int timeoutMs);
