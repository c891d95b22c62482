// How an upload's body reaches the upload folder: the one place that says which names an upload may
// take, what its working file beside the target is called, and what is left of uploads that a program
// ended in the middle of.
//
// A body is written to "<target>.upload-<thread>" and renamed to its target once it is complete, so a
// reader of the folder (the upload merge) takes a file with such a companion for one still arriving.
// A name that itself ends like a working file would be taken for one for ever, and a name the merge
// uses itself would take its place: both are refused.
#pragma once

#include <string>

#include "platform/core/CString.h"

namespace netlib {

inline constexpr const char* kUploadWorkSuffix = ".upload-";
// The folder of the upload folder where the merge keeps the uploads it could not read. An upload of
// that name would take the folder's place, so it is refused.
inline constexpr const char* kFailedUploadsFolder = "Failed";

// The path an upload of `url` is written to: the URL's last segment under `folder`. False for a name
// that could leave the folder or name a device (qh::JoinUnderFolder) and for one that ends like a
// working file, or for a name the merge uses itself (kFailedUploadsFolder, in any case).
bool UploadTargetPath(const CString& folder, const CString& url, CString& path);
// True when `name` (a file name or a path) is an upload's working file.
bool IsUploadWorkFile(const CString& name);
// Deletes the working files in `folder` that no upload is writing any more. Only for a folder no
// connection writes to, i.e. before the server that fills it starts. Returns how many went.
int RemoveAbandonedUploads(const CString& folder);

}  // namespace netlib
