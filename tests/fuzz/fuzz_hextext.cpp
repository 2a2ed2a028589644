// Hex text to bytes and back, over arbitrary text: valid text round-trips and frames with a
// checking CRC; anything else gives no bytes and no frame.

#include <cstdint>
#include <cstdlib>

#include "codec/frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray bytes = GetByteArrForHexString(text, " ");
    const QByteArray frame = MakeFrame(text);
    if (bytes.isEmpty()) {
        if (!frame.isEmpty()) abort();
        return 0;
    }
    if (GetByteArrForHexString(GetHEXString(bytes), " ") != bytes) abort();
    if (GetHEXString(bytes).size() != bytes.size() * 3 - 1) abort();
    if (frame.size() != bytes.size() + 2 || !frame.startsWith(bytes)) abort();
    if (!CheckCRC(frame, int(frame.size()))) abort();
    return 0;
}
