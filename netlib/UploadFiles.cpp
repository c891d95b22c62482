#include "netlib/UploadFiles.h"

#include "platform/core/FileApi.h"
#include "platform/core/Paths.h"

namespace netlib {

bool IsUploadWorkFile(const CString& name) {
  const std::string base = qh::NameOf(name.str());
  const size_t at = base.rfind(kUploadWorkSuffix);
  if (at == std::string::npos || at == 0) return false;
  // The thread number may be anything a name can hold; any text after the suffix makes it one.
  return at + std::char_traits<char>::length(kUploadWorkSuffix) < base.size();
}

bool UploadTargetPath(const CString& folder, const CString& url, CString& path) {
  const CString name(qh::NameOf(url.str()));
  if (IsUploadWorkFile(name) || name.CompareNoCase(kFailedUploadsFolder) == 0) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  return qh::JoinUnderFolder(folder.GetString(), name.GetString(), path) != FALSE;
}

int RemoveAbandonedUploads(const CString& folder) {
  int removed = 0;
  WIN32_FIND_DATA data;
  HANDLE find = FindFirstFile((folder + "\\*" + kUploadWorkSuffix + "*").GetString(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsUploadWorkFile(data.cFileName)) continue;
    if (DeleteFile((folder + "\\" + data.cFileName).GetString())) ++removed;
  } while (FindNextFile(find, &data));
  FindClose(find);
  return removed;
}

}  // namespace netlib
