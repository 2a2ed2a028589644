#include "serial/siowin32.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // MinGW's C++ library defines it already
#define NOMINMAX
#endif
#include <windows.h>
// Needs windows.h before it.
#include <mmsystem.h>

#include <QElapsedTimer>
#include <cstring>

#include "serial/commtables.h"
#include "serial/porttable.h"
#include "serial/win32errors.h"

namespace {

// The driver's queues: the input one as large as the port object's buffer.
constexpr DWORD kInQueueBytes = SioBufferBytes;
constexpr DWORD kOutQueueBytes = 4096;
constexpr DWORD kFetchBytes = 4096;
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;

// ReadFile returns at once with what the driver holds; a write waits at most writeMs.
bool SetTimeouts(HANDLE handle, qint32 writeMs)
{
    COMMTIMEOUTS timeouts = {};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    // Both write fields 0 would mean no time-out at all.
    timeouts.WriteTotalTimeoutConstant = DWORD(qMax(1, writeMs));
    return SetCommTimeouts(handle, &timeouts);
}

// CTS/RTS before XON/XOFF, as sio_flowctrl's mode gives them; where no handshake drives DTR and
// RTS, they stay as last set.
void SetFlow(DCB &dcb, int flowMode, bool dtr, bool rts)
{
    const bool hardware = DecodeFlowMode(flowMode) == FlowMode::Hardware;
    const bool software = DecodeFlowMode(flowMode) == FlowMode::XonXoff;
    dcb.fOutxCtsFlow = hardware;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fDtrControl = dtr ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    if (hardware) dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    else dcb.fRtsControl = rts ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    dcb.fOutX = software;
    dcb.fInX = software;
    // Set even without XON/XOFF: SetCommState refuses two equal characters.
    dcb.XonChar = kXon;
    dcb.XoffChar = kXoff;
}

// Rate and character format as sio_ioctl's mode gives them: SIO_OK, or SIO_BADPARM for a parity
// code that is neither none, odd nor even.
int SetLine(DCB &dcb, int baudrate, int mode)
{
    const std::optional<LineMode> format = DecodeLineMode(mode);
    if (!format) return SIO_BADPARM;
    static constexpr BYTE kParities[] = {NOPARITY, ODDPARITY, EVENPARITY};
    const BYTE parity = kParities[format->parity];
    dcb.BaudRate = DWORD(baudrate);
    dcb.ByteSize = BYTE(format->dataBits);
    dcb.StopBits = format->twoStopBits ? TWOSTOPBITS : ONESTOPBIT;
    dcb.Parity = parity;
    dcb.fParity = parity != NOPARITY;
    return SIO_OK;
}

int SetModemLine(HANDLE handle, DWORD function)
{
    return EscapeCommFunction(handle, function) ? SIO_OK : Win32LineResult(GetLastError());
}

}  // namespace

void SioWin32::HandleCloser::operator()(void *handle) const
{
    CloseHandle(handle);
    timeEndPeriod(1);
}

SioWin32::Port *SioWin32::Find(int port)
{
    auto it = ports_.find(port);
    return it == ports_.end() ? nullptr : &it->second;
}

SioWin32::Port *SioWin32::Live(int port)
{
    Port *p = Find(port);
    return p && p->handle ? p : nullptr;
}

int SioWin32::sio_open(int port)
{
    if (Find(port)) return SIO_BUSY;
    QString device;
    if (const int problem = devices_.Find(port, device)) return problem;

    // COM10 and above can be opened only in the device namespace; the lower ones there too.
    const QString path =
        device.startsWith(QLatin1String("\\\\")) ? device : QLatin1String("\\\\.\\") + device;
    HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                    0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Win32OpenResult(GetLastError());
    // While a handle is held, sio_waitinput's Sleep(1) sleeps a millisecond, not the system's
    // default tick of 15.6 ms; the handle's closer gives the resolution back.
    timeBeginPeriod(1);
    Port opened;
    opened.handle.reset(handle);
    // A request the driver may decline; it keeps queues of its own then.
    SetupComm(handle, kInQueueBytes, kOutQueueBytes);
    // What came before the port was opened is no answer to anything sent on it.
    if (!SetTimeouts(handle, opened.writeTimeoutMs) ||
        !PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR))
        return SIO_OPENFAIL;
    ports_[port] = std::move(opened);
    return SIO_OK;
}

int SioWin32::sio_close(int port)
{
    return ports_.erase(port) ? SIO_OK : SIO_BADPORT;
}

int SioWin32::sio_ioctl(int port, int baudcode, int mode)
{
    Port *p = Live(port);
    if (!p) return SIO_BADPORT;
    const int rate = GetBaudRate(baudcode);
    if (rate <= 0) return SIO_BADPARM;
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(p->handle.get(), &dcb)) return SIO_FAIL;
    if (const int problem = SetLine(dcb, rate, mode)) return problem;
    // Every byte as it came, zeros too; a framing or parity error does not stop the reads.
    dcb.fBinary = TRUE;
    dcb.fNull = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fAbortOnError = FALSE;
    SetFlow(dcb, p->flowMode, p->dtr, p->rts);
    return SetCommState(p->handle.get(), &dcb) ? SIO_OK : SIO_FAIL;
}

int SioWin32::sio_flowctrl(int port, int mode)
{
    Port *p = Live(port);
    if (!p) return SIO_BADPORT;
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(p->handle.get(), &dcb)) return SIO_FAIL;
    SetFlow(dcb, mode, p->dtr, p->rts);
    if (!SetCommState(p->handle.get(), &dcb)) return SIO_FAIL;
    p->flowMode = mode;
    return SIO_OK;
}

int SioWin32::sio_DTR(int port, int state)
{
    Port *p = Live(port);
    if (!p) return SIO_BADPORT;
    p->dtr = state != 0;
    return SetModemLine(p->handle.get(), p->dtr ? SETDTR : CLRDTR);
}

int SioWin32::sio_RTS(int port, int state)
{
    Port *p = Live(port);
    if (!p) return SIO_BADPORT;
    p->rts = state != 0;
    if (p->flowMode & 3) return SIO_OK;  // the CTS/RTS handshake drives RTS
    return SetModemLine(p->handle.get(), p->rts ? SETRTS : CLRRTS);
}

qint32 SioWin32::sio_getbaud(int port)
{
    Port *p = Live(port);
    if (!p) return SIO_BADPORT;
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    return GetCommState(p->handle.get(), &dcb) ? qint32(dcb.BaudRate) : SIO_FAIL;
}

int SioWin32::sio_GetWriteTimeouts(int port, qint32 &ms)
{
    Port *p = Find(port);
    if (!p) return SIO_BADPORT;
    ms = p->writeTimeoutMs;
    return SIO_OK;
}

int SioWin32::sio_SetWriteTimeouts(int port, qint32 ms)
{
    Port *p = Find(port);
    if (!p) return SIO_BADPORT;
    p->writeTimeoutMs = qMax(0, ms);
    if (p->handle && !SetTimeouts(p->handle.get(), p->writeTimeoutMs)) return SIO_FAIL;
    return SIO_OK;
}

int SioWin32::Failed(Port &p, unsigned long error)
{
    const int result = Win32TransferResult(error);
    // Released at once, so that no handle holds the pulled adapter's driver until sio_close.
    if (result == SIO_LOST) p.handle.reset();
    return result;
}

int SioWin32::Fetch(Port &p)
{
    if (!p.handle) return SIO_LOST;
    char chunk[kFetchBytes];
    DWORD got = 0;
    if (!ReadFile(p.handle.get(), chunk, kFetchBytes, &got, nullptr))
        return Failed(p, GetLastError());
    if (got > 0) {
        p.pending.append(chunk, int(got));
        return SIO_OK;
    }
    // Some drivers answer a read on a pulled adapter with no bytes and no error, and so does Wine
    // once the pseudo-terminal behind the port has closed; this call fails on both.
    DWORD lineErrors = 0;
    return ClearCommError(p.handle.get(), &lineErrors, nullptr) ? SIO_OK
                                                                : Failed(p, GetLastError());
}

int SioWin32::sio_read(int port, char *buffer, int length)
{
    Port *p = Find(port);
    if (!p) return SIO_BADPORT;
    if (length <= 0) return 0;
    if (p->pending.size() < length) {
        const int problem = Fetch(*p);
        if (problem != SIO_OK && p->pending.isEmpty()) return problem;
    }
    const int n = qMin(length, int(p->pending.size()));
    memcpy(buffer, p->pending.constData(), size_t(n));
    p->pending.remove(0, n);
    return n;
}

int SioWin32::sio_waitinput(int port, int ms)
{
    Port *p = Find(port);
    if (!p) return SIO_BADPORT;
    QElapsedTimer clock;
    clock.start();
    while (p->pending.isEmpty()) {
        if (const int problem = Fetch(*p)) return problem;
        if (!p->pending.isEmpty() || clock.elapsed() >= ms) break;
        Sleep(1);
    }
    return int(p->pending.size());
}

int SioWin32::sio_write(int port, const char *buffer, int length)
{
    Port *p = Find(port);
    if (!p) return SIO_BADPORT;
    if (!p->handle) return SIO_LOST;
    if (length <= 0) return 0;
    DWORD written = 0;
    const bool ok = WriteFile(p->handle.get(), buffer, DWORD(length), &written, nullptr);
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    // What the write time-out left unwritten is dropped, so that it does not go out later.
    if (written < DWORD(length)) PurgeComm(p->handle.get(), PURGE_TXCLEAR);
    return ok ? int(written) : Failed(*p, error);
}

int SioWin32::sio_flush(int port, int func)
{
    Port *p = Find(port);
    if (!p) return SIO_BADPORT;
    if (func < 0 || func > 2) return SIO_BADPARM;
    if (func != 1) p->pending.clear();
    if (!p->handle) return SIO_OK;
    const DWORD directions[] = {PURGE_RXCLEAR, PURGE_TXCLEAR, PURGE_RXCLEAR | PURGE_TXCLEAR};
    return PurgeComm(p->handle.get(), directions[func]) ? SIO_OK : SIO_FAIL;
}
