#include "tests/support/testenv.h"

// The programs the Windows tests run start none of their own: ending the program ends all.

TestProcess::TestProcess() = default;

void TestProcess::EndAll()
{
    if (state() == NotRunning) return;
    kill();
    waitForFinished();
}
