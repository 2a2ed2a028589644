#pragma once
// The simulated module's protocol core: a KT84-V's registers and how it answers a request frame.
// No I/O here; SimModuleOnPty serves it on a pseudo-terminal (through SimPort, in its thread).

#include <QByteArray>
#include <functional>
#include <map>
#include <optional>
#include <random>

// Faults a test can ask for; they hold until changed.
struct SimFaults {
    bool noAnswer = false;      // hears nothing, answers nothing
    bool damageCrc = false;     // answers with a wrong CRC
    quint8 exception = 0;       // answers every request with this exception code
    int extraDelayMs = 0;       // answers this much later
    bool forgetWrites = false;  // confirms a write of function 06 but keeps the old value
    QByteArray garbage;         // noise on the line, sent in the same burst just before the answer
    quint8 answerAs = 0;        // answers with this station address in place of its own
};

class SimModuleCore
{
public:
    static constexpr quint16 ModelCode = 84;
    static constexpr quint16 DefaultId = 0x5A3C;
    static constexpr quint32 DefaultNoiseSeed = 1;

    SimModuleCore();

    // The answer to a request frame, or empty when the module stays silent: a frame that is
    // short or fails its CRC, or one for another station. Address 0 is answered like the own.
    QByteArray HandleRequest(const QByteArray &frame);

    // Writes of address, rate, stop bits and parity take effect once the answer has gone out.
    void ApplyPendingLineSettings();

    int Address() const { return address_; }
    int BaudIndex() const { return baudIndex_; }
    int Rate() const;
    int StopIndex() const { return stopIndex_; }  // 0 "1.0", 1 "1.5", 2 "2.0"
    int ParityIndex() const { return parityIndex_; }
    bool InSettingsMode() const { return settingsMode_; }

    // Line settings as they are at power-on: no pending write involved.
    void SetAddress(int address) { address_ = address; }
    bool SetRate(int rate);
    void SetStopIndex(int index) { stopIndex_ = index; }
    void SetParityIndex(int index) { parityIndex_ = index; }
    // The random ID a scan tells modules apart by.
    quint16 Id() const { return id_; }
    void SetId(quint16 id) { id_ = id; }

    // Channels are 1 and 2; values in tenths of a degree. An open sensor reads SensorFault.
    void SetMeasured(int channel, qint16 tenths) { Channel(channel).measured = tenths; }
    void SetSensorOpen(int channel, bool open) { Channel(channel).open = open; }
    void SetModuleTemp(qint16 tenths) { moduleTemp_ = tenths; }

    // How a channel's reading strays from the measured value, as a real probe's does; in degrees,
    // all zero by default. Noise: the standard deviation of a Gaussian error drawn afresh for
    // each read. Drift: degrees a minute on the module's clock. Bias: the probe's fixed error,
    // the one calibration removes with the offset register.
    void SetNoise(double sd) { noiseSd_ = sd; }
    void SetDrift(double perMinute) { driftPerMinute_ = perMinute; }
    void SetBias(int channel, double degrees) { Channel(channel).bias = degrees; }
    // The noise starts its sequence again from seed.
    void SetNoiseSeed(quint32 seed);
    // The module's clock, milliseconds since it started, for the drift; by default a steady
    // clock started with the module.
    void SetClock(std::function<qint64()> msSinceStart) { clock_ = std::move(msSinceStart); }

    // The value a read of the register gets, or nothing for a register the module lacks.
    // A temperature read draws its noise.
    std::optional<quint16> ReadRegister(quint16 reg) const;

    SimFaults faults;

private:
    struct ChannelState {
        qint16 measured = 0;
        double bias = 0;
        qint16 offset = 0;
        quint16 type = 0;  // 0 PT100, 1 PT1000
        bool open = false;
    };

    ChannelState &Channel(int channel) { return channel == 2 ? ch2_ : ch1_; }
    quint16 Temperature(const ChannelState &ch) const;
    // 0 when the value may be written, otherwise the exception code.
    quint8 CheckWrite(quint16 reg, quint16 value) const;
    void Write(quint16 reg, quint16 value);
    QByteArray Answer(QByteArray body) const;
    QByteArray Exception(quint8 function, quint8 code) const;

    int address_ = 1;
    int baudIndex_ = 5;  // 9600
    int stopIndex_ = 0;
    int parityIndex_ = 0;
    qint16 moduleTemp_ = 268;
    quint16 id_ = DefaultId;
    bool settingsMode_ = false;
    ChannelState ch1_;
    ChannelState ch2_;
    double noiseSd_ = 0;
    double driftPerMinute_ = 0;
    // Every read draws from them, so a look at a register is noisy as a read on the line is.
    mutable std::mt19937 noiseSource_{DefaultNoiseSeed};
    mutable std::normal_distribution<double> standardNormal_;
    std::function<qint64()> clock_;
    std::map<quint16, quint16> pendingLine_;  // line registers written, applied after the answer
};
