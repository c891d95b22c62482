// The next step the song database runs fails with an engine error, as a disk or network failure
// would; the steps after it run normally. The seam is emptied again when the object goes.
#pragma once

#include "dblib/DaoStep.h"
#include "platform/dao/DaoException.h"

namespace qh::dblib::testing {

class NextDaoStepFails {
 public:
  static constexpr long kCode = 3043;
  static constexpr const char* kReason = "Disk or network error.";

  NextDaoStepFails() {
    SetDaoStepFault([this] {
      if (taken_) return;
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
  bool taken_ = false;
};

}  // namespace qh::dblib::testing
