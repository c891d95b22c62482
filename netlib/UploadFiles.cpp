#include "netlib/UploadFiles.h"

#include <climits>
#include <cstring>

#include "platform/core/Cp1252.h"
#include "platform/core/FileApi.h"
#include "platform/core/Paths.h"

namespace netlib {
namespace {

// The working file's name adds the suffix and a connection id of at most 20 digits.
constexpr size_t kWorkNameReserve = std::char_traits<char>::length(kUploadWorkSuffix) + 20;

bool EndsWithNoCase(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && Cp1252EqualNoCase(text.substr(text.size() - ending.size()), ending);
}

bool HasSeparatorOrControl(std::string_view name) {
  for (const unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return true;
  return false;
}

// "%2F" and the like decoded; false for a '%' without two hexadecimal digits after it. A '+' stays a
// '+': it is a space only in form fields, never in a path.
bool DecodeEscapes(std::string_view text, std::string& decoded) {
  decoded.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    if (i + 2 >= text.size() || HexDigitValue(text[i + 1]) < 0 || HexDigitValue(text[i + 2]) < 0)
      return false;
    decoded += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
    i += 2;
  }
  return true;
}

}  // namespace

bool IsUploadWorkFile(const CString& name) {
  const std::string base = qh::NameOf(name.str());
  const size_t at = base.rfind(kUploadWorkSuffix);
  if (at == std::string::npos || at == 0) return false;
  // The thread number may be anything a name can hold; any text after the suffix makes it one.
  return at + std::char_traits<char>::length(kUploadWorkSuffix) < base.size();
}

CString UploadNameRefusal(const CString& name) {
  const std::string_view text = name.view();
  if (text.empty()) return "it names no file";
  if (text.front() == '.') return "its name begins with a dot (a hidden file)";
  if (!EndsWithNoCase(text, kSongDocumentExtension) && !EndsWithNoCase(text, kSongFileExtension))
    return "its name ends neither in .xml (a song document) nor in .mp3 (its song file)";
  if (HasSeparatorOrControl(text)) return "its name holds a '/', a '\\' or a control byte";
  if (IsUploadWorkFile(name)) return "its name is that of an upload's working file";
  if (Cp1252ToUtf8(text).size() + kWorkNameReserve > NAME_MAX) return "its name is too long for the disk";
  return {};
}

bool IsUploadName(const CString& name) { return UploadNameRefusal(name).IsEmpty(); }

bool UploadNameOf(const CString& url, CString& name, CString* refusal) {
  std::string decoded;
  if (!DecodeEscapes(qh::NameOf(url.str()), decoded)) {
    if (refusal != nullptr) *refusal = "a '%' in its name is not followed by two hexadecimal digits";
    return false;
  }
  // A decoded separator or NUL is refused (IsUploadName), never taken as a folder or the name's end.
  name = CString(decoded);
  const CString why = UploadNameRefusal(name);
  if (refusal != nullptr) *refusal = why;
  return why.IsEmpty();
}

bool UploadTargetPath(const CString& folder, const CString& url, CString& path, CString* refusal) {
  CString name;
  if (!UploadNameOf(url, name, refusal)) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  if (qh::JoinUnderFolder(folder.GetString(), name.GetString(), path)) return true;
  if (refusal != nullptr) *refusal = "its name would leave the upload folder or names a device";
  return false;
}

CString SongFileOfDocument(const CString& documentPath) {
  const int extension = static_cast<int>(std::strlen(kSongDocumentExtension));
  if (!EndsWithNoCase(documentPath.view(), kSongDocumentExtension) || documentPath.GetLength() <= extension) return {};
  return documentPath.Left(documentPath.GetLength() - extension) + kSongFileExtension;
}

CString RemoveDocumentLeftAlone(const CString& songFilePath) {
  const int extension = static_cast<int>(std::strlen(kSongFileExtension));
  if (!EndsWithNoCase(songFilePath.view(), kSongFileExtension) || songFilePath.GetLength() <= extension) return {};
  if (GetFileAttributes(songFilePath.GetString()) != INVALID_FILE_ATTRIBUTES) return {};  // an earlier one is whole
  const CString document = songFilePath.Left(songFilePath.GetLength() - extension) + kSongDocumentExtension;
  return DeleteFile(document.GetString()) ? document : CString();
}

int RemoveAbandonedUploads(const CString& folder) {
  int removed = 0;
  WIN32_FIND_DATA data;
  HANDLE find = FindFirstFile(qh::JoinName(folder.view(), std::string("*") + kUploadWorkSuffix + "*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsUploadWorkFile(data.cFileName)) continue;
    if (DeleteFile(qh::JoinName(folder.view(), data.cFileName).c_str())) ++removed;
  } while (FindNextFile(find, &data));
  FindClose(find);
  return removed;
}

}  // namespace netlib
