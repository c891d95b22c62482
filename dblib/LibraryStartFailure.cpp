/*
 * Builds the texts a program gives when it cannot start on its library, each naming the file or
 * setting at fault and what to do. FileNamed adds where the host keeps a file, and AdviceFor
 * chooses the closing advice by the fault class LibraryFileFaultOf gives for an error code.
 * LibraryNotOpenedText chooses its wording first by that fault class, then by the library's own
 * texts reported with code 0. LibraryNotOpenedBoxText reuses that text only for the two fault
 * classes whose library is whole.
 */
#include "dblib/LibraryStartFailure.h"

#include "dblib/DaoErrorReport.h"
#include "dblib/QHDb.h"
#include "platform/core/Cp1252.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"

namespace {

// "D:\Quaverhouse\Quaverhouse.qhd (/srv/music/Quaverhouse/Quaverhouse.qhd)": the name the settings
// give and where the host has it, or why the host has no place for it.
CString FileNamed(const CString& file) {
  // An empty host path means the drive letter has no entry in the drive table, and the text says
  // so instead of showing a host path.
  const std::string host = qh::HostPathOf(file.GetString());
  if (host.empty()) return file + " (its drive is not in the drive table)";
  // The host path comes as UTF-8 and is converted to code page 1252 to sit in the text.
  return file + " (" + CString(Utf8ToCp1252(host)) + ")";
}

// What to do about a database error that stopped a start: a library that cannot be written and one the
// open-file limit keeps closed are whole, so only an error of another kind is Ledgerkeep's to look at.
CString AdviceFor(LONG code) {
  // Only the unwritable and open-file-limit classes get advice of their own; every other code
  // falls to the default.
  switch (LibraryFileFaultOf(code)) {
    case LibraryFileFault::kUnwritable:
      return "Nothing in the library is damaged: make the file, its journal and its folder writable again (chattr -i "
             "where one was made unchangeable; a disk that went read-only mounted writable again), then start this "
             "program, or its step, again.";
    case LibraryFileFault::kOpenFileLimit:
      return "Nothing in the library is damaged: raise that limit, then start this program again.";
    default: return "Ledgerkeep's Check Database says more of it.";
  }
}

}  // namespace

CString NoLibraryFolderText() {
  CString text;
  // The store's path is converted from UTF-8 like the host paths.
  text.Format("the setting SongDbPath (the library's folder) is not in the settings store %s. Make a library "
              "with Ledgerkeep's Erase Database, or name the folder of one with its Change PRIMARY location.",
              Utf8ToCp1252(qh::RegistryStorePath()).c_str());
  return text;
}

CString LibraryNotOpenedText(const CString& file, LONG code, const CString& text) {
  const CString named = FileNamed(file);
  CString why;
  // Missing, in-use and damaged libraries each get a full text of their own; the unwritable and
  // limit classes add AdviceFor's text; kOther leaves the switch.
  switch (LibraryFileFaultOf(code)) {
    case LibraryFileFault::kMissing:
      why.Format("the library %s, in the folder the setting SongDbPath names, is not there. Name the library's "
                 "folder with Ledgerkeep's Change PRIMARY location, or make a library there with its Erase Database.",
                 named.GetString());
      return why;
    case LibraryFileFault::kInUse:
      why.Format("the library %s is in use by another program. End that program, then start this one again.",
                 named.GetString());
      return why;
    case LibraryFileFault::kDamaged:
      why.Format("the library %s is damaged. Run Repair Database in Ledgerkeep; if that fails, put the library's "
                 "folder back from a backup.",
                 named.GetString());
      return why;
    case LibraryFileFault::kUnwritable:
    case LibraryFileFault::kOpenFileLimit:
      // The trailing blank separates the description from the advice appended after it.
      why.Format("the library %s cannot be opened: %s ", named.GetString(), text.GetString());
      return why + AdviceFor(code);
    case LibraryFileFault::kOther: break;
  }
  // Code 0 with one of the library's fixed error texts says the file opened as a database but its
  // version row failed the check.
  if (code == 0 && text == kQHDbErrorTexts[QHDB_ERR_VERSION]) {
    why.Format("the library %s is of another version than this system's 04.00. Run Shiftover to upgrade it.",
               named.GetString());
  } else if (code == 0 && text == kQHDbErrorTexts[QHDB_ERR_NO_VERSION_ROW]) {
    why.Format("the library %s has lost its system rows (no DatabaseVersion row in QuavParms). Run Repair "
               "Database in Ledgerkeep to make them again.",
               named.GetString());
  } else {
    // Any other error shows its description and number before the advice.
    why.Format("the library %s cannot be opened: %s (code %ld). ", named.GetString(), text.GetString(),
               static_cast<long>(code));
    why += AdviceFor(code);
  }
  return why;
}

CString LibraryNotOpenedBoxText(const CString& file, LONG code, const CString& text) {
  const LibraryFileFault fault = LibraryFileFaultOf(code);
  // Every other fault gives an empty text, so the box keeps its own words.
  if (fault != LibraryFileFault::kUnwritable && fault != LibraryFileFault::kOpenFileLimit) return CString();
  // "the library ..." begins the failed-start text; a box begins a sentence.
  return "The" + LibraryNotOpenedText(file, code, text).Mid(3);
}

// Used after the library opened, so it names the SongDbPath folder rather than the library file.
CString LibraryErrorAtStartText(const CString& folder, LONG code, const CString& description) {
  CString text;
  text.Format("a database error stopped it: %s (code %ld), in the library of the setting SongDbPath (%s). ",
              description.GetString(), static_cast<long>(code), folder.GetString());
  return text + AdviceFor(code);
}

// Two decimals are shown, so an engine of 3 reads "3.00".
CString OldEngineText(double engineVersion) {
  CString text;
  text.Format("the database engine is version %.2f; the library needs 3.5 or later. Build the programs again "
              "from one tree.",
              engineVersion);
  return text;
}

CString StorageNotSetUpText(const CString& folder, int code) {
  CString text;
  text.Format("the storage volumes of the library in %s (the setting SongDbPath) could not be set up (code %d). "
              "Ledgerkeep's Check Database and Update storage location look at the library's volumes.",
              FileNamed(folder).GetString(), code);
  return text;
}

// The reason ends the first sentence, and AdviceFor's text follows after the blank.
CString StorageVolumesUnreadText(const CString& folder, const CString& reason, LONG code) {
  CString text;
  text.Format("the storage volumes of the library in %s (the setting SongDbPath) could not be read: %s ",
              FileNamed(folder).GetString(), reason.GetString());
  return text + AdviceFor(code);
}
