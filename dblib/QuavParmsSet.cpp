/*
 * Binds the two text columns of the QuavParms name/value table to a DAO recordset and reads single
 * parameters through it. ReadParameterText filters on the quoted name and opens a forward-only
 * snapshot. It copies the value of the first matching row only, and closes the set on the normal
 * path and on the exception path before rethrowing. The number and version-row readers build on
 * it, and both treat a missing row as 0 or false.
 */
#include "dblib/QuavParmsSet.h"

#include <cstdlib>

#include "dblib/TextUtil.h"
#include "platform/core/CrtNumbers.h"

CQuavParmsSet::CQuavParmsSet(CDaoDatabase* database) : CDaoRecordset(database) {
  m_nFields = 2;
  m_nDefaultType = dbOpenDynaset;
}

CString CQuavParmsSet::GetDefaultDBName() { return "C:\\Quaverhouse\\Quaverhouse.qhd"; }

CString CQuavParmsSet::GetDefaultSQL() { return "QuavParms"; }

void CQuavParmsSet::DoFieldExchange(CDaoFieldExchange* pFX) {
  pFX->SetFieldType(CDaoFieldExchange::outputColumn);
  DFX_Text(pFX, "[ParmName]", m_ParmName, AFX_DAO_TEXT_DEFAULT_SIZE, AFX_DAO_ENABLE_FIELD_CACHE);
  DFX_Text(pFX, "[ParmValue]", m_ParmValue, AFX_DAO_TEXT_DEFAULT_SIZE, AFX_DAO_ENABLE_FIELD_CACHE);
}

bool ReadParameterText(CDaoDatabase* database, const CString& parameterName, CString* value) {
  CQuavParmsSet parms(database);
  parms.m_strFilter = "ParmName = '" + SqlQuoteText(parameterName) + "'";
  bool found = false;
  try {
    parms.Open(dbOpenSnapshot, nullptr, dbForwardOnly);
    found = !parms.IsEOF();
    if (found) *value = parms.m_ParmValue;
  } catch (...) {
    if (parms.IsOpen()) parms.Close();
    throw;
  }
  parms.Close();
  return found;
}

double ReadParameterNumber(CDaoDatabase* database, const CString& parameterName) {
  CString text;
  return ReadParameterText(database, parameterName, &text) ? qh_atof(text) : 0.0;
}

bool HasVersionRow(CDaoDatabase* database) {
  CString text;
  return ReadParameterText(database, "DatabaseVersion", &text) && !text.IsEmpty();
}
