/*
 * Puts a transaction's result into words, with one switch over its outcome for the window and one
 * for English messages. FailureText gives a short translated phrase, while Failure adds details
 * the result carries, such as the station or the frame's bytes.
 */
#include "master/outcometext.h"

#include <QCoreApplication>

#include "codec/frame.h"
#include "device/responses.h"

QString FailureText(const TransactionResult &failure)
{
    switch (failure.outcome) {
        case Outcome::NoAnswer:
            return QCoreApplication::translate("OutcomeText", "无应答");
        case Outcome::Damaged:
            return QCoreApplication::translate("OutcomeText", "校验错误");
        case Outcome::WrongStation:
            return QCoreApplication::translate("OutcomeText", "站地址不符");
        case Outcome::Exception:
            // Two hex digits, padded with a zero: code 2 shows as 02 and code 11 as 0b.
            return QCoreApplication::translate("OutcomeText", "异常应答 %1")
                .arg(failure.exceptionCode, 2, 16, QLatin1Char('0'));
        case Outcome::PortLost:
            return QCoreApplication::translate("OutcomeText", "发送失败");
        case Outcome::SecondAnswer:
            return QCoreApplication::translate("OutcomeText", "多个模块应答");
        // Malformed and Stopped have no phrase of their own and end here.
        default:
            return QCoreApplication::translate("OutcomeText", "应答错误");
    }
}

namespace {

QString ExceptionMeaning(quint8 code)
{
    // Null for a code that is not in the table, hence the fallback text.
    const ExceptionMeaningText *meaning = FindExceptionMeaning(code);
    return QString::fromLatin1(meaning ? meaning->english : "unknown exception");
}

}  // namespace

QString Failure(const TransactionResult &result, int timeoutMs)
{
    switch (result.outcome) {
        case Outcome::Ok:
            return QStringLiteral("ok");
        case Outcome::NoAnswer:
            return QStringLiteral("no answer within %1 ms").arg(timeoutMs);
        case Outcome::Damaged:
            return QStringLiteral("a damaged answer (its CRC does not check)");
        case Outcome::WrongStation:
            // Needs an answer of at least one byte. The cast shows byte 0xF7 as station 247 rather
            // than -9 where char is signed.
            return QStringLiteral("an answer from station %1").arg(quint8(result.answer.at(0)));
        case Outcome::Exception:
            return QStringLiteral("exception %1 (%2)")
                .arg(result.exceptionCode, 2, 16, QLatin1Char('0'))
                .arg(ExceptionMeaning(result.exceptionCode));
        case Outcome::Malformed:
            return result.answer.isEmpty()
                       ? QStringLiteral("an answer cut short or garbled")
                       : QStringLiteral("an answer that does not fit the request: %1")
                             .arg(GetHEXString(result.answer));
        case Outcome::Stopped:
            // The difference matters for a write: once the request went out, the module may have
            // carried it out although no answer was heard.
            return result.attempts > 0 ? QStringLiteral(
                                             "interrupted while waiting for the answer "
                                             "(the request went out)")
                                       : QStringLiteral("interrupted before the request went out");
        case Outcome::SecondAnswer:
            return QStringLiteral("more than one module answered: %1 came after the answer")
                .arg(GetHEXString(result.answer));
        // Leaves the switch for the return below it. Without a default, a compiler that warns of
        // unhandled enum values points here when an Outcome is added.
        case Outcome::PortLost:
            break;
    }
    return QStringLiteral("the port went away");
}
