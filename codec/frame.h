#pragma once
// Frames of the module's serial protocol: hex text of requests and log lines, the CRC-16 that
// ends every frame, and the framing of a request text.

#include <QByteArray>
#include <QString>

// Bytes of a hex text such as "01 03 00 28 00 01". Outer blanks are trimmed, pieces are split at
// every Delimiter and hold one or two hex digits of either case. Text that is empty or holds a
// piece that is empty, longer than two digits or not hex is invalid: the result is then empty.
QByteArray GetByteArrForHexString(const QString &inHexString, const QString &Delimiter = " ");

// Two upper-case hex digits per byte, one blank between bytes.
QString GetHEXString(const QByteArray &bData);

// CRC-16/MODBUS over the first Nums bytes of Data (fewer if Data is shorter):
// width 16, polynomial 0x8005 reflected (0xA001), initial value 0xFFFF, no final XOR.
void GetCRC(const QByteArray &Data, int Nums, quint8 &crcL, quint8 &crcH);

// True when the last two of the first Nums bytes of Data are the CRC (low byte first) of the
// bytes before them. Fewer than 3 bytes, or Nums beyond Data, is never a valid frame.
bool CheckCRC(const QByteArray &Data, int Nums);

// The bytes followed by their CRC (low byte first): a frame built as bytes.
QByteArray WithCRC(QByteArray bytes);

// The bytes of a request text followed by their CRC; empty when the text is invalid.
QByteArray MakeFrame(const QString &text);
