// Fonts (LOGFONT resolved through fontconfig, rasterised by cairo) and text output: TextOut, ExtTextOut,
// DrawText and the measuring functions. Text is code page 1252 and becomes UTF-8 only for cairo.
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Cp1252.h"
#include "platform/ui/gdi/GdiInternal.h"

namespace qh::gdi {
namespace {

// Faces the programs ask for that fontconfig has no metric-compatible match for: the nearest face
// that exists, with the weight the name stands for.
struct FaceRequest {
  // Family to ask fontconfig for, after the renames in Normalise.
  std::string family;
  // Weight on the LOGFONT scale of 1 to 1000, never FW_DONTCARE.
  int weight;
};

FaceRequest Normalise(const LOGFONT& log) {
  // lfFaceName need not be terminated, so the copy stops at LF_FACESIZE characters.
  std::string face(log.lfFaceName, strnlen(log.lfFaceName, LF_FACESIZE));
  int weight = log.lfWeight == FW_DONTCARE ? FW_NORMAL : log.lfWeight;
  // An empty name and these dialog and system names are all requested as Arial.
  if (face.empty() || face == "MS Sans Serif" || face == "MS Shell Dlg" || face == "MS Shell Dlg 2" ||
      face == "System")
    face = "Arial";
  // Arial Black becomes Arial at FW_BLACK or heavier, so the heavy look comes from the weight in
  // the request.
  if (face == "Arial Black") {
    face = "Arial";
    weight = std::max(weight, FW_BLACK);
  }
  // Clamped to 1..1000, the range passed to FcWeightFromOpenType.
  return {face, std::clamp(weight, 1, 1000)};
}

struct FaceCache {
  std::mutex mutex;
  // The key is family, weight and slant; the value is the cairo face and the family that
  // fontconfig matched. Entries are never removed, so faces live as long as the process.
  std::map<std::string, std::pair<cairo_font_face_t*, std::string>> faces;
};
FaceCache& Faces() {
  // Allocated once and never deleted, so the cache and its faces outlast static destruction.
  static auto* cache = new FaceCache();
  return *cache;
}

// A cairo face for the family, weight and slant, and the family fontconfig chose.
std::pair<cairo_font_face_t*, std::string> ResolveFace(const FaceRequest& request, bool italic) {
  // Example: a bold italic Arial request gives the key "Arial/700/i".
  const std::string key = request.family + "/" + std::to_string(request.weight) + (italic ? "/i" : "/r");
  FaceCache& cache = Faces();
  // The lock is held through the whole fontconfig lookup, so two callers never resolve and store
  // the same key at once; callers for other keys wait meanwhile.
  std::lock_guard lock(cache.mutex);
  if (auto it = cache.faces.find(key); it != cache.faces.end()) return it->second;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(request.weight));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Configuration and default substitutions fill in the pattern before matching, as FcFontMatch
  // expects.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  std::string family = request.family;
  cairo_font_face_t* face = nullptr;
  if (match) {
    FcChar8* name = nullptr;
    // The family string belongs to `match`, so it is copied before that pattern is destroyed
    // below.
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) family = reinterpret_cast<char*>(name);
    face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
  } else {
    // With no fontconfig match, cairo's toy face is used with only bold or normal weight, split at
    // FW_SEMIBOLD.
    face = cairo_toy_font_face_create(request.family.c_str(), italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                      request.weight >= FW_SEMIBOLD ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  }
  // Stored even when the face came from the fallback, so later requests skip fontconfig.
  cache.faces[key] = {face, family};
  return {face, family};
}

cairo_scaled_font_t* ScaledFont(cairo_font_face_t* face, double size, bool antialias) {
  cairo_matrix_t fontMatrix, identity;
  // `size` is the em size in pixels, and the device matrix is the identity, so font space maps
  // straight to surface pixels.
  cairo_matrix_init_scale(&fontMatrix, size, size);
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  // Metric hinting rounds the font's metrics to whole values in device space.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_font_options_set_antialias(options, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &fontMatrix, &identity, options);
  cairo_font_options_destroy(options);
  return scaled;
}

// A positive height asks for the cell (ascent + descent), a negative one for the character height
// (the em size); zero gives the default 16-pixel cell.
void SizeFont(FontObject& font, cairo_font_face_t* face) {
  // A probe at an em size of 1000 gives the face's cell height per em.
  const double reference = 1000;
  cairo_scaled_font_t* probe = ScaledFont(face, reference, font.antialias);
  cairo_font_extents_t extents;
  cairo_scaled_font_extents(probe, &extents);
  cairo_scaled_font_destroy(probe);
  // Floored at 0.5, so a face reporting tiny extents can at most double the em for a cell request.
  const double cellPerEm = std::max(0.5, (extents.ascent + extents.descent) / reference);
  const LONG height = font.log.lfHeight == 0 ? 16 : font.log.lfHeight;
  // With 1.15 cell per em, lfHeight 20 gives an em of about 17.4 pixels, while lfHeight -12 gives
  // 12.
  font.emSize = height < 0 ? -height : height / cellPerEm;
  font.scaled = ScaledFont(face, std::max(1.0, font.emSize), font.antialias);
  cairo_scaled_font_extents(font.scaled, &extents);
  // Rounds up, except that values within 0.01 above a whole number round down: 12.005 gives 12 and
  // 12.3 gives 13.
  font.ascent = std::ceil(extents.ascent - 0.01);
  font.descent = std::ceil(extents.descent - 0.01);
  // For a cell-height request the descent takes up the rest of the cell, at least 1: ascent 16
  // with lfHeight 20 gives descent 4 and a 20-pixel cell.
  if (height > 0) font.descent = std::max(1.0, height - font.ascent);
}

// Ascent and descent are already whole numbers, so the cast truncates nothing.
int CellHeight(const FontObject& f) { return static_cast<int>(f.ascent + f.descent); }

int Measure(const FontObject& font, std::string_view text) {
  // Empty text, or a font with no scaled font, measures 0.
  if (text.empty() || !font.scaled) return 0;
  const std::string utf8 = Cp1252ToUtf8(text);
  cairo_text_extents_t extents;
  cairo_scaled_font_text_extents(font.scaled, utf8.c_str(), &extents);
  // The width is the pen advance rounded to whole pixels, not the extent of the ink.
  return static_cast<int>(std::lround(extents.x_advance));
}

FontObject* SelectedFont(DeviceContext& dc) {
  FontObject* font = dc.font();
  // With no font selected, the stock SYSTEM_FONT is used; callers still check for null.
  return font ? font : LookupFont(GetStockObject(SYSTEM_FONT));
}

// Draws one line of text with its cell's top-left at surface point (x, y), limited to `clip`.
// underlineAt: index of a character to underline (keyboard mnemonic), -1 for none.
void RenderLine(DeviceContext& dc, const Canvas& canvas, const FontObject& font, int x, int y, std::string_view text,
                const Region& clip, int underlineAt) {
  const int width = Measure(font, text);
  const int height = CellHeight(font);
  // In OPAQUE mode the background fills the text's advance by the cell height, cut to `clip`
  // rather than to the canvas clip.
  if (dc.state.bkMode == OPAQUE && width > 0) {
    Canvas limited = canvas;
    limited.clip = clip;
    PaintSolid(limited, Region::FromRect(x, y, x + width, y + height), DevicePixel(canvas, dc.state.bkColor));
  }
  if (text.empty() || !font.scaled) return;
  // Glyph ink can reach past either end of the advance, so the mask has a margin of half the em
  // plus 2 pixels on each side: an em of 12 gives 8, and a 50-pixel line with a 15-pixel cell
  // needs a 66 by 17 mask.
  const int margin = static_cast<int>(font.emSize / 2) + 2;
  const int maskWidth = width + 2 * margin, maskHeight = height + 2;
  // An A8 surface holds coverage only; the ink colour is applied while compositing below.
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, maskWidth, maskHeight);
  cairo_t* cr = cairo_create(mask);
  cairo_set_scaled_font(cr, font.scaled);
  cairo_set_antialias(cr, font.antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  const std::string utf8 = Cp1252ToUtf8(text);
  // The baseline sits `ascent` below the mask's top row, which lines up with the cell's top.
  cairo_move_to(cr, margin, font.ascent);
  cairo_show_text(cr, utf8.c_str());
  // Decoration lines are one pixel thick per 14 pixels of em, at least 1: an em of 12 gives 1 and
  // an em of 28 gives 2.
  const double thickness = std::max(1.0, std::round(font.emSize / 14));
  // The underline sits halfway into the descent and at least one pixel below the baseline.
  if (font.log.lfUnderline) cairo_rectangle(cr, margin, font.ascent + std::max(1.0, std::round(font.descent / 2)), width, thickness);
  // The strike-out line's top sits 0.65 of the ascent below the cell top.
  if (font.log.lfStrikeOut) cairo_rectangle(cr, margin, std::round(font.ascent * 0.65), width, thickness);
  // The mnemonic underline spans the character's own advance, from the advance of the text before
  // it to the advance including it, at least one pixel wide and one pixel under the baseline.
  if (underlineAt >= 0 && underlineAt < static_cast<int>(text.size())) {
    const int from = Measure(font, text.substr(0, underlineAt));
    const int to = Measure(font, text.substr(0, underlineAt + 1));
    cairo_rectangle(cr, margin + from, font.ascent + 1, std::max(1, to - from), thickness);
  }
  // The rectangles above only build a path, and this single fill draws all of them, while
  // cairo_show_text has already drawn the glyphs.
  cairo_fill(cr);
  cairo_destroy(cr);
  // The flush puts cairo's pending drawing into memory before the pixel data is read.
  cairo_surface_flush(mask);

  const unsigned char* bits = cairo_image_surface_get_data(mask);
  const int stride = cairo_image_surface_get_stride(mask);
  const int left = x - margin;
  const Pixel ink = DevicePixel(canvas, dc.state.textColor);
  // The mask is placed at (x - margin, y) and cut to `clip`, so every coverage byte read below
  // lies inside the mask.
  const Region area = Region::Combine(Region::FromRect(left, y, left + maskWidth, y + maskHeight), clip, RegionOp::And);
  Surface& surface = *canvas.surface;
  for (const RECT& r : area.rects())
    for (int py = r.top; py < r.bottom; ++py) {
      Pixel* row = surface.row(py);
      const unsigned char* coverage = bits + static_cast<std::size_t>(py - y) * stride;
      for (int px = r.left; px < r.right; ++px) {
        const unsigned a = coverage[px - left];
        if (a == 0) continue;
        // Monochrome canvases and full coverage take the ink outright; on a monochrome canvas,
        // coverage below 128 leaves the pixel as it is.
        if (canvas.monochrome || a == 255) {
          if (a >= 128) row[px] = ink;
          continue;
        }
        const Pixel d = row[px];
        Pixel out = 0;
        // Blends each of the three 8-bit channels by coverage with rounding: destination 0, ink
        // 255 and coverage 128 give (32640 + 127) / 255 = 128.
        for (int shift = 0; shift <= 16; shift += 8) {
          const unsigned dc8 = (d >> shift) & 0xFF, ic8 = (ink >> shift) & 0xFF;
          out |= ((dc8 * (255 - a) + ic8 * a + 127) / 255) << shift;
        }
        row[px] = out;
      }
    }
  cairo_surface_destroy(mask);
}

Region ClipFor(const Canvas& canvas, const RECT* limitInSurface) {
  // An optional extra limit in surface coordinates narrows the canvas clip.
  return limitInSurface ? canvas.clip.intersected(*limitInSurface) : canvas.clip;
}

// Removes mnemonic markers: "&&" shows one "&", "&x" shows x underlined. Returns the index of the
// underlined character in the result, or -1.
int StripPrefixes(std::string_view text, std::string& out) {
  int underline = -1;
  out.clear();
  // "Save &As" gives "Save As" and 5, and "A&&B" gives "A&B" and -1; with several markers the last
  // one is underlined.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    if (i + 1 >= text.size()) break;  // a lone marker at the end shows nothing
    // The index is taken before appending, so it points at the letter that follows the marker.
    if (text[i + 1] != '&') underline = static_cast<int>(out.size());
    out += text[++i];
  }
  return underline;
}

// A line of a text as shown, with where it starts in the whole text (so the mnemonic's underline
// finds the line that holds its letter).
struct ShownLine {
  // Offset of the line's first character in the whole shown text.
  std::size_t start = 0;
  std::string text;
  // The index in this line of the shown text's character `at`, -1 when the line does not hold it.
  int Holds(int at) const {
    // A line starting at 5 and holding "abc" maps 6 to 1 and 8 to -1.
    return at >= static_cast<int>(start) && at < static_cast<int>(start + text.size()) ? at - static_cast<int>(start) : -1;
  }
};

std::vector<ShownLine> SplitParagraphs(const std::string& text) {
  // Starts with one empty line, so empty text gives one empty line and a trailing break gives a
  // trailing empty line.
  std::vector<ShownLine> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // CR LF counts as one break, and so does a lone CR or LF.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      // The next line starts after the break, so for "ab\r\ncd" the second line starts at 4.
      lines.push_back(ShownLine{i + 1, {}});
    } else {
      lines.back().text += text[i];
    }
  }
  return lines;
}

// Breaks one paragraph into lines no wider than `width` at spaces; a word wider than that stays whole.
// Each line is a part of the paragraph as it stands (the space at a break shows on neither line).
std::vector<ShownLine> WrapWords(const FontObject& font, const ShownLine& paragraph, int width) {
  std::vector<ShownLine> out;
  const std::string& text = paragraph.text;
  auto part = [&](std::size_t from, std::size_t to) { return ShownLine{paragraph.start + from, text.substr(from, to - from)}; };
  std::size_t lineStart = 0, lineEnd = 0;  // the line being filled: text[lineStart, lineEnd)
  std::size_t i = 0;
  // Greedy fill: each word is tried on the current line, measured from the line start through the
  // word's end with the spaces between included. If "aa bb" fits but "aa bb cc" does not, the
  // lines are "aa bb" and "cc".
  while (i < text.size()) {
    std::size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    // A run of spaces yields empty words, and at a line's start these are skipped.
    if (lineEnd == lineStart) {  // blanks before a line's first word do not show
      lineStart = i;
    } else if (Measure(font, std::string_view(text).substr(lineStart, end - lineStart)) > width) {
      out.push_back(part(lineStart, lineEnd));
      lineStart = i;
    }
    lineEnd = end;
    i = end + 1;
  }
  // The last line is always pushed, so an empty paragraph still gives one empty line.
  out.push_back(part(lineStart, lineEnd));
  return out;
}

// Shortens a line that does not fit to the longest start that fits with "..." after it.
std::string WithEllipsis(const FontObject& font, const std::string& line, int width) {
  if (Measure(font, line) <= width) return line;
  // Tries ever shorter starts, one character less each time down to none, measuring each candidate
  // with the ellipsis attached.
  for (std::size_t n = line.size(); n-- > 0;) {
    const std::string candidate = line.substr(0, n) + "...";
    if (Measure(font, candidate) <= width) return candidate;
  }
  // Returned even when "..." alone is wider than `width`.
  return "...";
}

}  // namespace

FontObject::~FontObject() {
  // Only the scaled font is released here; the face belongs to the cache.
  if (scaled) cairo_scaled_font_destroy(scaled);
}

}  // namespace qh::gdi

using namespace qh::gdi;

HFONT CreateFontIndirect(const LOGFONT* log) {
  if (!log) {
    // A null LOGFONT sets ERROR_INVALID_PARAMETER and gives no handle.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto font = std::make_unique<FontObject>();
  font->log = *log;
  // Clearing the last face-name byte makes the stored name always terminated.
  font->log.lfFaceName[LF_FACESIZE - 1] = '\0';
  // Every quality except NONANTIALIASED_QUALITY draws with grey antialiasing.
  font->antialias = log->lfQuality != NONANTIALIASED_QUALITY;
  const FaceRequest request = Normalise(font->log);
  auto [face, family] = ResolveFace(request, log->lfItalic != 0);
  font->resolvedFamily = family;
  // Sizing needs the resolved face, so it runs after the lookup; the object keeps the scaled font
  // that this creates.
  SizeFont(*font, face);
  // Ownership moves into Register, whose result is returned as the font handle.
  return static_cast<HFONT>(Register(std::move(font)));
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, LPCSTR face) {
  LOGFONT log;
  log.lfHeight = height;
  log.lfWidth = width;
  log.lfEscapement = escapement;
  log.lfOrientation = orientation;
  log.lfWeight = weight;
  log.lfItalic = static_cast<BYTE>(italic);
  log.lfUnderline = static_cast<BYTE>(underline);
  log.lfStrikeOut = static_cast<BYTE>(strikeOut);
  log.lfCharSet = static_cast<BYTE>(charSet);
  log.lfOutPrecision = static_cast<BYTE>(outPrecision);
  log.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  log.lfQuality = static_cast<BYTE>(quality);
  log.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // Copies at most LF_FACESIZE - 1 bytes, and CreateFontIndirect clears the last byte in any case.
  if (face) std::strncpy(log.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirect(&log);
}

static std::string_view TextOf(LPCSTR text, int length) {
  if (!text) return {};
  // A negative length means the text is NUL-terminated, and a null pointer is empty text.
  return length < 0 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(length));
}

BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int length, LPSIZE size) {
  DeviceContext* context = LookupDc(dc);
  // A negative length fails here, although TextOf would accept it.
  if (!context || !size || length < 0) return FALSE;
  const FontObject* font = SelectedFont(*context);
  // cx is the rounded advance of the whole text and cy is the cell height; with no font both are
  // 0.
  size->cx = font ? Measure(*font, TextOf(text, length)) : 0;
  size->cy = font ? CellHeight(*font) : 0;
  return TRUE;
}

BOOL GetTextMetrics(HDC dc, LPTEXTMETRIC metrics) {
  DeviceContext* context = LookupDc(dc);
  if (!context || !metrics) return FALSE;
  const FontObject* font = SelectedFont(*context);
  if (!font || !font->scaled) return FALSE;
  cairo_font_extents_t extents;
  cairo_scaled_font_extents(font->scaled, &extents);
  *metrics = TEXTMETRIC{};
  metrics->tmAscent = static_cast<LONG>(font->ascent);
  metrics->tmDescent = static_cast<LONG>(font->descent);
  metrics->tmHeight = CellHeight(*font);
  // Internal leading is the cell minus the rounded em, at least 0: a 20-pixel cell with a
  // 17.4-pixel em gives 3.
  metrics->tmInternalLeading = std::max<LONG>(0, metrics->tmHeight - static_cast<LONG>(std::lround(font->emSize)));
  // The average width is the advance of "x".
  metrics->tmAveCharWidth = Measure(*font, "x");
  metrics->tmMaxCharWidth = static_cast<LONG>(std::ceil(extents.max_x_advance));
  // The reported weight is the requested one after Normalise, not one read from the matched face.
  metrics->tmWeight = Normalise(font->log).weight;
  metrics->tmItalic = font->log.lfItalic;
  metrics->tmUnderlined = font->log.lfUnderline;
  metrics->tmStruckOut = font->log.lfStrikeOut;
  metrics->tmCharSet = font->log.lfCharSet;
  metrics->tmPitchAndFamily = VARIABLE_PITCH;
  return TRUE;
}

int GetTextFace(HDC dc, int size, LPSTR face) {
  DeviceContext* context = LookupDc(dc);
  if (!context) return 0;
  const FontObject* font = SelectedFont(*context);
  // Reports the face name as requested, not the family that fontconfig resolved.
  const std::string name = font ? std::string(font->log.lfFaceName) : std::string();
  // With no buffer, returns the length needed including the terminator.
  if (!face || size <= 0) return static_cast<int>(name.size()) + 1;
  // Otherwise copies what fits and returns the count without the terminator: "Arial" into 4 bytes
  // gives "Ari" and 3.
  const std::size_t n = std::min<std::size_t>(name.size(), size - 1);
  std::memcpy(face, name.data(), n);
  face[n] = '\0';
  return static_cast<int>(n);
}

BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length, const INT* dx) {
  DeviceContext* context = LookupDc(dc);
  if (!context) return FALSE;
  auto canvas = CanvasOf(*context);
  if (!canvas) return FALSE;
  const FontObject* font = SelectedFont(*context);
  if (!font) return FALSE;
  // Null text is drawn as empty, but the opaque rectangle below is still painted.
  const std::string_view line = TextOf(text, text ? static_cast<int>(length) : 0);
  std::optional<RECT> box;
  if (rect) box = canvas->toSurface(*rect);
  // The ETO_OPAQUE fill is limited only by the canvas clip, not by ETO_CLIPPED.
  if ((options & ETO_OPAQUE) && box)
    PaintSolid(*canvas, Region(*box), DevicePixel(*canvas, context->state.bkColor));
  // ETO_CLIPPED narrows drawing to the rectangle only when one is given.
  const Region clip = ClipFor(*canvas, (options & ETO_CLIPPED) && box ? &*box : nullptr);

  const UINT align = context->state.textAlign;
  // With TA_UPDATECP the current position replaces the given point.
  if (align & TA_UPDATECP) {
    x = context->state.current.x;
    y = context->state.current.y;
  }
  const int width = Measure(*font, line);
  int left = canvas->sx(x), top = canvas->sy(y);
  // TA_CENTER includes TA_RIGHT's bit, so the whole mask is compared before TA_RIGHT alone;
  // likewise TA_BASELINE includes TA_BOTTOM's bit.
  if ((align & TA_CENTER) == TA_CENTER) left -= width / 2;
  else if (align & TA_RIGHT) left -= width;
  if ((align & TA_BASELINE) == TA_BASELINE) top -= static_cast<int>(font->ascent);
  else if (align & TA_BOTTOM) top -= CellHeight(*font);

  // With a spacing array, each character is drawn alone, dx[i] pixels after the one before, so dx
  // needs one entry per character.
  if (dx) {
    int pen = left;
    for (std::size_t i = 0; i < line.size(); ++i) {
      RenderLine(*context, *canvas, *font, pen, top, line.substr(i, 1), clip, -1);
      pen += dx[i];
    }
  } else {
    RenderLine(*context, *canvas, *font, left, top, line, clip, -1);
  }
  // With TA_UPDATECP the current position moves past the text in its writing direction.
  if (align & TA_UPDATECP) {
    // Only right alignment moves the position back; centred text moves it forward by the full
    // width.
    const bool rightAligned = (align & TA_CENTER) == TA_RIGHT;
    context->state.current.x += rightAligned ? -width : width;
  }
  return TRUE;
}

BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int length) {
  // A negative length fails here rather than meaning a terminated string.
  if (length < 0) return FALSE;
  return ExtTextOut(dc, x, y, 0, nullptr, text, static_cast<UINT>(length), nullptr);
}

// ---- Tabs ----------------------------------------------------------------------------------------
namespace {

// A line's tab stops: the given ones (pixels from the line's start, ascending), then one every `every`
// pixels; every == 0 with no stops shows a tab as a space.
struct TabStops {
  std::vector<int> stops;
  int every = 0;
};

// Returns the first given stop after x, else the next multiple of `every` after x, else x itself
// to mean no stop: with every 24, x = 30 gives 48 and x = 48 gives 72.
int NextTabStop(int x, const std::vector<int>& stops, int every) {
  for (int stop : stops)
    if (stop > x) return stop;
  if (every <= 0) return x;
  return (x / every + 1) * every;
}

// Walks the pieces of a line between tabs: piece(offset into the line, the piece, its x).
template <class Piece>
int WalkTabbed(const FontObject& font, std::string_view line, const TabStops& tabs, Piece piece) {
  int x = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    const std::string_view part = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    // The piece is reported before x moves past it, so `at` is where it starts; the empty pieces
    // between adjacent tabs are reported too.
    piece(start, part, x);
    x += Measure(font, part);
    // The result is the total width of the line.
    if (tab == std::string_view::npos) return x;
    const int next = NextTabStop(x, tabs.stops, tabs.every);
    // When no stop lies ahead, a tab advances by one space's width.
    x = next > x ? next : x + Measure(font, " ");
    start = tab + 1;
  }
}

int MeasureTabbed(const FontObject& font, std::string_view line, const TabStops& tabs) {
  return WalkTabbed(font, line, tabs, [](std::size_t, std::string_view, int) {});
}

void RenderTabbed(DeviceContext& dc, const Canvas& canvas, const FontObject& font, int x, int y, std::string_view line,
                  const Region& clip, int underlineAt, const TabStops& tabs) {
  WalkTabbed(font, line, tabs, [&](std::size_t offset, std::string_view part, int at) {
    // The mnemonic index is made relative to this piece; pieces that do not hold it get -1.
    const int mark = underlineAt >= static_cast<int>(offset) && underlineAt < static_cast<int>(offset + part.size())
                         ? underlineAt - static_cast<int>(offset) : -1;
    RenderLine(dc, canvas, font, x + at, y, part, clip, mark);
  });
}

TabStops StopsFrom(int count, const INT* positions, int origin) {
  TabStops tabs;
  // A single position is a repeating interval, and origin is not applied to it.
  const int every = count == 1 && positions ? positions[0] : 0;
  // A nonpositive count or a null array gives no interval.
  tabs.every = count <= 0 || !positions ? 0 : every;
  // Two or more positions are explicit stops, each with `origin` subtracted.
  if (count > 1 && positions)
    for (int i = 0; i < count; ++i) tabs.stops.push_back(positions[i] - origin);
  return tabs;
}

TabStops DefaultOr(const FontObject& font, TabStops tabs) {
  // With no stops at all, tabs fall back to every eight widths of "x": a 7-pixel "x" gives 56.
  if (tabs.stops.empty() && tabs.every <= 0) tabs.every = 8 * Measure(font, "x");
  return tabs;
}

}  // namespace

LONG TabbedTextOut(HDC dc, int x, int y, LPCSTR text, int length, int count, const INT* positions, int origin) {
  DeviceContext* context = LookupDc(dc);
  if (!context || !text) return 0;
  auto canvas = CanvasOf(*context);
  const FontObject* font = SelectedFont(*context);
  if (!canvas || !font) return 0;
  const std::string_view line = TextOf(text, length);
  const TabStops tabs = DefaultOr(*font, StopsFrom(count, positions, origin - x));
  // Drawing is limited only by the canvas clip.
  const Region clip = ClipFor(*canvas, nullptr);
  RenderTabbed(*context, *canvas, *font, canvas->sx(x), canvas->sy(y), line, clip, -1, tabs);
  // Width in the low word and cell height in the high word, each cut to 16 bits.
  return MAKELONG(static_cast<WORD>(MeasureTabbed(*font, line, tabs)), static_cast<WORD>(CellHeight(*font)));
}

DWORD GetTabbedTextExtent(HDC dc, LPCSTR text, int length, int count, const INT* positions) {
  DeviceContext* context = LookupDc(dc);
  if (!context || !text) return 0;
  const FontObject* font = SelectedFont(*context);
  if (!font) return 0;
  const TabStops tabs = DefaultOr(*font, StopsFrom(count, positions, 0));
  // The same measure as TabbedTextOut without drawing; here the positions are used without an
  // origin shift.
  return MAKELONG(static_cast<WORD>(MeasureTabbed(*font, TextOf(text, length), tabs)), static_cast<WORD>(CellHeight(*font)));
}

int DrawText(HDC dc, LPCSTR text, int length, LPRECT rect, UINT format) {
  DeviceContext* context = LookupDc(dc);
  if (!context || !rect || !text) return 0;
  auto canvas = CanvasOf(*context);
  if (!canvas) return 0;
  const FontObject* font = SelectedFont(*context);
  if (!font) return 0;

  std::string shown;
  int underline = -1;
  // DT_NOPREFIX keeps every '&' as text and underlines nothing.
  if (format & DT_NOPREFIX) shown = std::string(TextOf(text, length));
  else underline = StripPrefixes(TextOf(text, length), shown);
  // Tabs stop every eight average characters when expanded; otherwise they show as a space.
  const TabStops tabs = (format & DT_EXPANDTABS) ? TabStops{{}, 8 * Measure(*font, "x")} : TabStops{{}, 0};

  const int boxWidth = rect->right - rect->left;
  std::vector<ShownLine> lines;
  if (format & DT_SINGLELINE) {
    std::string single;
    // Breaks become spaces one for one, so offsets into `shown` still match for the mnemonic.
    for (char ch : shown) single += (ch == '\r' || ch == '\n') ? ' ' : ch;
    lines.push_back(ShownLine{0, single});
  } else {
    for (const ShownLine& paragraph : SplitParagraphs(shown)) {
      // Each paragraph wraps to the box width, and the wrapped lines keep their offsets into
      // `shown`.
      if (format & DT_WORDBREAK) {
        for (ShownLine& l : WrapWords(*font, paragraph, boxWidth)) lines.push_back(std::move(l));
      } else {
        lines.push_back(paragraph);
      }
    }
  }
  // The mnemonic's letter is underlined on whichever line shows it; not when an ellipsis took its place.
  std::vector<int> underlines;
  for (ShownLine& l : lines) {
    int mark = l.Holds(underline);
    // All three ellipsis flags cut the end of the line, measured without tab expansion.
    if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) {
      const std::string cut = WithEllipsis(*font, l.text, boxWidth);
      // The cut keeps cut.size() - 3 characters, so a mark at or beyond that fell under the
      // ellipsis and is dropped.
      if (cut != l.text && mark >= static_cast<int>(cut.size()) - 3) mark = -1;
      l.text = cut;
    }
    underlines.push_back(mark);
  }

  const int lineHeight = CellHeight(*font);
  const int total = lineHeight * static_cast<int>(lines.size());
  int widest = 0;
  // The widest line is measured with tab expansion.
  for (const ShownLine& l : lines) widest = std::max(widest, MeasureTabbed(*font, l.text, tabs));

  // DT_CALCRECT only resizes the rectangle, keeping its left and top, and returns the height
  // without drawing.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }

  int top = rect->top;
  if (format & DT_SINGLELINE) {
    // Vertical placement applies to single-line text only: a 40-pixel box with 16-pixel lines
    // centres the line at 12.
    if (format & DT_VCENTER) top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (format & DT_BOTTOM) top = rect->bottom - lineHeight;
  }
  const RECT box = canvas->toSurface(*rect);
  // Text is clipped to the rectangle unless DT_NOCLIP is given, and always to the canvas clip.
  const Region clip = ClipFor(*canvas, (format & DT_NOCLIP) ? nullptr : &box);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int width = MeasureTabbed(*font, lines[i].text, tabs);
    int left = rect->left;
    // Centred or right-aligned lines wider than the box start left of it.
    if (format & DT_CENTER) left = rect->left + (boxWidth - width) / 2;
    else if (format & DT_RIGHT) left = rect->right - width;
    RenderTabbed(*context, *canvas, *font, canvas->sx(left), canvas->sy(top + lineHeight * static_cast<int>(i)), lines[i].text,
                 clip, underlines[i], tabs);
  }
  // Returns the bottom of the text relative to the rectangle's top: in the centring example, 12 +
  // 16 = 28.
  return (top - rect->top) + total;
}

// Libraries under the raster and the display lose a few bytes that are not ours to free: fontconfig 2.14
// while it parses its configuration, D-Bus when SDL asks it about the session. The leak checker of the
// sanitizer build must not count them against every program that draws text or opens a display.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
// Stops the leak report from also printing the list of suppressions that matched.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
