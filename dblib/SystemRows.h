// The rows of a song database that the system makes itself and no user ever writes: the parameter rows
// (the library's version) and the stored queries. A library that lost them cannot be opened (no version
// row) or finds and plays nothing (no queries), though every song is still there. The check reports
// them missing; the repair makes them again from the schema, for the version the layout of the
// library's Songs table shows.
#pragma once

#include <vector>

#include "platform/core/CString.h"

class CDaoDatabase;

struct SystemRowsState {
  // The version the Songs table's layout shows: "04.00" (this schema), "02.70" (a library the converter
  // upgrades), or empty when the layout is neither (the version row cannot be made again then).
  CString layoutVersion;
  // One line per system row missing or damaged, in words; empty when all are there.
  std::vector<CString> missing;
  bool versionRowMissing = false;
};

// Which of its system rows the library lacks or holds damaged (a stored query whose text is not the
// schema's, blanks and letter case aside). Throws the engine's CDaoException* only when the database
// cannot be read at all.
SystemRowsState InspectSystemRows(CDaoDatabase* database);

// Makes the rows `state` found missing again in one transaction; one line per row made, in words.
// Throws the engine's CDaoException* when a row cannot be written (nothing is written then).
std::vector<CString> RemakeSystemRows(CDaoDatabase* database, const SystemRowsState& state);
