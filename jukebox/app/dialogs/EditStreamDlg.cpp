/*
 * Edits one stream's output device and description. The device is either an audio renderer picked
 * by name from the system's renderer list, or a box address stored behind the "__XS:" prefix.
 * OnInitDialog splits the stored device string back into a radio choice and its control. The two
 * radio handlers enable whichever control belongs to the chosen kind. OnOK rebuilds the device
 * string and checks both fields before anything is written back to m_strDevice and
 * m_strDescription.
 */
#include "jukebox/app/dialogs/EditStreamDlg.h"

#include "jukebox/app/JukeboxIds.h"
#include "platform/core/StringTable.h"
#include "platform/media/DeviceEnum.h"
#include "platform/ui/AfxControls.h"
#include "platform/ui/MessageBox.h"

namespace {
constexpr UINT kInvalidAddress = 61328;
constexpr UINT kNeedDescription = 61329;
constexpr UINT kRefusedCharacters = 61433;
// Marks a device string as a box address rather than a renderer name; kBoxPrefixLength must stay
// equal to this string's length of 5.
constexpr const char* kBoxPrefix = "__XS:";
constexpr int kBoxPrefixLength = 5;
// A box device string carries at least a seven-character address after its prefix.
constexpr int kShortestBoxDevice = 12;
constexpr int kShortestAddress = 7, kLongestAddress = 15;
constexpr int kDescriptionLimit = 40;
}  // namespace

// True when the text holds any of these eight characters; OnOK refuses the description then. An
// empty text gives false.
bool ValidateStreamName(const CString& text) { return text.FindOneOf("<>&'\"*|?") >= 0; }

BEGIN_MESSAGE_MAP(CEditStreamDlg, CDialog)
  ON_BN_CLICKED(CEditStreamDlg::kDirectX, OnDirectX)
  ON_BN_CLICKED(CEditStreamDlg::kExstreamer, OnExstreamer)
END_MESSAGE_MAP()

BOOL CEditStreamDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CString caption;
  caption.Format("Edit Stream %d", m_nStream);
  SetWindowText(caption.GetString());
  static_cast<CEdit*>(GetDlgItem(kDescription))->LimitText(kDescriptionLimit);
  static_cast<CEdit*>(GetDlgItem(kAddress))->LimitText(kLongestAddress);
  SetDlgItemText(kDescription, m_strDescription.GetString());
  FillAudioDevices();
  auto* renderers = static_cast<CComboBox*>(GetDlgItem(kRenderers));
  if (m_strDevice.Left(kBoxPrefixLength) != kBoxPrefix) {
    int entry = renderers->FindStringExact(-1, m_strDevice.GetString());
    // A stored name that is no longer listed falls back to the first renderer. With no renderers
    // at all, entry stays -1 and nothing is selected, which OnOK then refuses without a message.
    if (entry < 0 && renderers->GetCount() > 0) entry = 0;
    renderers->SetCurSel(entry);
    CheckRadioButton(kDirectX, kExstreamer, kDirectX);
    ChooseDeviceKind(false);
    // FALSE because ChooseDeviceKind has already put the focus on the enabled control.
    return FALSE;
  }
  if (m_strDevice.GetLength() > kShortestBoxDevice) {
    m_strAddress = m_strDevice.Mid(kBoxPrefixLength);
    SetDlgItemText(kAddress, m_strAddress.GetString());
    CheckRadioButton(kDirectX, kExstreamer, kExstreamer);
    ChooseDeviceKind(true);
    return FALSE;
  }
  return TRUE;  // a bare prefix ticks neither kind
}

void CEditStreamDlg::FillAudioDevices() {
  auto* renderers = static_cast<CComboBox*>(GetDlgItem(kRenderers));
  for (const qh::media::MediaDevice& device : qh::media::EnumerateDevices(CLSID_AudioRendererCategory))
    renderers->AddString(device.friendlyName.GetString());
}

void CEditStreamDlg::ChooseDeviceKind(bool exstreamer) {
  GetDlgItem(kAddress)->EnableWindow(exstreamer);
  GetDlgItem(kRenderers)->EnableWindow(!exstreamer);
  GotoDlgCtrl(GetDlgItem(exstreamer ? kAddress : kRenderers));
}

void CEditStreamDlg::OnDirectX() { ChooseDeviceKind(false); }
void CEditStreamDlg::OnExstreamer() { ChooseDeviceKind(true); }

void CEditStreamDlg::OnOK() {
  CString device;
  if (IsDlgButtonChecked(kDirectX) == BST_CHECKED) {
    auto* renderers = static_cast<CComboBox*>(GetDlgItem(kRenderers));
    const int entry = renderers->GetCurSel();
    if (entry < 0) return;
    renderers->GetLBText(entry, device);
  } else {
    CString address;
    GetDlgItemText(kAddress, address);
    // The edit's text limit set in OnInitDialog keeps typed text at 15 or fewer; the lower bound
    // refuses, for example, a 6-character address.
    if (address.GetLength() < kShortestAddress || address.GetLength() > kLongestAddress) {
      AfxMessageBox(StringTableText(kInvalidAddress).GetString(), MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    m_strAddress = address;
    device = CString(kBoxPrefix) + address;
  }
  CString description;
  GetDlgItemText(kDescription, description);
  if (description.IsEmpty()) {
    AfxMessageBox(StringTableText(kNeedDescription).GetString(), MB_OK | MB_ICONEXCLAMATION);
    GotoDlgCtrl(GetDlgItem(kDescription));
    return;
  }
  if (ValidateStreamName(description)) {
    AfxMessageBox(StringTableText(kRefusedCharacters).GetString(), MB_OK | MB_ICONEXCLAMATION);
    GotoDlgCtrl(GetDlgItem(kDescription));
    return;
  }
  // Reached only when every check passed, so a refused OK leaves the stored device and description
  // as they were.
  m_strDevice = device;
  m_strDescription = description;
  EndDialog(IDOK);
}
