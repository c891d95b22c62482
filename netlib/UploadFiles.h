// How an upload's body reaches the upload folder: the one place that says which names an upload may
// take, how the merge pairs them, what an upload's working file beside its target is called, and what
// is left of uploads that a program ended in the middle of.
//
// The upload folder holds song pairs: a song document "<stem>.xml" and its song file "<stem>.mp3". The
// merge takes a document once its song file is there, so an upload may take only a name of such a
// pair (IsUploadName); anything else would lie in the folder for ever, unmerged.
//
// A body is written to "<target>.upload-<thread>" and renamed to its target once it is complete, so a
// reader of the folder (the upload merge) takes a file with such a companion for one still arriving.
#pragma once

#include <string>

#include "platform/core/CString.h"

namespace netlib {

inline constexpr const char* kUploadWorkSuffix = ".upload-";
// The folder of the upload folder where the merge keeps the uploads it could not read.
inline constexpr const char* kFailedUploadsFolder = "Failed";
inline constexpr const char* kSongDocumentExtension = ".xml";
inline constexpr const char* kSongFileExtension = ".mp3";

// Why the merge would not take `name`, in words for the sender and the log; empty for a name it takes:
// "<stem>.xml" or "<stem>.mp3" (any case), the stem neither empty nor begun with a dot (a hidden file),
// no separator or control byte in it, not a working file's name, and short enough that its working
// file's name fits the host's limit of a file name.
CString UploadNameRefusal(const CString& name);
bool IsUploadName(const CString& name);
// The name an upload of `url` takes: the URL's last segment ("/" or "\" ends a segment), its
// percent-escapes decoded. False for a bad escape and for a name IsUploadName refuses; `refusal` (when
// given) then says which rule refused it.
bool UploadNameOf(const CString& url, CString& name, CString* refusal = nullptr);
// The path an upload of `url` is written to: its name (UploadNameOf) under `folder`. False, with
// ERROR_INVALID_NAME, for a name the merge would not take or one that could leave the folder or name a
// device (qh::JoinUnderFolder); `refusal` (when given) then says which.
bool UploadTargetPath(const CString& folder, const CString& url, CString& path, CString* refusal = nullptr);
// The song file that pairs with the song document `documentPath`; empty for a path that is no document.
CString SongFileOfDocument(const CString& documentPath);
// True when `name` (a file name or a path) is an upload's working file.
bool IsUploadWorkFile(const CString& name);
// An upload of the song file `songFilePath` that was not stored leaves its song document alone in the
// folder, half a pair the merge would never take. Deletes that document when no song file lies beside
// it; the document's path when one went, else empty.
CString RemoveDocumentLeftAlone(const CString& songFilePath);
// Deletes the working files in `folder` that no upload is writing any more. Only for a folder no
// connection writes to, i.e. before the server that fills it starts. Returns how many went.
int RemoveAbandonedUploads(const CString& folder);

}  // namespace netlib
