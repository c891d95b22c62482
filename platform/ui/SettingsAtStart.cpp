#include "platform/ui/SettingsAtStart.h"

#include "platform/core/Cp1252.h"
#include "platform/core/FailedStart.h"
#include "platform/core/Registry.h"
#include "platform/ui/MessageBox.h"

namespace qh::ui {

bool SettingsStoreReadableAtStart() {
  const CString problem = qh::SettingsStoreProblem();
  if (problem.IsEmpty()) return true;
  qh::ReportFailedStart(problem);
  // The line goes on after "cannot start: "; the box begins the sentence.
  CString box = problem;
  box.SetAt(0, static_cast<char>(Cp1252ToUpper(static_cast<unsigned char>(box[0]))));
  AfxMessageBox(box, MB_OK | MB_ICONSTOP);
  return false;
}

}  // namespace qh::ui
