// The shipped skin artwork on real skin buttons in each of their looks; the picture is written to
// <build>/snapshots/skin-buttons.png for people to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "jukebox/zones/SkinButton.h"
#include "jukebox/zones/SkinListBox.h"
#include "jukebox/zones/tests/SkinTestSupport.h"
#include "platform/ui/Input.h"
#include "platform/ui/gdi/BitmapResources.h"
#include "platform/ui/gdi/Png.h"
#include "platform/ui/gdi/Snapshot.h"

namespace {

using jukebox::test::PumpPending;

// The colour Gallery paints under every child; the pixel checks compare against it to find where a
// shaped button leaves the panel showing.
constexpr COLORREF kPanel = RGB(98, 98, 128);

// A plain panel to put the buttons on.
class Gallery : public CWnd {
 public:
  // A visible 600 x 236 popup, created in the constructor so the fixture's buttons can be created
  // as its children at once; its client reaches past every rect used below (the song list ends at
  // 590, 226).
  Gallery() { CreateEx(0, AfxRegisterWndClass(0), "Skin buttons", WS_POPUP | WS_VISIBLE, 0, 0, 600, 236, nullptr, nullptr); }
  // The fixture declares gallery_ before buttons_, so the buttons are destroyed first and this
  // window last.
  ~Gallery() override { DestroyWindow(); }

 protected:
  afx_msg void OnPaint() {
    CPaintDC dc(this);
    RECT all;
    GetClientRect(&all);
    // Every client pixel that no child covers reads back as kPanel.
    dc.FillSolidRect(&all, kPanel);
  }
  // Below its lines the song list shows the zone panel's grey, as a zone window colours it.
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
    // Only list-box colouring gets the grey brush; every other kind takes the default reply.
    if (kind == CTLCOLOR_LISTBOX) return listBackground_;
    return CWnd::OnCtlColor(dc, wnd, kind);
  }
  DECLARE_MESSAGE_MAP()

 private:
  // Kept as a member so the brush handle returned from OnCtlColor stays valid as long as the
  // window.
  CBrush listBackground_{RGB(162, 162, 162)};
};

BEGIN_MESSAGE_MAP(Gallery, CWnd)
  ON_WM_PAINT()
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

struct Placed {
  // The control id, then the bitmap resource ids for the up, down, hover and disabled faces, in
  // the order SetBitmapIds takes them.
  UINT id, up, down, hover, disabled;
  RECT rect;
  // Place acts on Latched and Disabled; Hover is made by the test with an injected mouse move, and
  // Normal needs nothing.
  enum Look { Normal, Hover, Latched, Disabled } look;
  // Plain gives no region; Chooser gives a 76 x 24 octagon with 4-pixel cut corners; Round gives a
  // 26 x 26 ellipse.
  enum Shape { Plain, Chooser, Round } shape;
};

class SkinGalleryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing first means only the source tree's bitmaps folder serves faces; TearDown clears
    // again so no later test inherits it.
    qh::gdi::ClearBitmapFolders();
    qh::gdi::AddBitmapFolder(std::string(QH_TEST_SOURCE_DIR) + "/resources/jukebox/bitmaps");
  }
  void TearDown() override { qh::gdi::ClearBitmapFolders(); }

  CSkinButton& Place(const Placed& p) {
    // Each button lives behind a unique_ptr, so its address stays fixed as the vector grows and
    // the returned reference (and `hovered`) stays valid.
    buttons_.push_back(std::make_unique<CSkinButton>());
    CSkinButton& b = *buttons_.back();
    // For Plain the region is never created, so GetSafeHandle is null and the unshaped
    // SetBitmapIds is used.
    CRgn shape;
    if (p.shape == Placed::Chooser) {
      // The region spans x 0..76 and y 0..24, so a chooser's top-left pixel and every row below 24
      // fall outside it.
      const POINT cut[] = {{4, 0}, {72, 0}, {76, 4}, {76, 20}, {72, 24}, {4, 24}, {0, 20}, {0, 4}};
      shape.CreatePolygonRgn(cut, 8, ALTERNATE);
    } else if (p.shape == Placed::Round) {
      shape.CreateEllipticRgn(0, 0, 26, 26);
    }
    if (shape.GetSafeHandle()) b.SetBitmapIdsAndShape(p.up, p.down, p.hover, p.disabled, &shape);
    else b.SetBitmapIds(p.up, p.down, p.hover, p.disabled);
    // The faces are set before Create; EXPECT rather than ASSERT because this helper returns a
    // reference.
    EXPECT_TRUE(b.Create(AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, p.rect, &gallery_, p.id));
    // A latched face is the one the orange check at the end expects.
    if (p.look == Placed::Latched) b.SetState(1);
    if (p.look == Placed::Disabled) b.EnableWindow(FALSE);
    return b;
  }

  Gallery gallery_;
  std::vector<std::unique_ptr<CSkinButton>> buttons_;
};

TEST_F(SkinGalleryTest, ShippedArtworkShowsEveryLook) {
  // Five 57-wide transport buttons side by side in the row y 10..50, for example the second from x
  // 67 to 124.
  const std::vector<Placed> transport = {
      {108, 424, 425, 518, 519, {10, 10, 67, 50}, Placed::Latched, Placed::Plain},
      {109, 427, 426, 521, 524, {67, 10, 124, 50}, Placed::Normal, Placed::Plain},
      {101, 428, 429, 520, 430, {124, 10, 181, 50}, Placed::Hover, Placed::Plain},
      {107, 419, 420, 516, 421, {181, 10, 238, 50}, Placed::Normal, Placed::Plain},
      {124, 416, 417, 517, 418, {238, 10, 295, 50}, Placed::Disabled, Placed::Plain},
  };
  // The rects are 38 high but start 30 apart, so they overlap; each 24-high region still leaves a
  // 6-pixel panel strip between neighbours.
  const std::vector<Placed> choosers = {
      {104, 508, 507, 505, 506, {10, 62, 86, 100}, Placed::Normal, Placed::Chooser},
      {103, 504, 503, 501, 502, {10, 92, 86, 130}, Placed::Latched, Placed::Chooser},
      {100, 496, 495, 493, 494, {10, 122, 86, 160}, Placed::Normal, Placed::Chooser},
      {125, 492, 491, 489, 490, {10, 152, 86, 190}, Placed::Disabled, Placed::Chooser},
      {105, 500, 499, 497, 498, {10, 182, 86, 220}, Placed::Normal, Placed::Chooser},
  };
  // The round buttons' rects are exactly the 26 x 26 of their ellipse, so the rect's corner lies
  // outside the shape.
  const std::vector<Placed> panel = {
      {111, 512, 511, 510, 509, {104, 70, 130, 96}, Placed::Latched, Placed::Round},
      {112, 512, 511, 510, 509, {104, 102, 130, 128}, Placed::Normal, Placed::Round},
      {600, 480, 479, 481, 482, {146, 70, 207, 100}, Placed::Normal, Placed::Plain},
      {601, 487, 486, 488, 482, {211, 70, 272, 100}, Placed::Latched, Placed::Plain},
      {602, 484, 483, 485, 482, {146, 104, 207, 134}, Placed::Normal, Placed::Plain},
      {603, 477, 476, 478, 482, {211, 104, 272, 134}, Placed::Disabled, Placed::Plain},
      {203, 687, 688, 688, 687, {290, 76, 338, 88}, Placed::Normal, Placed::Plain},
      {109, 451, 450, 449, 451, {366, 10, 382, 26}, Placed::Normal, Placed::Plain},
      {202, 448, 447, 446, 448, {330, 10, 346, 26}, Placed::Normal, Placed::Plain},
      {201, 445, 444, 443, 445, {348, 10, 364, 26}, Placed::Normal, Placed::Plain},
  };
  // Up, down and hover faces for each of eight zone buttons; they all share the disabled face 475,
  // passed in the loop below.
  const UINT zoneFaces[8][3] = {{454, 453, 452}, {457, 456, 455}, {458, 459, 459}, {462, 461, 460},
                                {465, 464, 463}, {468, 467, 466}, {471, 470, 469}, {474, 473, 472}};
  // Set to the transport button with id 101, the only Hover entry; checked non-null before the
  // mouse is injected.
  CSkinButton* hovered = nullptr;
  for (const auto* group : {&transport, &choosers, &panel})
    for (const Placed& p : *group) {
      CSkinButton& b = Place(p);
      if (p.look == Placed::Hover) hovered = &b;
    }
  for (int zone = 0; zone < 8; ++zone) {
    // Four buttons per row, 72 apart from x 96, and two rows 24 apart from y 150: zone 5 gets left
    // 168, top 174.
    const LONG left = 96 + (zone % 4) * 72, top = 150 + (zone / 4) * 24;
    // Zone 0 is latched, zones 1 and 2 normal, zones 3 to 7 disabled.
    Place({static_cast<UINT>(100 + zone), zoneFaces[zone][0], zoneFaces[zone][1], zoneFaces[zone][2], 475,
           {left, top, left + 60, top + 16}, zone == 0 ? Placed::Latched : zone < 3 ? Placed::Normal : Placed::Disabled,
           Placed::Plain});
  }
  // Parented on the gallery so Gallery::OnCtlColor supplies the grey under its lines.
  CSkinListBox songs;
  ASSERT_TRUE(songs.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
                               LBS_NOINTEGRALHEIGHT,
                           CRect(396, 10, 590, 226), &gallery_, 110));
  for (const char* line : {"01: Blue (Red)", "02: Rock & Roll (The Band)", "03: Night Train (Lanterns)",
                           "04: Paper Moon (Ada & the Owls)", "05: Slow Dance (Marigold)", "06: Northbound (Kite)",
                           "07: Harbour Lights (Seven Stones)", "08: Tin Roof (The Wrens)"})
    songs.AddString(line);
  // Line index 2 is drawn in rows 10 + 2 * 16 to 10 + 3 * 16, the band checked for orange below,
  // given 16-pixel lines.
  songs.SetCurSel(2);
  ASSERT_NE(hovered, nullptr);
  // The point (20, 20) is in the hovered button's own coordinates; pumping afterwards lets the
  // hover face be drawn before the snapshot.
  qh::ui::InjectMouseAt(*hovered, WM_MOUSEMOVE, 20, 20);
  PumpPending();

  auto picture = qh::gdi::SnapshotWindow(gallery_);
  ASSERT_TRUE(picture);
  const qh::gdi::Pixel panelPixel = qh::gdi::PixelFromColor(kPanel);
  // (104, 70) is the top-left of round button 111's rect, outside its ellipse, and (117, 83) its
  // centre.
  EXPECT_EQ(picture->at(104, 70), panelPixel) << "a round button's corner shows the panel";
  EXPECT_NE(picture->at(117, 83), panelPixel) << "its middle shows the button";
  // (10, 62) is the first chooser's top-left corner, inside the cut; (48, 72) lies in its body.
  EXPECT_EQ(picture->at(10, 62), panelPixel) << "a chooser's cut corner shows the panel";
  EXPECT_NE(picture->at(48, 72), panelPixel);
  EXPECT_EQ(picture->at(48, 92 + 26), panelPixel) << "below its 24-pixel shape a chooser shows the panel";
  // Orange marks a latched face; the hovered face is lighter than the normal one next to it.
  auto orangeIn = [&](const RECT& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (picture->at(x, y) == 0xFF8000u) ++n;
    return n;
  };
  EXPECT_GT(orangeIn(transport[0].rect), 0);
  EXPECT_GT(orangeIn(RECT{396, 10 + 2 * 16, 590, 10 + 3 * 16}), 0) << "the selected song line";
  // The normal button next to the latched one must show no orange at all.
  EXPECT_EQ(orangeIn(transport[1].rect), 0);
  // ColorFromPixel gives a COLORREF whose low byte is red; (130, 45) and (73, 45) lie 6 pixels in
  // from the left of the hovered button 101 and the normal button 109.
  EXPECT_GT(qh::gdi::ColorFromPixel(picture->at(130, 45)) & 0xFF, qh::gdi::ColorFromPixel(picture->at(73, 45)) & 0xFF);

  const std::string folder = std::string(QH_TEST_BINARY_DIR) + "/snapshots";
  // No error if the folder already exists.
  std::filesystem::create_directories(folder);
  std::string error;
  // WritePng fills `error` on failure, and the failure message prints it.
  EXPECT_TRUE(qh::gdi::WritePng(*picture, folder + "/skin-buttons.png", &error)) << error;
}

}  // namespace
