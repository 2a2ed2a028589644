/*
 * Takes one module through a batch as a state machine: Next gives the request of the current step,
 * and Take moves on by its result. The two must alternate, because Take reads the result by step_
 * and at_, which Next leaves unchanged. Once the verdict is no longer Running, Next gives nothing
 * and Take ignores what it gets.
 */
#include "master/batch.h"

#include "device/registermap.h"
#include "device/requests.h"
#include "device/responses.h"

namespace {

// A rate, stop bits or parity: after its answer the module is on another line. The address keeps
// the line.
bool ChangesLine(const Assignment &a)
{
    return a.reg->lineSetting && a.reg->reg != Reg::StationAddress;
}

}  // namespace

ModuleBatch::ModuleBatch(const QList<Assignment> &profile, int address, const QList<int> &given,
                         const LineSettings &line)
    : address_(address), given_(given)
{
    for (const Assignment &a : profile) {
        if (!a.reg->lineSetting) todo_ << a;  // the address is the batch's own
    }
    todo_ << Assignment{&RegisterAt(Reg::StationAddress), quint16(address)};
    todo_ << LineChanges(line, profile);
}

QByteArray ModuleBatch::Next() const
{
    if (verdict_ != BatchVerdict::Running) return {};
    switch (step_) {
        case Step::Id:
            return RegisterRequest(0, Fn::ReadRegisters, Reg::RandomId, 1);
        case Step::OwnAddress:
            return RegisterRequest(0, Fn::ReadRegisters, Reg::StationAddress, 1);
        case Step::Write:
            return RegisterRequest(station_, Fn::WriteRegister, todo_.at(at_).reg->reg,
                                   todo_.at(at_).raw);
        case Step::ReadBack:
            break;
    }
    return RegisterRequest(station_, Fn::ReadRegisters, todo_.at(at_).reg->reg, 1);
}

// Leaves step_ and at_ as they are, since FailedAt finds the setting by them.
void ModuleBatch::Fail(BatchVerdict verdict, const TransactionResult &result)
{
    verdict_ = verdict;
    failure_ = result;
}

void ModuleBatch::Take(const TransactionResult &result)
{
    if (verdict_ != BatchVerdict::Running) return;
    if (result.outcome != Outcome::Ok) {
        // Silence, a second answer or a damaged one tells how many modules there are only while
        // station 0 is asked. During a write or read-back the same outcomes are a plain Failed.
        const bool asked = step_ == Step::Id || step_ == Step::OwnAddress;
        if (asked && result.outcome == Outcome::NoAnswer) Fail(BatchVerdict::NoModule, result);
        else if (asked &&
                 (result.outcome == Outcome::SecondAnswer || result.outcome == Outcome::Damaged))
            Fail(BatchVerdict::NotAlone, result);
        else Fail(BatchVerdict::Failed, result);
        return;
    }
    switch (step_) {
        case Step::Id:
            id_ = ReadAnswerRegister(result.answer, 0);
            step_ = Step::OwnAddress;
            return;
        case Step::OwnAddress:
            foundAt_ = ReadAnswerRegister(result.answer, 0);
            station_ = *foundAt_;
            if (given_.contains(station_)) {
                Fail(BatchVerdict::Configured, result);
                return;
            }
            step_ = Step::Write;
            return;
        case Step::Write:
            // The module answers at its new address once it has answered the write.
            if (todo_.at(at_).reg->reg == Reg::StationAddress) station_ = todo_.at(at_).raw;
            // False for the address too, which is therefore read back at the station just set.
            if (!ChangesLine(todo_.at(at_))) {
                step_ = Step::ReadBack;
                return;
            }
            // On another line now: the echo was the check.
            done_ << todo_.at(at_);
            if (++at_ == todo_.size()) verdict_ = BatchVerdict::Passed;
            return;
        case Step::ReadBack: {
            const Assignment &a = todo_.at(at_);
            readBack_ = ReadAnswerRegister(result.answer, 0);
            if (readBack_ != a.raw) {
                Fail(BatchVerdict::Mismatch, result);
                return;
            }
            done_ << a;
            step_ = Step::Write;
            if (++at_ == todo_.size()) verdict_ = BatchVerdict::Passed;
            return;
        }
    }
}

const Assignment *ModuleBatch::FailedAt() const
{
    const bool atSetting = verdict_ == BatchVerdict::Failed || verdict_ == BatchVerdict::Mismatch;
    return atSetting && step_ >= Step::Write ? &todo_.at(at_) : nullptr;
}
