#include "sim/simline.h"

#include <QtGlobal>
#include <cmath>

#include "serial/commtables.h"
#include "sim/simmodulecore.h"

double SimCharTimeMs(const SimModuleCore &module)
{
    const double stopBits[] = {1.0, 1.5, 2.0};
    const int stop = qBound(0, module.StopIndex(), 2);
    return CharTimeMs(module.Rate(), stopBits[stop], module.ParityIndex() != 0);
}

int RequestEndSilenceMs(const std::vector<SimModuleCore> &modules)
{
    double charMs = 0;
    for (const SimModuleCore &module : modules) charMs = qMax(charMs, SimCharTimeMs(module));
    return qMax(2, int(std::ceil(3.5 * charMs)));
}

void KeepRequestTail(QByteArray &request)
{
    constexpr int kMaxRequestSize = 256;
    if (request.size() > kMaxRequestSize) request.remove(0, request.size() - kMaxRequestSize);
}

bool ModuleHears(const SimModuleCore &module, int rate, bool twoStopBits)
{
    const bool stopMatches =
        module.StopIndex() == 2 ? twoStopBits : (module.StopIndex() == 0 && !twoStopBits);
    return module.Rate() == rate && stopMatches;
}

SimBurst AnswerBurst(std::vector<SimModuleCore> &modules, const QByteArray &frame,
                     const std::function<bool(const SimModuleCore &)> &hears)
{
    SimBurst burst;
    int extraDelayMs = 0;
    for (SimModuleCore &module : modules) {
        if (!hears(module)) continue;
        const QByteArray answer = module.HandleRequest(frame);
        if (answer.isEmpty()) continue;
        if (burst.bytes.isEmpty()) burst.charMs = SimCharTimeMs(module);
        burst.bytes += module.faults.garbage + answer;
        extraDelayMs = qMax(extraDelayMs, module.faults.extraDelayMs);
    }
    burst.delayMs = SimTurnaroundMs + extraDelayMs;
    return burst;
}

int BytesOnWire(const SimBurst &burst, double elapsedMs)
{
    return qMin(int(burst.bytes.size()), int(elapsedMs / burst.charMs));
}
