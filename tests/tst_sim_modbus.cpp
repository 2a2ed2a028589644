// The simulated module is real Modbus RTU: libmodbus, a standard master, talks to it over the
// pseudo-terminal.

#include <modbus.h>
#include <cerrno>

#include "sim/simmoduleonpty.h"
#include "tests/support/testenv.h"

// Drives the simulated module through libmodbus, so an independent master judges its framing,
// values and error replies. QtTest runs init before each test function and cleanup after it,
// giving each one a newly started module and a fresh connection held in the two pointers. No
// offset written in one test can therefore shift the temperatures another expects.
class TestSimModbus : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void readsTemperatures();
    void writesOffsetsAndReadsBack();
    void exceptionsReachTheMaster();

private:
    SimModuleOnPty *sim_ = nullptr;
    modbus_t *ctx_ = nullptr;
};

void TestSimModbus::init()
{
    sim_ = new SimModuleOnPty;
    QVERIFY(sim_->Start());
    // The context needs the pseudo-terminal's path, so the module has to be started first.
    ctx_ = modbus_new_rtu(QFile::encodeName(sim_->DevicePath()).constData(), 9600, 'N', 8, 1);
    QVERIFY(ctx_);
    modbus_set_slave(ctx_, 1);
    modbus_set_response_timeout(ctx_, 2, 0);
    QCOMPARE(modbus_connect(ctx_), 0);
}

void TestSimModbus::cleanup()
{
    // Null when init failed before creating the context.
    if (ctx_) {
        modbus_close(ctx_);
        modbus_free(ctx_);
        ctx_ = nullptr;
    }
    delete sim_;
    sim_ = nullptr;
}

void TestSimModbus::readsTemperatures()
{
    uint16_t regs[2] = {};
    QCOMPARE(modbus_read_registers(ctx_, 0x0028, 2, regs), 2);  // libmodbus checks the CRC
    QCOMPARE(regs[0], uint16_t(253));                           // 25.3
    // Registers travel as unsigned 16-bit words: -200 arrives as 65336, and the cast restores the
    // sign.
    QCOMPARE(int16_t(regs[1]), int16_t(-200));                  // -20.0
}

void TestSimModbus::writesOffsetsAndReadsBack()
{
    const uint16_t offsets[2] = {10, uint16_t(-10)};
    QCOMPARE(modbus_write_registers(ctx_, 0x01F4, 2, offsets), 2);
    QCOMPARE(modbus_write_register(ctx_, 0x0258, 1), 1);
    uint16_t regs[2] = {};
    QCOMPARE(modbus_read_registers(ctx_, 0x0028, 2, regs), 2);
    // Offsets are in tenths and are added to the reading: 253 + 10 = 263, and below -200 - 10 =
    // -210.
    QCOMPARE(regs[0], uint16_t(263));
    QCOMPARE(int16_t(regs[1]), int16_t(-210));
    QCOMPARE(modbus_read_registers(ctx_, 0x0258, 1, regs), 1);
    QCOMPARE(regs[0], uint16_t(1));
}

void TestSimModbus::exceptionsReachTheMaster()
{
    uint16_t reg = 0;
    QCOMPARE(modbus_read_registers(ctx_, 0x0100, 1, &reg), -1);
    QCOMPARE(errno, int(EMBXILADD));
    QCOMPARE(modbus_write_register(ctx_, 0x01F4, 500), -1);
    QCOMPARE(errno, int(EMBXILVAL));
    // The same register is readable with function 3; here function 4 itself is refused.
    QCOMPARE(modbus_read_input_registers(ctx_, 0x0028, 1, &reg), -1);
    QCOMPARE(errno, int(EMBXILFUN));
}

KT84V_TEST_MAIN(QCoreApplication, TestSimModbus)
#include "tst_sim_modbus.moc"
