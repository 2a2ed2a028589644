#pragma once
// Win32 error codes (GetLastError) as the sio_ results they stand for, told once here for the
// Windows adapter. Taken as unsigned long, the type of DWORD, so that this header does not pull
// windows.h in.

// Why CreateFileW could not open a COM port.
int Win32OpenResult(unsigned long error);

// Why a read, a write or ClearCommError failed on an open port: SIO_LOST for the errors a
// vanished device gives, SIO_FAIL for any other.
int Win32TransferResult(unsigned long error);

// What EscapeCommFunction's refusal to set DTR or RTS means: SIO_OK where the device has no
// such line.
int Win32LineResult(unsigned long error);
