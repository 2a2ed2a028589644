/*
 * Turns request text into byte frames and computes and checks the checksum that closes them.
 * MakeFrame parses the text and hands the bytes to WithCRC, which takes the sum from GetCRC.
 * CheckCRC recomputes it with the same loop, so building and checking agree on the byte order. No
 * state is kept between calls, and invalid text shows only as an empty result.
 */
#include "codec/frame.h"

#include <QStringList>

namespace {

// The value of one hex digit, or -1.
int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

}  // namespace

QByteArray GetByteArrForHexString(const QString &inHexString, const QString &Delimiter)
{
    int first = 0;
    int last = int(inHexString.size()) - 1;
    while (first <= last && inHexString.at(first) == u' ') ++first;
    while (last >= first && inHexString.at(last) == u' ') --last;
    // For empty or all-blank text last ends at first - 1, so the length is 0 and the result empty.
    const QString trimmed = inHexString.mid(first, last - first + 1);
    if (trimmed.isEmpty() || Delimiter.isEmpty()) return {};

    QByteArray bytes;
    // Two blanks in a row yield an empty piece, which rejects the whole text.
    for (const QString &piece : trimmed.split(Delimiter)) {
        if (piece.isEmpty() || piece.size() > 2) return {};
        int value = 0;
        for (const QChar c : piece) {
            const int digit = HexDigit(c);
            if (digit < 0) return {};
            value = value * 16 + digit;
        }
        bytes.append(static_cast<char>(value));
    }
    return bytes;
}

QString GetHEXString(const QByteArray &bData)
{
    return QString::fromLatin1(bData.toHex(' ').toUpper());
}

void GetCRC(const QByteArray &Data, int Nums, quint8 &crcL, quint8 &crcH)
{
    // A negative Nums counts as 0, which leaves the start value: both CRC bytes are FF.
    const int count = qBound(0, Nums, int(Data.size()));
    quint16 reg = 0xFFFF;
    for (int i = 0; i < count; ++i) {
        reg ^= static_cast<quint8>(Data.at(i));
        for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) ? (reg >> 1) ^ 0xA001 : reg >> 1;
    }
    crcL = static_cast<quint8>(reg & 0xFF);
    crcH = static_cast<quint8>(reg >> 8);
}

bool CheckCRC(const QByteArray &Data, int Nums)
{
    if (Nums < 3 || Nums > Data.size()) return false;
    quint8 crcL = 0;
    quint8 crcH = 0;
    // Nums is at least 3 here, so the sum covers at least one byte.
    GetCRC(Data, Nums - 2, crcL, crcH);
    return static_cast<quint8>(Data.at(Nums - 2)) == crcL &&
           static_cast<quint8>(Data.at(Nums - 1)) == crcH;
}

QByteArray WithCRC(QByteArray bytes)
{
    quint8 crcL = 0;
    quint8 crcH = 0;
    GetCRC(bytes, int(bytes.size()), crcL, crcH);
    bytes.append(static_cast<char>(crcL));
    bytes.append(static_cast<char>(crcH));
    return bytes;
}

QByteArray MakeFrame(const QString &text)
{
    const QByteArray bytes = GetByteArrForHexString(text, " ");
    return bytes.isEmpty() ? QByteArray() : WithCRC(bytes);
}
