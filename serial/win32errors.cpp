#include "serial/win32errors.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // MinGW's C++ library defines it already
#define NOMINMAX
#endif
#include <windows.h>

#include "serial/sio.h"

int Win32OpenResult(unsigned long error)
{
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_DEVICE_NOT_CONNECTED:
            return SIO_NODEVICE;
        // Windows opens a COM port for one handle only: refused access means another program
        // holds it.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return SIO_BUSY;
        default:
            return SIO_OPENFAIL;
    }
}

int Win32TransferResult(unsigned long error)
{
    switch (error) {
        // What the drivers of USB adapters answer once the adapter is pulled.
        case ERROR_BAD_COMMAND:
        case ERROR_DEVICE_REMOVED:
        case ERROR_GEN_FAILURE:
        case ERROR_OPERATION_ABORTED:
        case ERROR_INVALID_HANDLE:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_ACCESS_DENIED:
        // Wine's, once the pseudo-terminal behind the COM port has closed.
        case ERROR_NOT_READY:
            return SIO_LOST;
        default:
            return SIO_FAIL;
    }
}

int Win32LineResult(unsigned long error)
{
    switch (error) {
        // Devices without modem lines (some USB adapters, Wine's pseudo-terminals) refuse them;
        // there is nothing to set.
        case ERROR_INVALID_FUNCTION:
        case ERROR_NOT_SUPPORTED:
            return SIO_OK;
        default:
            return SIO_FAIL;
    }
}
