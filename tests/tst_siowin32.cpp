// The Windows adapter: the results it gives for Win32's errors, and its answers where no port
// is open.

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // MinGW's C++ library defines it already
#define NOMINMAX
#endif
#include <windows.h>

#include <QtTest>

#include "serial/commtables.h"
#include "serial/siowin32.h"
#include "serial/win32errors.h"

// Checks how Win32 error codes become SIO results, and what the adapter answers when a port is not
// open. The error table runs row by row through three conversions, since one code can mean
// different things at open, during a transfer and on a modem line. The other tests call SioWin32
// itself, each on its own object, so they need no serial hardware and can run in any order.
class TestSioWin32 : public QObject
{
    Q_OBJECT
private slots:
    void errorResults_data();
    void errorResults();
    void absentDevice();
    void callsOnPortNotOpen();
};

void TestSioWin32::errorResults_data()
{
    // Column names and types must match the QFETCH calls in errorResults, and each streamed value
    // must have its column's exact type. Hence the casts: Win32 codes to uint, SIO constants to
    // int.
    QTest::addColumn<uint>("error");
    QTest::addColumn<int>("atOpen");
    QTest::addColumn<int>("inTransfer");
    QTest::addColumn<int>("onModemLine");

    // A missing name means no device only at open; during a transfer the same code is a plain
    // failure.
    QTest::newRow("file not found")
        << uint(ERROR_FILE_NOT_FOUND) << int(SIO_NODEVICE) << int(SIO_FAIL) << int(SIO_FAIL);
    QTest::newRow("path not found")
        << uint(ERROR_PATH_NOT_FOUND) << int(SIO_NODEVICE) << int(SIO_FAIL) << int(SIO_FAIL);
    QTest::newRow("invalid name") << uint(ERROR_INVALID_NAME) << int(SIO_NODEVICE) << int(SIO_FAIL)
                                  << int(SIO_FAIL);
    QTest::newRow("bad unit") << uint(ERROR_BAD_UNIT) << int(SIO_NODEVICE) << int(SIO_FAIL)
                              << int(SIO_FAIL);
    QTest::newRow("device does not exist")
        << uint(ERROR_DEV_NOT_EXIST) << int(SIO_NODEVICE) << int(SIO_FAIL) << int(SIO_FAIL);
    // The one row that is both no device at open and a lost port in transfer.
    QTest::newRow("device not connected")
        << uint(ERROR_DEVICE_NOT_CONNECTED) << int(SIO_NODEVICE) << int(SIO_LOST) << int(SIO_FAIL);
    // Wine lets a second handle open a COM port that is held: only here can a test see it.
    QTest::newRow("access denied")
        << uint(ERROR_ACCESS_DENIED) << int(SIO_BUSY) << int(SIO_LOST) << int(SIO_FAIL);
    // Busy at open like access denied, but in a transfer it does not count as losing the device.
    QTest::newRow("sharing violation")
        << uint(ERROR_SHARING_VIOLATION) << int(SIO_BUSY) << int(SIO_FAIL) << int(SIO_FAIL);
    // From here to "not ready" the rows share one pattern: a general open failure, a lost port in
    // transfer, and a failure on a modem line.
    QTest::newRow("bad command") << uint(ERROR_BAD_COMMAND) << int(SIO_OPENFAIL) << int(SIO_LOST)
                                 << int(SIO_FAIL);
    QTest::newRow("device removed")
        << uint(ERROR_DEVICE_REMOVED) << int(SIO_OPENFAIL) << int(SIO_LOST) << int(SIO_FAIL);
    QTest::newRow("general failure")
        << uint(ERROR_GEN_FAILURE) << int(SIO_OPENFAIL) << int(SIO_LOST) << int(SIO_FAIL);
    QTest::newRow("operation aborted")
        << uint(ERROR_OPERATION_ABORTED) << int(SIO_OPENFAIL) << int(SIO_LOST) << int(SIO_FAIL);
    QTest::newRow("invalid handle")
        << uint(ERROR_INVALID_HANDLE) << int(SIO_OPENFAIL) << int(SIO_LOST) << int(SIO_FAIL);
    QTest::newRow("not ready") << uint(ERROR_NOT_READY) << int(SIO_OPENFAIL) << int(SIO_LOST)
                               << int(SIO_FAIL);
    // This code and "not supported" are the only ones accepted on a modem line: a driver that
    // lacks the operation does not make the call fail. At open and in transfer they are still
    // errors.
    QTest::newRow("invalid function")
        << uint(ERROR_INVALID_FUNCTION) << int(SIO_OPENFAIL) << int(SIO_FAIL) << int(SIO_OK);
    QTest::newRow("not supported")
        << uint(ERROR_NOT_SUPPORTED) << int(SIO_OPENFAIL) << int(SIO_FAIL) << int(SIO_OK);
    // Unlike the two rows above, a bad parameter stays a failure on a modem line too.
    QTest::newRow("invalid parameter")
        << uint(ERROR_INVALID_PARAMETER) << int(SIO_OPENFAIL) << int(SIO_FAIL) << int(SIO_FAIL);
}

void TestSioWin32::errorResults()
{
    QFETCH(uint, error);
    QFETCH(int, atOpen);
    QFETCH(int, inTransfer);
    QFETCH(int, onModemLine);
    // QCOMPARE returns at the first mismatch, so a wrong open result hides the other two for that
    // row.
    QCOMPARE(Win32OpenResult(error), atOpen);
    QCOMPARE(Win32TransferResult(error), inTransfer);
    QCOMPARE(Win32LineResult(error), onModemLine);
}

void TestSioWin32::absentDevice()
{
    SioWin32 sio;
    // The test relies on the machine having no COM99; with one present the open could give another
    // result.
    sio.SetDevice(99, "COM99");
    QCOMPARE(sio.sio_open(99), int(SIO_NODEVICE));
    QCOMPARE(sio.sio_close(99), int(SIO_BADPORT));  // the failed open left nothing open
}

void TestSioWin32::callsOnPortNotOpen()
{
    // No device is set for this number and nothing opens it, so each call below has to be turned
    // down because of the port.
    constexpr int kPort = 7;
    SioWin32 sio;
    char byte = 0;
    qint32 ms = 0;
    QCOMPARE(sio.sio_close(kPort), int(SIO_BADPORT));
    // Ordinary settings, so the refusal can't be put down to a bad baud rate or mode.
    QCOMPARE(sio.sio_ioctl(kPort, GetBaudCode(9600), BIT_8), int(SIO_BADPORT));
    QCOMPARE(sio.sio_flowctrl(kPort, 0), int(SIO_BADPORT));
    QCOMPARE(sio.sio_DTR(kPort, 1), int(SIO_BADPORT));
    QCOMPARE(sio.sio_RTS(kPort, 1), int(SIO_BADPORT));
    // The baud rate and the error share one qint32 return value; the cast gives QCOMPARE two
    // operands of the same type.
    QCOMPARE(sio.sio_getbaud(kPort), qint32(SIO_BADPORT));
    QCOMPARE(sio.sio_GetWriteTimeouts(kPort, ms), int(SIO_BADPORT));
    QCOMPARE(sio.sio_SetWriteTimeouts(kPort, 100), int(SIO_BADPORT));
    // The buffer is real and the length matches it, leaving the closed port as the only reason to
    // refuse.
    QCOMPARE(sio.sio_read(kPort, &byte, 1), int(SIO_BADPORT));
    QCOMPARE(sio.sio_waitinput(kPort, 0), int(SIO_BADPORT));
    QCOMPARE(sio.sio_write(kPort, &byte, 1), int(SIO_BADPORT));
    QCOMPARE(sio.sio_flush(kPort, 2), int(SIO_BADPORT));
}

// Runs without a GUI application, as nothing here needs a window.
QTEST_GUILESS_MAIN(TestSioWin32)
#include "tst_siowin32.moc"
