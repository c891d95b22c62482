// The next step the song database runs fails with an engine error, as a disk or network failure
// would (or the step after `stepsFirst` steps that run normally: a sweep fails each step of a piece of
// work in turn); the steps after it run normally. The seam is emptied again when the object goes.
#pragma once

#include "dblib/DaoStep.h"
#include "platform/dao/DaoException.h"

namespace qh::dblib::testing {

class NextDaoStepFails {
 public:
  static constexpr long kCode = 3043;
  static constexpr const char* kReason = "Disk or network error.";

  explicit NextDaoStepFails(int stepsFirst = 0) : stepsFirst_(stepsFirst) {
    SetDaoStepFault([this] {
      if (taken_) return;
      if (stepsFirst_ > 0) {
        --stepsFirst_;
        return;
      }
      taken_ = true;
      ThrowDaoError(kCode, kReason, "DAO.Database");
    });
  }
  ~NextDaoStepFails() { SetDaoStepFault(nullptr); }
  NextDaoStepFails(const NextDaoStepFails&) = delete;
  NextDaoStepFails& operator=(const NextDaoStepFails&) = delete;
  // Whether a step has met the fault.
  bool Taken() const { return taken_; }

 private:
  int stepsFirst_;
  bool taken_ = false;
};

}  // namespace qh::dblib::testing
