// TVelDataSet's provider interface, but for PSExecuteStatement, which runs its statement
// through a query component and lives with it (engine/components/query/query_provider.cpp).
#include "engine/components/database.h"
#include "engine/components/dataset.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"

namespace vel {

using namespace platform::dataset;

bool TVelDataSet::HoldsFlag(int32_t flag) const { return (db_flags_ & (1u << flag)) != 0; }

void TVelDataSet::PSStartTransaction() {
  // A second start must not let go of the attachment the first one holds: its transaction
  // would lose the database it runs in.
  const bool held = HoldsFlag(kProviderTransactionFlag);
  SetDBFlag(kProviderTransactionFlag, true);
  CleanupOnFailure release([&] {
    if (!held) SetDBFlag(kProviderTransactionFlag, false);
  });
  database_->StartTransaction();
}

void TVelDataSet::PSEndTransaction(bool commit) {
  {
    CleanupOnFailure release([&] { SetDBFlag(kProviderTransactionFlag, false); });
    if (database_ == nullptr) Raise(kErrDatabaseIsNotIn);
    if (commit) {
      // A commit that failed leaves the transaction open with its locks held and its changes
      // pending; nobody would end it, so it is rolled back here and the commit's error goes
      // on to the caller.
      CleanupOnFailure roll_back([&] {
        if (database_ != nullptr && database_->InTransaction()) database_->Rollback();
      });
      database_->Commit(true);
    } else {
      database_->Rollback();
    }
  }
  SetDBFlag(kProviderTransactionFlag, false);
}

bool TVelDataSet::PSInTransaction() const {
  // The database's own answer, open or closed: a query's cursor reads a result table of
  // "TEMP", whose session is never in the database's transaction, and a closed dataset
  // that began one still has it.
  return database_ != nullptr && database_->InTransaction();
}

bool TVelDataSet::PSUpdateRecord(TUpdateKind kind, TDataSet& delta) {
  if (!OnUpdateRecord) return false;
  TUpdateAction action = uaFail;
  OnUpdateRecord(delta, kind, action);
  return action == uaApplied;
}

void TVelDataSet::PSReset() {
  // The contract has nothing to reset of its own; the rows are read again by opening anew.
  if (!Active()) return;
  Close();
  Open();
}

void TVelDataSet::PSGetAttributes(std::vector<std::pair<std::string, Value>>&) const {}

std::exception_ptr TVelDataSet::PSGetUpdateException(std::exception_ptr error, std::exception_ptr) {
  return error;
}

std::string TVelDataSet::PSGetTableName() { return std::string(); }

std::string TVelDataSet::PSGetKeyFields() { return std::string(); }

std::unique_ptr<TIndexDef> TVelDataSet::PSGetDefaultOrder() { return nullptr; }

std::unique_ptr<TIndexDefs> TVelDataSet::PSGetIndexDefs(uint8_t) {
  return std::make_unique<TIndexDefs>();
}

void TVelDataSet::PSSetParams(const TParams& params) {
  if (params.Count() > 0) throw EDatabaseError("Dataset takes no parameters");
}

void TVelDataSet::PSSetCommandText(const std::string& text) {
  if (!text.empty()) throw EDatabaseError("Dataset takes no command text");
}

}  // namespace vel
