#include "master/outcometext.h"

#include <QCoreApplication>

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
            return QCoreApplication::translate("OutcomeText", "异常应答 %1")
                .arg(failure.exceptionCode, 2, 16, QLatin1Char('0'));
        case Outcome::PortLost:
            return QCoreApplication::translate("OutcomeText", "发送失败");
        case Outcome::SecondAnswer:
            return QCoreApplication::translate("OutcomeText", "多个模块应答");
        default:
            return QCoreApplication::translate("OutcomeText", "应答错误");
    }
}
