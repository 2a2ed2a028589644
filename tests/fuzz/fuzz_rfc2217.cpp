// The RFC 2217 client's decoding over whatever a server may send: the first byte says where the
// rest is cut in two. Cut or whole, the same line bytes, replies and confirmed settings come
// out; never more line bytes than came in, nor an answer out of proportion to what was heard.

#include <cstdint>
#include <cstdlib>

#include "serial/rfc2217.h"

namespace {

struct Outcome {
    QByteArray data;
    QByteArray replies;
    Rfc2217Client::Answer comPort;
    std::optional<quint32> rate;
    std::optional<quint32> control;
};

Outcome Decoded(const QByteArray &first, const QByteArray &second)
{
    Rfc2217Client client;
    Outcome outcome;
    outcome.data = client.Decode(first);
    outcome.replies = client.TakeReplies();
    outcome.data += client.Decode(second);
    outcome.replies += client.TakeReplies();
    outcome.comPort = client.ComPort();
    outcome.rate = client.Confirmed(ComPortSetting::BaudRate);
    outcome.control = client.Confirmed(ComPortSetting::Control);
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size < 1) return 0;
    const QByteArray input(reinterpret_cast<const char *>(bytes + 1), int(size - 1));
    const int cut = bytes[0] % (input.size() + 1);
    const Outcome whole = Decoded(input, QByteArray());
    const Outcome cutInTwo = Decoded(input.left(cut), input.mid(cut));
    if (whole.data != cutInTwo.data || whole.replies != cutInTwo.replies ||
        whole.comPort != cutInTwo.comPort || whole.rate != cutInTwo.rate ||
        whole.control != cutInTwo.control)
        abort();
    // Each reply answers one three-byte command.
    if (whole.data.size() > input.size() || whole.replies.size() > input.size()) abort();
    return 0;
}
