// Pixel transfers: raster operations, colour/monochrome conversion, brushes, single pixels.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/ui/gdi/GdiInternal.h"

namespace qh::gdi {
namespace {

// Weighted sum of the channels, scaled by 100 so it stays integral: white (255, 255, 255) gives
// 25500 and grey (128, 128, 128) gives exactly 12800, and both count as white, while (127, 127,
// 127) gives 12700 and counts as black.
bool IsWhiteOnMonochrome(COLORREF color) {
  const int luminance = GetRValue(color) * 30 + GetGValue(color) * 59 + GetBValue(color) * 11;
  return luminance >= 128 * 100;
}

// The ternary raster operation: bit i of the code is the result for pattern, source and destination
// bits (i >> 2, i >> 1, i) & 1.
Pixel Rop3(unsigned code, Pixel p, Pixel s, Pixel d) {
  // The common codes return directly, and each case gives what the general loop below would
  // produce for it.
  switch (code) {
    case 0xCC: return s;
    case 0xF0: return p;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x00: return kBlackPixel;
    case 0xFF: return kWhitePixel;
    default: break;
  }
  // Each set bit i adds the minterm of its pattern, source and destination values, taken bitwise
  // over all pixel bits: for 0x88, bits 3 and 7 add ~p&s&d and p&s&d, which together are s&d.
  Pixel r = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if (!(code & (1u << i))) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  // Complementing an operand sets the byte above the 24 colour bits, so the result is masked back
  // to 24 bits.
  return r & 0xFFFFFF;
}

// Flipping the source bit moves the table index by 2, so the code depends on the source only if
// some bit with source 0 (mask 0x33) differs from the bit two above it: 0xCC gives 0x33 and reads
// the source, while 0xF0 and 0x55 give 0 and do not. UsesPattern does the same with a step of 4
// and mask 0x0F.
bool UsesSource(unsigned code) { return (((code >> 2) ^ code) & 0x33) != 0; }
bool UsesPattern(unsigned code) { return (((code >> 4) ^ code) & 0x0F) != 0; }

// The C++ remainder keeps the dividend's sign, so a negative remainder is moved into [0, size):
// Wrap(-1, 8) is 7.
int Wrap(int value, int size) {
  const int m = value % size;
  return m < 0 ? m + size : m;
}

// The brush's pixel at a surface point, as the destination stores it.
struct BrushSampler {
  // Null when the operation needs no pattern; then at() returns `solid`, which stays 0.
  const BrushObject* brush = nullptr;
  const Canvas* canvas = nullptr;
  Pixel solid = 0;
  Pixel monoZero = 0, monoOne = 0;  // monochrome patterns: text and background colours
  // Brush origin in surface coordinates, where pattern cell (0, 0) lands and from which the
  // pattern repeats in both directions; it is set only when a brush is given.
  POINT org;

  BrushSampler(const DeviceContext& dc, const Canvas& c, const BrushObject* b) : brush(b), canvas(&c) {
    if (!brush) return;
    solid = DevicePixel(c, brush->color);
    monoZero = DevicePixel(c, dc.state.textColor);
    monoOne = DevicePixel(c, dc.state.bkColor);
    org = POINT{c.origin.x + dc.state.brushOrigin.x, c.origin.y + dc.state.brushOrigin.y};
  }
  // A null brush or a BS_NULL brush paints nothing, and callers return before drawing.
  bool paints() const { return brush && brush->style != BS_NULL; }
  Pixel at(int x, int y) const {
    // Every style other than BS_PATTERN is drawn as the one solid colour.
    if (!brush || brush->style != BS_PATTERN) return solid;
    const Surface& pat = brush->pattern;
    const Pixel p = pat.at(Wrap(x - org.x, pat.width()), Wrap(y - org.y, pat.height()));
    // In a monochrome pattern, white takes the background colour and every other pixel takes the
    // text colour.
    if (brush->monochromePattern) return p == kWhitePixel ? monoOne : monoZero;
    // A colour pattern on a monochrome canvas keeps white and thresholds every other pixel through
    // DevicePixel's luminance test.
    if (canvas->monochrome) return (p == kWhitePixel) ? kWhitePixel : DevicePixel(*canvas, ColorFromPixel(p));
    return p;
  }
};

// Source pixels converted for the destination; `valid` is false where the source has no pixel.
struct SourceBlock {
  int width = 0, height = 0;
  std::vector<Pixel> pixels;
  // One flag per pixel, row-major like `pixels`; source points outside the source surface stay 0,
  // and Blit leaves the destination pixel untouched there.
  std::vector<unsigned char> valid;
};

// Copies the w by h source rectangle starting at logical (sx, sy) into a row-major block,
// converting between monochrome and colour on the way so that Rop3 sees pixels in the
// destination's format.
SourceBlock ReadSource(DeviceContext& src, const Canvas& srcCanvas, DeviceContext& dest, const Canvas& destCanvas,
                       int sx, int sy, int w, int h) {
  SourceBlock block;
  block.width = w;
  block.height = h;
  block.pixels.assign(static_cast<std::size_t>(w) * h, 0);
  block.valid.assign(static_cast<std::size_t>(w) * h, 0);
  const Surface& surface = *srcCanvas.surface;
  const Pixel srcBk = PixelFromColor(src.state.bkColor);
  const Pixel toWhite = DevicePixel(destCanvas, dest.state.bkColor);
  const Pixel toBlack = DevicePixel(destCanvas, dest.state.textColor);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int px = srcCanvas.sx(sx + x), py = srcCanvas.sy(sy + y);
      if (!surface.contains(px, py)) continue;
      Pixel p = surface.at(px, py);
      // Monochrome to colour turns white into the destination's background colour and anything
      // else into its text colour; colour to monochrome turns pixels equal to the source's
      // background colour white and the rest black.
      if (srcCanvas.monochrome && !destCanvas.monochrome)
        p = (p == kWhitePixel) ? toWhite : toBlack;
      else if (!srcCanvas.monochrome && destCanvas.monochrome)
        p = (p == srcBk) ? kWhitePixel : kBlackPixel;
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      block.pixels[i] = p;
      block.valid[i] = 1;
    }
  return block;
}

// Maps destination offset i (of n) to the source offset (of m), nearest pixel, mirrored if asked.
int MapOffset(int i, int n, int m, bool mirror) {
  // Samples the source at the centre of each destination pixel: shrinking 4 to 2, i = 0..3 gives
  // 0.25, 0.75, 1.25 and 1.75, so the source offsets are 0, 0, 1 and 1.
  int o = static_cast<int>(std::floor((i + 0.5) * m / static_cast<double>(n)));
  // The clamp keeps the last offset from reaching m through rounding.
  o = std::clamp(o, 0, m - 1);
  // Mirroring reverses the order within the source span: with m = 2, offset 0 becomes 1.
  return mirror ? m - 1 - o : o;
}

// Shared core of BitBlt, StretchBlt and PatBlt; the ROP's operation index sits in bits 16 to 23 of
// `rop`.
BOOL Blit(HDC destDc, int x, int y, int w, int h, HDC srcDc, int sx, int sy, int sw, int sh, DWORD rop) {
  DeviceContext* dest = LookupDc(destDc);
  if (!dest) return FALSE;
  const unsigned code = (rop >> 16) & 0xFF;
  auto destCanvas = CanvasOf(*dest);
  if (!destCanvas) return FALSE;
  bool mirrorX = false, mirrorY = false;
  // A negative extent means the rectangle runs the other way, so x = 10 with w = -4 becomes x = 6
  // with w = 4 and toggles the mirror; a negative destination extent and a negative source extent
  // together cancel out.
  if (w < 0) { x += w; w = -w; mirrorX = !mirrorX; }
  if (h < 0) { y += h; h = -h; mirrorY = !mirrorY; }
  if (sw < 0) { sx += sw; sw = -sw; mirrorX = !mirrorX; }
  if (sh < 0) { sy += sh; sh = -sh; mirrorY = !mirrorY; }
  // A zero-sized destination draws nothing and counts as success.
  if (w == 0 || h == 0) return TRUE;

  // A plain copy at the same size between colour surfaces (a double-buffered paint's steps) reads the
  // source where it lies, without a converted copy of it.
  if (code == 0xCC && w == sw && h == sh && !mirrorX && !mirrorY) {
    DeviceContext* src = LookupDc(srcDc);
    auto srcCanvas = src ? CanvasOf(*src) : std::nullopt;
    // Only distinct surfaces take this path, so rows are never read after being overwritten; every
    // other case falls through to the general path.
    if (srcCanvas && !srcCanvas->monochrome && !destCanvas->monochrome && srcCanvas->surface != destCanvas->surface) {
      const Region area = Region::Combine(SurfaceRect(*destCanvas, x, y, x + w, y + h), destCanvas->clip, RegionOp::And);
      const Surface& from = *srcCanvas->surface;
      Surface& to = *destCanvas->surface;
      // Offset from a destination surface pixel to its source surface pixel, both in surface
      // coordinates.
      const int dx = srcCanvas->sx(sx) - destCanvas->sx(x), dy = srcCanvas->sy(sy) - destCanvas->sy(y);
      for (const RECT& r : area.rects())
        for (int py = r.top; py < r.bottom; ++py) {
          const int fy = py + dy;
          // Destination rows whose source row lies outside the source surface are left unchanged.
          if (fy < 0 || fy >= from.height()) continue;
          // Limits the columns of each row to those whose source column lies inside the source
          // surface width.
          const int first = std::max<int>(r.left, -dx), last = std::min<int>(r.right, from.width() - dx);
          if (first < last) std::copy(from.row(fy) + first + dx, from.row(fy) + last + dx, to.row(py) + first);
        }
      return TRUE;
    }
  }
  SourceBlock source;
  if (UsesSource(code)) {
    DeviceContext* src = LookupDc(srcDc);
    // An operation that reads the source fails without a source DC or with an empty source extent.
    if (!src || sw == 0 || sh == 0) return FALSE;
    auto srcCanvas = CanvasOf(*src);
    if (!srcCanvas) return FALSE;
    source = ReadSource(*src, *srcCanvas, *dest, *destCanvas, sx, sy, sw, sh);
  }
  // When the code uses no pattern, the sampler gets no brush, so no brush colours are converted.
  const BrushSampler pattern(*dest, *destCanvas, UsesPattern(code) ? dest->brush() : nullptr);
  // A pattern operation with a null or BS_NULL brush leaves the destination as it is but still
  // succeeds.
  if (UsesPattern(code) && !pattern.paints()) return TRUE;

  // The destination rectangle in surface coordinates, cut to the clip region; only its pixels are
  // written.
  const Region area = Region::Combine(SurfaceRect(*destCanvas, x, y, x + w, y + h), destCanvas->clip, RegionOp::And);
  const int left = destCanvas->sx(x), top = destCanvas->sy(y);
  Surface& surface = *destCanvas->surface;
  for (const RECT& r : area.rects())
    for (int py = r.top; py < r.bottom; ++py) {
      Pixel* row = surface.row(py);
      // source.width is nonzero only when a source was read, so operations without one skip the
      // mapping.
      const int srcRow = source.width ? MapOffset(py - top, h, sh, mirrorY) : 0;
      for (int px = r.left; px < r.right; ++px) {
        Pixel s = 0;
        if (source.width) {
          const std::size_t i = static_cast<std::size_t>(srcRow) * sw + MapOffset(px - left, w, sw, mirrorX);
          // Destination pixels whose source point lies off the source surface are skipped rather
          // than drawn with 0.
          if (!source.valid[i]) continue;
          s = source.pixels[i];
        }
        const Pixel p = pattern.brush ? pattern.at(px, py) : 0;
        // The existing destination pixel is the third operand, so operations such as XOR combine
        // with what is already there.
        row[px] = Rop3(code, p, s, row[px]);
      }
    }
  return TRUE;
}

}  // namespace

// A monochrome canvas takes only black or white, chosen by luminance; a colour canvas drops the
// COLORREF's top byte before converting.
Pixel DevicePixel(const Canvas& canvas, COLORREF color) {
  if (canvas.monochrome) return IsWhiteOnMonochrome(color) ? kWhitePixel : kBlackPixel;
  return PixelFromColor(color & 0xFFFFFF);
}

void PaintSolid(const Canvas& canvas, const Region& area, Pixel pixel) {
  // The area is in surface coordinates and is cut to the canvas clip before filling.
  const Region clipped = Region::Combine(area, canvas.clip, RegionOp::And);
  for (const RECT& r : clipped.rects())
    for (int y = r.top; y < r.bottom; ++y) std::fill(canvas.surface->row(y) + r.left, canvas.surface->row(y) + r.right, pixel);
}

void PaintWithBrush(DeviceContext& dc, const Canvas& canvas, const Region& area, const BrushObject* brush) {
  const BrushSampler sampler(dc, canvas, brush);
  if (!sampler.paints()) return;
  // Non-pattern brushes fill with one colour, so the per-pixel sampling below runs only for
  // patterns.
  if (brush->style != BS_PATTERN) return PaintSolid(canvas, area, sampler.solid);
  const Region clipped = Region::Combine(area, canvas.clip, RegionOp::And);
  for (const RECT& r : clipped.rects())
    for (int y = r.top; y < r.bottom; ++y) {
      Pixel* row = canvas.surface->row(y);
      for (int x = r.left; x < r.right; ++x) row[x] = sampler.at(x, y);
    }
}

}  // namespace qh::gdi

using namespace qh::gdi;

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
  // The source rectangle has the same size as the destination, so no stretching happens.
  return Blit(dest, x, y, width, height, source, sourceX, sourceY, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop) {
  return Blit(dest, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, rop);
}

BOOL PatBlt(HDC dest, int x, int y, int width, int height, DWORD rop) {
  // PatBlt has no source, so any code that reads one fails.
  if (UsesSource((rop >> 16) & 0xFF)) return FALSE;
  return Blit(dest, x, y, width, height, nullptr, 0, 0, width, height, rop);
}

COLORREF GetPixel(HDC dc, int x, int y) {
  DeviceContext* context = LookupDc(dc);
  if (!context) return CLR_INVALID;
  auto canvas = CanvasOf(*context);
  if (!canvas) return CLR_INVALID;
  const int px = canvas->sx(x), py = canvas->sy(y);
  // Points outside the clip region read as CLR_INVALID.
  if (!canvas->clip.contains(px, py)) return CLR_INVALID;
  return ColorFromPixel(canvas->surface->at(px, py));
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  DeviceContext* context = LookupDc(dc);
  if (!context) return CLR_INVALID;
  auto canvas = CanvasOf(*context);
  if (!canvas) return CLR_INVALID;
  const int px = canvas->sx(x), py = canvas->sy(y);
  if (!canvas->clip.contains(px, py)) return CLR_INVALID;
  const Pixel p = DevicePixel(*canvas, color);
  canvas->surface->set(px, py, p);
  // Returns the colour actually stored, which on a monochrome canvas is black or white rather than
  // the requested colour.
  return ColorFromPixel(p);
}

// Paints the part of `rect` that `shape` picks with the brush; 0 for a bad DC, rectangle or brush.
template <class Shape>
static int PaintRect(HDC dc, const RECT* rect, HBRUSH brush, Shape shape) {
  DeviceContext* context = LookupDc(dc);
  BrushObject* b = LookupBrush(brush);
  if (!context || !rect || !b) return 0;
  auto canvas = CanvasOf(*context);
  if (!canvas) return 0;
  // An empty or inverted rectangle paints nothing but still returns 1.
  if (rect->right > rect->left && rect->bottom > rect->top) PaintWithBrush(*context, *canvas, shape(*canvas, *rect), b);
  return 1;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  return PaintRect(dc, rect, brush, [](const Canvas& c, const RECT& r) {
    return SurfaceRect(c, r.left, r.top, r.right, r.bottom);
  });
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  return PaintRect(dc, rect, brush, [](const Canvas& c, const RECT& r) {
    const Region outer = SurfaceRect(c, r.left, r.top, r.right, r.bottom);
    // The inner rectangle is one pixel in from each side, so the difference is a one-pixel frame;
    // for a rectangle two pixels wide or high the inner one is empty and the whole rectangle is
    // painted.
    const Region inner = SurfaceRect(c, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
    return Region::Combine(outer, inner, RegionOp::Diff);
  });
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  DeviceContext* context = LookupDc(dc);
  if (!rect || !context) return FALSE;
  auto canvas = CanvasOf(*context);
  if (!canvas) return FALSE;
  const auto invert = [&](int x, int y) {
    if ((x + y) % 2 != 0) return;  // the dots sit on a checkerboard, so corners and edges meet evenly
    const int px = canvas->sx(x), py = canvas->sy(y);
    // XOR with white inverts the pixel, so drawing the same focus rectangle twice restores what
    // was under it.
    if (canvas->clip.contains(px, py)) canvas->surface->set(px, py, canvas->surface->at(px, py) ^ kWhitePixel);
  };
  for (int x = rect->left; x < rect->right; ++x) {
    invert(x, rect->top);
    // Skipped when the rectangle is one row high, because inverting the same pixel twice would
    // undo it.
    if (rect->bottom - 1 > rect->top) invert(x, rect->bottom - 1);
  }
  // Covers only the rows strictly between top and bottom, since the loop above already inverted
  // the corner pixels.
  for (int y = rect->top + 1; y < rect->bottom - 1; ++y) {
    invert(rect->left, y);
    // Skipped when the rectangle is one column wide, for the same reason as the bottom row.
    if (rect->right - 1 > rect->left) invert(rect->right - 1, y);
  }
  return TRUE;
}

BOOL InvertRect(HDC dc, const RECT* rect) {
  if (!rect) return FALSE;
  // DSTINVERT uses neither pattern nor source, so it goes through PatBlt as a plain invert of the
  // destination.
  return PatBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, DSTINVERT);
}
