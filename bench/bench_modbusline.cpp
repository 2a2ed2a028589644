// The yardstick for bench/serve.sh: a plain libmodbus master polling a line as kt84v-serve does
// at interval 0, stations 1 to N in turn, each sample a read of CH1 and CH2 (0x0028, 2 registers)
// and one of the module temperature (0x0005), back to back for some seconds. Prints the samples
// answered, those that were not, and the seconds taken. With GAP_US the line is left quiet that
// long after each answer before the next request goes, as a master keeping Modbus RTU's
// 3.5-character silence between frames does; without, the next goes at once.
// Usage: bench_modbusline DEVICE RATE STATIONS SECONDS TIMEOUT_MS [GAP_US]

#include <modbus.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char *argv[])
{
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr,
                     "Usage: bench_modbusline DEVICE RATE STATIONS SECONDS TIMEOUT_MS [GAP_US]\n");
        return 2;
    }
    const int stations = std::atoi(argv[3]);
    const double seconds = std::atof(argv[4]);
    const int timeoutMs = std::atoi(argv[5]);
    const std::chrono::microseconds gap(argc == 7 ? std::atoi(argv[6]) : 0);
    modbus_t *ctx = modbus_new_rtu(argv[1], std::atoi(argv[2]), 'N', 8, 1);
    if (!ctx ||
        modbus_set_response_timeout(ctx, timeoutMs / 1000, (timeoutMs % 1000) * 1000) == -1 ||
        modbus_connect(ctx) == -1) {
        std::fprintf(stderr, "bench_modbusline: %s\n", modbus_strerror(errno));
        return 1;
    }
    // An answer still on its way to the master before this one is no part of the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    modbus_flush(ctx);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    long answered = 0;
    long failed = 0;
    double elapsed = 0;
    do {
        for (int station = 1; station <= stations; ++station) {
            uint16_t registers[2];
            modbus_set_slave(ctx, station);
            const bool temps = modbus_read_registers(ctx, 0x0028, 2, registers) == 2;
            std::this_thread::sleep_for(gap);
            const bool module = modbus_read_registers(ctx, 0x0005, 1, registers) == 1;
            std::this_thread::sleep_for(gap);
            (temps && module ? answered : failed)++;
        }
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    std::printf("%ld %ld %.3f\n", answered, failed, elapsed);
    modbus_close(ctx);
    modbus_free(ctx);
    return 0;
}
