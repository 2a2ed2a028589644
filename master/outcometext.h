#pragma once
// Why a request got no fitting answer, in the window's words: one text for each Outcome, shown
// wherever a request fails.

#include <QString>

#include "master/transaction.h"

QString FailureText(const TransactionResult &failure);
