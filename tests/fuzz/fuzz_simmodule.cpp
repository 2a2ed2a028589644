// The simulated module's request handling over arbitrary request sequences. Each request is a
// length byte, a flag byte (bit 0: end the frame with its right CRC) and the frame's bytes. The
// module's answers must be well formed and its settings stay within what it accepts.

#include <cstdint>
#include <cstdlib>

#include "codec/frame.h"
#include "device/registermap.h"
#include "sim/simmodulecore.h"

namespace {

// Aborts in release builds too, where an assert would vanish, so the fuzzer sees the failure.
void Check(bool condition)
{
    if (!condition) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Fresh for every input and with the default noise seed, so a failure replays from its input
    // alone.
    SimModuleCore module;
    size_t at = 0;
    while (at + 2 <= size) {
        // A length past the end is cut to what is left: with 10 bytes in all, a first length of
        // 200 gives 8.
        const size_t length = qMin<size_t>(data[at], size - at - 2);
        const bool withCrc = data[at + 1] & 1;
        QByteArray request(reinterpret_cast<const char *>(data + at + 2), qsizetype(length));
        at += 2 + length;
        if (withCrc) {
            quint8 crcL = 0;
            quint8 crcH = 0;
            GetCRC(request, int(request.size()), crcL, crcH);
            request.append(char(crcL));
            request.append(char(crcH));
        }

        // Taken before the request: a write of the address is still answered from the old one and
        // takes effect only in ApplyPendingLineSettings.
        const int address = module.Address();
        const QByteArray answer = module.HandleRequest(request);
        module.ApplyPendingLineSettings();
        if (answer.isEmpty()) continue;

        Check(CheckCRC(request, int(request.size())));
        Check(CheckCRC(answer, int(answer.size())));
        Check(quint8(answer.at(0)) == address);
        const quint8 function = quint8(request.at(1));
        const quint8 answered = quint8(answer.at(1));
        // Exceptions are tested first because a request for function 0x83 already carries the
        // flag, and its exception answer then has the same function code.
        if (answered == (function | Fn::ExceptionFlag)) {
            Check(answer.size() == 5);
            Check(answer.at(2) >= 1 && answer.at(2) <= 3);
        } else if (function == Fn::ReadRegisters) {
            // Two registers give a byte count of 4 and an answer of 9 bytes.
            Check(answered == function && answer.size() == 5 + quint8(answer.at(2)));
        } else {
            Check(answered == function && answer.size() == 8);
        }
    }
    Check(module.Address() >= 1 && module.Address() <= 247);
    Check(module.BaudIndex() >= 0 && module.BaudIndex() < ModuleBaudRateCount &&
          module.BaudIndex() != 8);
    Check(module.StopIndex() >= 0 && module.StopIndex() <= 2);
    Check(module.ParityIndex() >= 0 && module.ParityIndex() <= 2);
    for (const quint16 reg : {Reg::Ch1Offset, Reg::Ch2Offset}) {
        const qint16 offset = qint16(module.ReadRegister(reg).value_or(0));
        Check(offset >= MinOffsetTenths && offset <= MaxOffsetTenths);
    }
    // A missing register counts as 9, which fails, as the types are 0 and 1.
    for (const quint16 reg : {Reg::Ch1Type, Reg::Ch2Type})
        Check(module.ReadRegister(reg).value_or(9) < SensorTypeCount);
    return 0;
}
