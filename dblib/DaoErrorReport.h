// The message for database-engine errors that the programs give their user.
#pragma once

#include "platform/core/CString.h"

class CDaoException;

// The faults of a library file that the programs name to their user apart from other engine errors.
// A library that cannot be written (kUnwritable: an unfinished change its journal holds cannot be rolled
// back) and one the open-file limit keeps closed are whole: no text may call them damaged.
enum class LibraryFileFault { kOther, kMissing, kInUse, kDamaged, kUnwritable, kOpenFileLimit };

// The fault an engine error code stands for: 3024 missing, 3045 in use, 3049, 3197 and 3343 damaged,
// 3027 cannot be written, 3048 the open-file limit.
LibraryFileFault LibraryFileFaultOf(long code);

// The text reported for an exception: the heading and one line block per error, or the
// whole text of the first error that has a text of its own (file missing, in use, damaged).
CString ComposeDaoExceptionMessage(CDaoException* e);

// Hands the composed text to the program's error reporter as a stop (a window program shows it in a
// box with the stop sign) and deletes the exception; nothing for no exception.
void ReportDaoException(CDaoException* e);
