/*
 * Gives callers the same call on every platform, here without effect.
 */
#include "platform/console.h"

void UseStartingConsole() {}
