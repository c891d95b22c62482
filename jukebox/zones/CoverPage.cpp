/*
 * Builds and shows a zone's cover page. It picks a picture (the current song's cover, or an
 * unshown slide-show picture) and reads its JPEG size. It fits that size into the browser's client
 * area, writes the HTML to the zone's own Temp page and navigates the browser there. A missing
 * picture file or an unreadable JPEG header leads to the logo page instead. A page that cannot be
 * written is logged and the browser is left where it was.
 */
#include "jukebox/zones/CoverPage.h"

#include <algorithm>

#include "dblib/JpegSize.h"
#include "jukebox/services/JukeboxServices.h"
#include "dblib/Song.h"
#include "jukebox/zones/WebBrowser21.h"
#include "jukebox/zones/ZoneTexts.h"
#include "platform/ui/AfxTypes.h"
#include "platform/core/File.h"
#include "platform/core/FileApi.h"
#include "platform/core/Paths.h"
#include "platform/xml/XmlText.h"

namespace {

// Shared head of the cover and logo pages: a two-second reveal transition when the page is
// entered.
const char kPageHead[] =
    "<html><head>\r\n<META http-equiv=\"Page-Enter\" CONTENT=\"RevealTrans(Duration=2.0,Transition=23)\">\r\n"
    "</head>\r\n";

}  // namespace

// A wider picture is fitted to the width first, a taller or square one to the height. The other
// side shrinks only when it overflows. Example: 800x600 into 400x150 gives h 300, more than 150,
// so w becomes 200 and h 150; left is 100, top 0. A zero or negative picture size gives an
// all-zero fit.
CoverFit FitPicture(int iw, int ih, int W, int H) {
  CoverFit fit;
  if (iw <= 0 || ih <= 0) return fit;
  double w = 0, h = 0;
  if (iw > ih) {
    w = W;
    h = static_cast<int>(W * static_cast<double>(ih) / iw);
    if (h > H) {
      w = static_cast<int>(W * static_cast<double>(H) / h);
      h = static_cast<int>(h * (H / h));
    }
  } else {
    h = H;
    w = static_cast<int>(H * static_cast<double>(iw) / ih);
    if (w > W) {
      h = static_cast<int>(H * static_cast<double>(W) / w);
      w = static_cast<int>(w * (W / w));
    }
  }
  fit.width = static_cast<int>(w);
  fit.height = static_cast<int>(h);
  fit.left = (W - fit.width) / 2;
  fit.top = (H - fit.height) / 2;
  return fit;
}

// Backslashes become slashes, and printable ASCII other than space and the listed URL and HTML
// specials is copied as it is. Every other byte, including space and bytes of 0x80 and above,
// becomes %XX in upper-case hex; '#' becomes %23.
CString FileUrlOf(const CString& path) {
  static const char kHex[] = "0123456789ABCDEF";
  CString out = "file:///";
  for (int i = 0; i < path.GetLength(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c == '\\') {
      out += '/';
    } else if (c > 0x20 && c < 0x7F && c != '%' && c != '#' && c != '?' && c != '"' && c != '\'' && c != '<' &&
               c != '>' && c != '&') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

CString CoverPagePath(const CString& songFolder, int streamNumber) {
  CString path;
  // Zones are counted from 1 in the name: stream 0 writes Temp\Cover1.htm under the song folder.
  path.Format("%s\\Temp\\Cover%d.htm", songFolder.GetString(), streamNumber + 1);
  return path;
}

// The fit is given twice, as CSS absolute position and size and as the img height and width
// attributes. The URL and alt text are HTML-escaped because both sit in double-quoted attributes.
CString CoverPageText(const CString& picturePath, const CString& altText, const CoverFit& fit) {
  CString image;
  image.Format(
      "<img style=\"position:absolute; left:%dpx; top:%dpx; width:%dpx; height:%dpx\" valign=\"middle\" "
      "src=\"%s\" height=\"%d\" width=\"%d\" alt=\"%s\">\r\n",
      fit.left, fit.top, fit.width, fit.height, HtmlEscapeText(FileUrlOf(picturePath)).GetString(), fit.height,
      fit.width, HtmlEscapeText(altText).GetString());
  return CString(kPageHead) + "<body scroll=\"no\" bgcolor=\"#ffffff\">\r\n<center>\r\n" + image +
         "</center>\r\n</body>\r\n</html>\r\n";
}

CString LogoPageText(const CString& startFolder, const CString& versionText) {
  // The folder goes inside url('...') in an attribute: a quote would end either.
  CString folder = HtmlEscapeText(startFolder);
  // An &#39; entity would be decoded back to a quote before the CSS reads url('...'), so the
  // apostrophe goes in as the URL escape %27 instead.
  folder.Replace("&#39;", "%27");
  return CString(kPageHead) + "<body scroll=\"no\" style=\"background-image: url('File://" + folder +
         "\\qhlogo3.gif'); background-repeat: no-repeat; background-position-x: center; background-position-y: "
         "bottom\">\r\n<center>\r\n<b><font size=\"1\" color=\"red\">Quaverhouse<font size=\"1\">&reg;</font> "
         "Jukebox Version " +
         HtmlEscapeText(versionText) + "</font></b><br>\r\n<br>&nbsp;<br>\r\n</center>\r\n</body>\r\n</html>\r\n";
}

// DrawIndex must return an index below count. If every picture was shown, round 0 clears all
// flags, so round 1 always succeeds; -1 therefore comes back only for an empty list.
int ChooseSlideShowPicture(CShuffleRandom& random, std::vector<BYTE>& shown) {
  const int count = static_cast<int>(shown.size());
  if (count == 0) return -1;
  for (int round = 0; round < 2; ++round) {
    for (int draw = 0; draw < 5; ++draw) {
      const int index = random.DrawIndex(count);
      if (!shown[index]) {
        shown[index] = 1;
        return index;
      }
    }
    for (int index = 0; index < count; ++index) {
      if (!shown[index]) {
        shown[index] = 1;
        return index;
      }
    }
    std::fill(shown.begin(), shown.end(), BYTE{0});
  }
  return -1;
}

void CZoneCoverPage::WriteCoverPage(const CoverSources& sources) {
  CString picture, alt;
  // An empty picture folder means album-cover mode: the current song's cover, or no picture when
  // there is no song. Slide-show mode needs all three of the pictures, flags and random source.
  if (sources.pictureFolder.IsEmpty()) {
    if (tSong* song = sources.currentSong) {
      picture = song->GetCoverFileName();
      alt = "Album cover for " + song->SongAlbumName;
    }
  } else if (sources.pictures && sources.shown && sources.random) {
    // The flags are resized to the picture list before drawing: new pictures count as unshown and
    // flags past the end are dropped, so every drawn index is valid in both.
    sources.shown->resize(sources.pictures->size(), 0);
    const int index = ChooseSlideShowPicture(*sources.random, *sources.shown);
    if (index >= 0) {
      picture = (*sources.pictures)[index];
      alt = "Image " + picture;
    }
  }
  // A picture file that does not exist gives the idle logo page instead.
  if (!qh::FileExists(picture)) {
    WriteLogoPage(sources);
    return;
  }
  int width = 0, height = 0;
  const int error = GetJpegSize(picture, width, height);
  // A nonzero code from GetJpegSize goes into the error log with the path, and the logo page is
  // shown.
  if (error != 0) {
    CString text;
    text.Format(StringTableText(IDS_ZONE_JPEG_HEADER), error, picture.GetString());
    if (CJukeboxServices* app = JukeboxServices()) app->WriteErrorLog("E", m_logSource, text);
    WriteLogoPage(sources);
    return;
  }
  CRect area;
  // The fit is measured against the browser's client area as it is at the moment of writing.
  if (m_browser.GetSafeHwnd()) m_browser.GetClientRect(&area);
  WriteAndShow(CoverPagePath(sources.songFolder, sources.streamNumber),
               CoverPageText(picture, alt, FitPicture(width, height, area.Width(), area.Height())));
}

void CZoneCoverPage::WriteLogoPage(const CoverSources& sources) {
  CJukeboxServices* app = JukeboxServices();
  WriteAndShow(CoverPagePath(sources.songFolder, sources.streamNumber),
               LogoPageText(sources.startFolder, app ? app->GetVersionText() : CString()));
}

void CZoneCoverPage::WriteAndShow(const CString& path, const CString& text) {
  // The folder is created each time before writing; the result is not checked, so a folder that
  // already exists does no harm.
  CreateDirectory(qh::FolderOf(path.view()).c_str(), nullptr);
  CStdioFile file;
  bool written = false;
  if (file.Open(path, CFile::modeCreate | CFile::modeWrite)) {
    // A write that throws is caught here, so the page counts as unwritten: it is logged and not
    // navigated to.
    try {
      file.Write(text.GetString(), static_cast<UINT>(text.GetLength()));
      file.Close();
      written = true;
    } catch (CException* e) {
      e->Delete();
    }
  }
  if (!written) {
    CString logged;
    logged.Format(StringTableText(IDS_ZONE_COVER_NOT_WRITTEN), path.GetString());
    if (CJukeboxServices* app = JukeboxServices()) app->WriteErrorLog("E", m_logSource, logged);
    return;
  }
  // Without a browser window the page is only written to disk.
  if (m_browser.GetSafeHwnd() == nullptr) return;
  VARIANT empty;
  m_browser.Navigate(path, &empty, &empty, &empty, &empty);
}
