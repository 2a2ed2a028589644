#pragma once
// One module of a batch: the single module on the line gets a profile and the batch's next
// address.
// - Every module answers station 0, so it is first asked there and heard out
//   (MasterLine::SetHearStationZero): nothing is written unless exactly one module answered, nor
//   to a module at an address the batch already gave.
// - Each setting is written at the module's own address and read back before the next; then the
//   address, read back at the new one.
// - Of the profile's rate, stop bits and parity, those the line holds already are left out; one
//   that changes the line goes last, its echo its only check, as the module is on another line
//   once it has answered. The batch itself stays on the line, where the next module waits.

#include <QByteArray>
#include <QList>
#include <optional>

#include "device/profile.h"
#include "master/transaction.h"

enum class BatchVerdict {
    Running,
    Passed,
    NoModule,    // nothing answered station 0
    NotAlone,    // a second answer, or a damaged one: several modules, or none told apart
    Configured,  // the module answers at an address the batch gave: it is one done already
    Failed,      // a request failed: failure says how
    Mismatch,    // a setting reads back as another value than written
};

class ModuleBatch
{
public:
    // address is written after profile's settings but before its line setting that line does
    // not hold (at most one: LineChanges); given holds the addresses the batch gave already.
    ModuleBatch(const QList<Assignment> &profile, int address, const QList<int> &given,
                const LineSettings &line);

    // The next request, to be sent with station 0 heard out; empty once the verdict is in.
    QByteArray Next() const;
    // The result of the request Next gave.
    void Take(const TransactionResult &result);

    BatchVerdict Verdict() const { return verdict_; }
    int Address() const { return address_; }
    std::optional<quint16> Id() const { return id_; }
    std::optional<int> FoundAt() const { return foundAt_; }  // the module's own address
    // The setting the verdict came at (Failed, Mismatch), its value, and what it read back.
    const Assignment *FailedAt() const;
    quint16 ReadBack() const { return readBack_; }
    const TransactionResult &Failure() const { return failure_; }
    // Written and read back so far.
    const QList<Assignment> &Done() const { return done_; }

private:
    enum class Step { Id, OwnAddress, Write, ReadBack };

    void Fail(BatchVerdict verdict, const TransactionResult &result);

    QList<Assignment> todo_;  // the address last
    int address_;
    QList<int> given_;
    BatchVerdict verdict_ = BatchVerdict::Running;
    Step step_ = Step::Id;
    int at_ = 0;  // todo_'s setting under way
    std::optional<quint16> id_;
    std::optional<int> foundAt_;
    int station_ = 0;  // where the module answers now
    quint16 readBack_ = 0;
    TransactionResult failure_;
    QList<Assignment> done_;
};
