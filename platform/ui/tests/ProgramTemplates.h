// Every dialog template of every program (resources/<program>/dialogs), for the tests that check what
// each dialog of the system shows or answers to.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/Dialog.h"

namespace qh::ui::test {

struct ProgramTemplate {
  std::string program;  // the folder under resources/
  std::string file;     // the template file, a host path
  UINT id = 0;
  DialogTemplate dialog;
};

// Calls `each` with every template of every program, each program's templates loaded as it comes (two
// programs may use one id); false (with the problem in `error`) when a folder could not be read.
bool ForEachProgramTemplate(const std::function<void(const ProgramTemplate&)>& each, std::string* error);

}  // namespace qh::ui::test
