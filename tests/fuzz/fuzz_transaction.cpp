// The master transaction's answer handling over arbitrary bytes arriving in arbitrary chunks.
// The first byte picks the request, the second the retries, whether each chunk ends with its
// right CRC (so that checked frames are reached), whether the device goes at the end, and
// whether the line carries a well-formed answer instead, after another station's frame or not.
// The rest is chunks: a delay in ms, a length, and that many bytes; for a well-formed answer,
// its data and then how it is cut up.

#include <QList>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "codec/frame.h"
#include "device/registermap.h"
#include "device/responses.h"
#include "master/transaction.h"
#include "serial/ccomm.h"
#include "tests/support/fakesio.h"

namespace {

struct Chunk {
    int delayMs;
    QByteArray bytes;
};

// A port whose input is the chunks, each arriving after its delay on the fuzzer's clock.
class ChunkSio : public SioLibrary
{
public:
    explicit ChunkSio(FakeClock &clock) : clock_(clock) {}
    int sio_open(int) override { return SIO_OK; }
    int sio_close(int) override { return SIO_OK; }
    int sio_ioctl(int, int, int) override { return SIO_OK; }
    int sio_flowctrl(int, int) override { return SIO_OK; }
    int sio_DTR(int, int) override { return SIO_OK; }
    int sio_RTS(int, int) override { return SIO_OK; }
    qint32 sio_getbaud(int) override { return 9600; }
    int sio_GetWriteTimeouts(int, qint32 &ms) override
    {
        ms = 100;
        return SIO_OK;
    }
    int sio_SetWriteTimeouts(int, qint32) override { return SIO_OK; }
    int sio_read(int, char *buffer, int length) override
    {
        const int n = qMin(length, int(input_.size()));
        memcpy(buffer, input_.constData(), size_t(n));
        input_.remove(0, n);
        return n;
    }
    int sio_waitinput(int, int ms) override
    {
        if (!input_.isEmpty()) return int(input_.size());
        if (chunks.isEmpty()) {
            clock_.now += quint32(ms);
            return goesAtEnd ? SIO_LOST : 0;
        }
        Chunk &next = chunks.first();
        if (next.delayMs > ms) {
            next.delayMs -= ms;
            clock_.now += quint32(ms);
            return 0;
        }
        clock_.now += quint32(next.delayMs);
        input_ += chunks.takeFirst().bytes;
        return int(input_.size());
    }
    int sio_write(int, const char *, int length) override { return length; }
    int sio_flush(int, int) override
    {
        input_.clear();
        return SIO_OK;
    }

    QList<Chunk> chunks;
    bool goesAtEnd = false;

private:
    FakeClock &clock_;
    QByteArray input_;
};

const char *const kRequests[] = {
    "01 03 00 28 00 02",  // CH1 and CH2
    "01 03 00 21 00 01",  // the ID
    "00 03 01 F4 00 02",  // any station
    "07 06 01 F4 FF FB",  // a write
    "01 10 00 28 00 01 02 00 00",
};

void Check(bool holds)
{
    if (!holds) std::abort();
}

quint8 Byte(const uint8_t *data, size_t size, size_t &at)
{
    return at < size ? data[at++] : 0;
}

// The answer a module gives to request, its data from the fuzzer's bytes; from another station
// than the one asked when otherStation.
QByteArray WellFormedAnswer(const QByteArray &request, const uint8_t *data, size_t size, size_t &at,
                            bool otherStation = false)
{
    QByteArray answer = request.left(2);
    if (answer.at(0) == 0) answer[0] = char(Byte(data, size, at) % MaxStationAddress + 1);
    if (otherStation) answer[0] = char(quint8(request.at(0)) % MaxStationAddress + 1);
    if (quint8(request.at(1)) == Fn::ReadRegisters) {
        const int bytes = 2 * (quint8(request.at(4)) * 256 + quint8(request.at(5)));
        answer += char(bytes);
        for (int i = 0; i < bytes; ++i) answer += char(Byte(data, size, at));
    } else {
        answer += request.mid(2, 4);  // a write's echo: register and value or count
    }
    return WithCRC(answer);
}

// A port open at 9600 on sio.
std::unique_ptr<cComm> OpenPort(ChunkSio *sio, FakeClock &clock)
{
    auto port = std::make_unique<cComm>(std::unique_ptr<SioLibrary>(sio), &clock);
    Check(port->OpenComm(1, 9600, 0, 0) == cComm::OpenOk);
    return port;
}

// Whatever its data and however it is cut up, a well-formed answer that comes within the
// time-out is the answer, after another station's frame too, which is dropped.
void CheckWellFormed(const QByteArray &request, bool afterAnother, const uint8_t *data, size_t size,
                     size_t at)
{
    FakeClock clock;
    auto *sio = new ChunkSio(clock);
    const std::unique_ptr<cComm> port = OpenPort(sio, clock);
    const QByteArray another = afterAnother && request.at(0) != 0
                                   ? WellFormedAnswer(request, data, size, at, true)
                                   : QByteArray();
    const QByteArray answer = WellFormedAnswer(request, data, size, at);
    const QByteArray line = another + answer;
    MasterLine master(*port);
    // Each chunk a ms at least after the one before: nothing comes before the request has gone
    // out, which would be no answer to it.
    int spare = master.TimeoutMs(request) - 1 - int(line.size());
    for (int sent = 0; sent < line.size();) {
        const int extra = qMin<int>(Byte(data, size, at) % 16, spare);
        const int length = qMin<int>(Byte(data, size, at) % 8 + 1, int(line.size()) - sent);
        sio->chunks << Chunk{1 + extra, line.mid(sent, length)};
        spare -= extra;
        sent += length;
    }
    const TransactionResult result = master.Transact(request);
    Check(result.outcome == Outcome::Ok && result.answer == answer && result.attempts == 1);
    // Dropped whole, or cut where a shorter frame happens to check in it.
    QByteArray dropped;
    for (const QByteArray &piece : result.dropped) dropped += piece;
    Check(dropped == another);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) return 0;
    const QByteArray request =
        MakeFrame(QString::fromLatin1(kRequests[data[0] % std::size(kRequests)]));
    const int retries = data[1] & 3;
    const bool withCrc = data[1] & 4;
    if (data[1] & 16) {
        CheckWellFormed(request, data[1] & 32, data, size, 2);
        return 0;
    }
    FakeClock clock;
    auto *sio = new ChunkSio(clock);
    const std::unique_ptr<cComm> port = OpenPort(sio, clock);
    sio->goesAtEnd = data[1] & 8;
    for (size_t i = 2; i + 2 <= size;) {
        const int delay = data[i];
        const size_t length = qMin(size_t(data[i + 1]), size - i - 2);
        QByteArray bytes(reinterpret_cast<const char *>(data + i + 2), int(length));
        if (withCrc && bytes.size() >= 3) bytes = WithCRC(bytes.left(bytes.size() - 2));
        sio->chunks << Chunk{delay, bytes};
        i += 2 + length;
    }

    MasterLine master(*port);
    master.SetRetries(retries);
    const TransactionResult result = master.Transact(request);

    // Never waits beyond its time-outs (a retry is the very same request, which waits for no
    // late answer), drops a bounded amount, and what it calls an answer is one.
    const int timeout = master.TimeoutMs(request);
    Check(result.attempts >= 1 && result.attempts <= retries + 1);
    Check(clock.now <= quint32((retries + 1) * timeout));
    qint64 dropped = 0;
    for (const QByteArray &piece : result.dropped) dropped += piece.size();
    Check(dropped <= MaxAnswerBytes);
    const quint8 station = quint8(request.at(0));
    const QByteArray &answer = result.answer;
    switch (result.outcome) {
        case Outcome::Ok:
            Check(answer.size() == ExpectedAnswerBytes(request));
            Check(CheckCRC(answer, int(answer.size())));
            Check(station == 0 || quint8(answer.at(0)) == station);
            Check(answer.at(1) == request.at(1));
            Check(JudgeFrame(request, answer) == FrameFit::Answer);
            break;
        case Outcome::Exception:
            Check(answer.size() == 5 && quint8(answer.at(1)) == (quint8(request.at(1)) | 0x80));
            Check(result.exceptionCode == quint8(answer.at(2)));
            break;
        case Outcome::WrongStation:
            Check(station != 0 && quint8(answer.at(0)) != station);
            break;
        default:
            break;
    }
    return 0;
}
