// The main dialog's Rip button: a storage volume with room for a whole disc, the rip dialog, then one
// song per whole ripped track (also when the rip ended on a failure; after a cancel the user is asked),
// each completed by the user in the song information dialog. The storing rules are StoreRippedSongs'.
#pragma once

#include "platform/core/WinTypes.h"

class CRecorderDlg;
class CRipCDDlg;
class tQHDb;
class tStorage;

void RunRipFromCd(CRecorderDlg& main);

// Stores the whole tracks of a rip dialog's run as songs on the volume; the number of songs stored.
int StoreRippedTracks(CRecorderDlg& main, const CRipCDDlg& rip, DWORD volumeSerial);
