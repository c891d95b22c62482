// The message for database-engine errors that the programs give their user.
#pragma once

#include "platform/core/CString.h"

class CDaoException;

// The faults of a library file that the programs name to their user apart from other engine errors.
enum class LibraryFileFault { kOther, kMissing, kInUse, kDamaged };

// The fault an engine error code stands for: 3024 missing, 3045 in use, 3049, 3197 and 3343 damaged.
LibraryFileFault LibraryFileFaultOf(long code);

// The text reported for an exception: the heading and one line block per error, or the
// whole text of the first error that has a text of its own (file missing, in use, damaged).
CString ComposeDaoExceptionMessage(CDaoException* e);

// Hands the composed text to the program's error reporter as a stop (a window program shows it in a
// box with the stop sign) and deletes the exception; nothing for no exception.
void ReportDaoException(CDaoException* e);
