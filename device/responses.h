#pragma once
// Turns an answer into the field updates that the awaited request (PendingRequest) asks for.
// A read's fields are filled only from an answer that fits the read request: from the station
// asked (any station when it went to address 0), function 03, a byte count of two per register
// asked and exactly that length. Any other answer with a valid CRC is logged and fills nothing.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "device/fields.h"

struct FieldUpdate {
    Field field;
    QString text;              // the new text of a text box, or
    int index = -1;            // the new selection of a list (0 or more), or
    bool sensorFault = false;  // a temperature whose sensor is open or faulty
};

// What a whole frame whose CRC checks is to the request that went out (both whole frames, CRC
// included): its answer, the module's refusal of it, or a frame that answers something else.
enum class FrameFit {
    Answer,     // the read's registers, or the write's echo of its register and value
    Exception,  // its function with the exception flag, five bytes
    Misfit,     // another station (but for address 0, which any station answers), another
                // function, another length or byte count, an echo of another register or value
};
FrameFit JudgeFrame(const QByteArray &request, const QByteArray &frame);

struct DecodedResponse {
    bool valid = false;               // long enough and its CRC checks: the answer is logged
    FrameFit fit = FrameFit::Misfit;  // of a valid frame to the request
    QList<FieldUpdate> updates;
    bool exception = false;               // an exception answer updates no field
    std::optional<quint8> exceptionCode;  // when the answer holds one
};

// Answers of a fixed length: an exception (address, function with the exception flag, code,
// CRC) and the echo of a write (address, function, register, value or count, CRC), which has
// the shape of a read request and of a single write's request too.
constexpr int ExceptionAnswerBytes = 5;
constexpr int WriteEchoBytes = 8;
constexpr int ReadRequestBytes = WriteEchoBytes;
// A read answer's bytes besides its registers': address, function, byte count, CRC.
constexpr int ReadAnswerOverheadBytes = 5;

// The length of the answer to a read request (function 03, CRC included): 5 bytes and 2 per
// register asked for; 0 for any other frame.
int ReadAnswerBytes(const QByteArray &request);

// request: the whole frame that went out, CRC included (empty when none did).
DecodedResponse DecodeResponse(int pendingRequest, const QByteArray &request,
                               const QByteArray &frame);

// The register and the value that a request of function 06 writes.
struct RegisterWrite {
    quint16 reg = 0;
    quint16 value = 0;
};
std::optional<RegisterWrite> SingleRegisterWrite(const QByteArray &request);

// Register index (0 the first) of a read answer (function 03) that fits its request.
quint16 ReadAnswerRegister(const QByteArray &answer, int index);

// The signed value of two bytes, high first.
float byte_to_Integer(quint8 high, quint8 low);

// What an exception code means: as the window says it (ShownExceptionMeaning translates it) and
// as kt84v-ctl says it. Null for a code the module does not answer with.
struct ExceptionMeaningText {
    quint8 code;
    const char *shown;
    const char *english;
};
const ExceptionMeaningText *FindExceptionMeaning(quint8 code);
QString ShownExceptionMeaning(const ExceptionMeaningText &meaning);

// A temperature's degrees with one decimal, whatever the locale: "25.3", "25.0", "-0.5".
QString DegreesText(double degrees);

// A number with that many decimals, whatever the locale; one that rounds to zero is "0.00", never
// "-0.00".
QString FixedText(double value, int decimals);

enum class TenthsStyle {
    Locale,     // as TenthsText gives them
    OneDecimal  // as DegreesText gives them
};
// A temperature register's value as text: faultText when its sensor is open or faulty.
QString TemperatureText(qint16 tenths, TenthsStyle style, const QString &faultText);

// v / 10 in single precision, in general form with at most 7 significant digits and the
// user's decimal separator: 253 gives 25.3, 250 gives 25, -5 gives -0.5.
QString TenthsText(float v);
