/*
 * Turns player changes into event documents and delivers them to subscribed devices. FireEvent
 * builds one <event> per subscription, and SendEventToSubscribers wraps it in an eventList
 * document and hands it to the device's outbound connection. A document the connection cannot take
 * yet (result 0) is held for that device. The connection notices posted to the window decide what
 * happens to held documents: an idle link resends them, and a closed socket or an error the
 * connections give up on discards them. Held documents are keyed by device number, found from a
 * connection thread's id through the device connections.
 */
#include "jukebox/remote/RemoteEvents.h"

#include "dblib/Song.h"
#include "netlib/DeviceDescription.h"
#include "netlib/HttpConnectionThread.h"
#include "netlib/ThreadBlocks.h"
#include "platform/xml/XmlText.h"

namespace {

// Only for log lines; the thread id is shown in hexadecimal, e.g. 0x1a2c.
CString ClientText(DWORD threadId) {
  CString text;
  text.Format("Client thread 0x%lx", static_cast<unsigned long>(threadId));
  return text;
}

}  // namespace

CString BuildEventXml(const CString& eventName, LONG deviceNumber, LONG subscriptionId,
                      const std::vector<CString>& values) {
  // Name and values are XML-escaped. The device number is written unsigned, so a negative number
  // would show as a large decimal, while the subscription id keeps its sign.
  CString text = "<event><name>" + XmlEscapeText(eventName) + "</name>";
  text += "<deviceID>" + Decimal(static_cast<DWORD>(deviceNumber)) + "</deviceID>";
  CString id;
  id.Format("%ld", subscriptionId);
  text += "<subscriptionID>" + id + "</subscriptionID>";
  // One <value> per entry, in the order given; the meaning of each value is its position, so
  // callers must keep the order.
  for (const CString& value : values) text += "<value>" + XmlEscapeText(value) + "</value>";
  return text + "</event>";
}

// m_devices is declared after m_logger and m_connections, so both exist when it takes the
// connections and its logging lambda; the lambda captures this.
CRemoteEvents::CRemoteEvents(HWND owner, UINT clientMessage, RemoteLogger logger)
    : m_logger(std::move(logger)),
      m_devices(m_connections, "/events", {"SendXMLNotification", "ReSendXMLNotification"},
                [this](const CString& text) { Log("E", text); }) {
  m_connections.SetOwner(owner, clientMessage);
}

// Closing in the body stops the outbound connections while the members they use still exist.
CRemoteEvents::~CRemoteEvents() { CloseAll(); }

void CRemoteEvents::Log(const char* severity, const CString& text) const {
  if (m_logger) m_logger(severity, "Main", text);
}

void CRemoteEvents::FireSongChanged(int zone, const tSong& song) {
  // Six values, in this order: zone, song id, name, artist, album, length in ms.
  FireEvent(EVENT_SONG_CHANGED, {Decimal(zone), Decimal(song.SongID), song.SongName, song.SongArtist,
                                 song.SongAlbumName, Decimal(song.SongLengthMS)});
}

// One document per subscription, not per device: a device with two subscriptions to the event gets
// it twice, each with its own subscription id. The count is of documents handed on, whatever each
// send returned.
int CRemoteEvents::FireEvent(LONG eventType, const std::vector<CString>& values) {
  const CString name = EventNameFromType(eventType);
  int handedOn = 0;
  for (const CEventSubscription* subscription : m_subscriptions.SubscribersOf(eventType)) {
    const LONG device = subscription->GetDeviceNumber();
    SendEventToSubscribers(device, BuildEventXml(name, device, subscription->GetId(), values));
    ++handedOn;
  }
  return handedOn;
}

CDeviceDescription* CRemoteEvents::GetSelectedDevice(LONG deviceNumber) {
  return m_lookup ? m_lookup(deviceNumber) : nullptr;
}

LONG CRemoteEvents::SendEventToSubscribers(LONG deviceNumber, const CString& eventText) {
  // -3 for an empty event and -1 when the device number has no description; nothing is held in
  // either case.
  if (eventText.IsEmpty()) return -3;
  const CString document = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><eventList>" + eventText + "</eventList>";
  CDeviceDescription* device = GetSelectedDevice(deviceNumber);
  if (!device) return -1;
  // The service port is cut to its low 16 bits. A result of 0 means the connection could not take
  // the document yet, so it is held and resent when the link goes idle.
  const LONG result = SendXMLNotification(deviceNumber, device->GetServiceAddress(),
                                          static_cast<WORD>(device->GetServicePort() & 0xFFFF), document);
  if (result == 0) m_held.Hold(deviceNumber, document);
  return result;
}

LONG CRemoteEvents::SendXMLNotification(LONG deviceNumber, const CString& address, WORD port, const CString& document) {
  Log("I", "SendXMLCommand:: Device: " + Decimal(static_cast<DWORD>(deviceNumber)) + " XML: [" + document + "]");
  const auto device = static_cast<DWORD>(deviceNumber);
  DWORD threadId = 0;
  // Documents still held from before the connection came up go first, so the device sees the events
  // in the order they happened.
  if (m_devices.Find(device, threadId) && m_connections.GetState(threadId) == CONNECTION_CONNECTED) SendHeld(threadId);
  return m_devices.Send(device, address, port, document);
}

void CRemoteEvents::ReSendXMLNotification(LONG deviceNumber, const CString& document) {
  m_devices.Resend(static_cast<DWORD>(deviceNumber), document);
}

// Counts before forgetting; the number is used only for the log line.
int CRemoteEvents::DiscardHeld(DWORD threadId) {
  const auto device = static_cast<LONG>(m_devices.DeviceOf(threadId));
  const int count = m_held.Count(device);
  m_held.Forget(device);
  return count;
}

void CRemoteEvents::SendHeld(DWORD threadId) {
  const auto device = static_cast<LONG>(m_devices.DeviceOf(threadId));
  // Take hands the held documents over, and each goes out through Resend without being logged.
  for (const CString& document : m_held.Take(device)) ReSendXMLNotification(device, document);
}

void CRemoteEvents::ProcessClientThreadStatus(WPARAM code, LPARAM block) {
  switch (code) {
    case NOTICE_INFO: {
      // Each pointer case wraps or deletes the block, so it is freed on that path even while
      // exiting.
      std::unique_ptr<CHttpNotice> notice(reinterpret_cast<CHttpNotice*>(block));
      if (!notice || m_exiting) break;
      // A closed socket drops what the device still had held; an idle link sends it.
      if (notice->m_linkState == LINK_NO_SOCKET) {
        Log("W", ClientText(notice->m_threadId) + " has closed its connection.");
        const int count = DiscardHeld(notice->m_threadId);
        Log("W", ClientText(notice->m_threadId) + " had " + Decimal(count) + " pending commands which were marked complete.");
      } else if (notice->m_linkState == LINK_IDLE) {
        SendHeld(notice->m_threadId);
      }
      break;
    }
    case NOTICE_ERROR: {
      std::unique_ptr<CHttpNotice> notice(reinterpret_cast<CHttpNotice*>(block));
      if (!notice) break;
      Log("E", ClientText(notice->m_threadId) + " has generated error code - " + Decimal(notice->m_code) + " (" +
                   notice->m_text + ")");
      // Held documents are dropped only when the device connections give up after this error;
      // otherwise they wait for the link.
      if (m_devices.GiveUpAfterError(notice->m_threadId, notice->m_code)) {
        const int count = DiscardHeld(notice->m_threadId);
        Log("E", ClientText(notice->m_threadId) + " had " + Decimal(count) + " pending commands which were marked complete.");
      }
      break;
    }
    case NOTICE_RESPONSE: {
      std::unique_ptr<CHttpResponse> response(reinterpret_cast<CHttpResponse*>(block));
      if (response) Log("I", ClientText(response->m_threadId) + " received HTTP response " + Decimal(response->m_status));
      break;
    }
    // These notices need no action and are only freed, each as the type it was posted as.
    case NOTICE_REQUEST: delete reinterpret_cast<CHttpResponse*>(block); break;
    case NOTICE_WRITTEN:
    case NOTICE_SESSION: delete reinterpret_cast<CHttpNotice*>(block); break;
    case NOTICE_THREAD_ENDING: {
      // Here the LPARAM carries the thread id itself rather than a block, so nothing is freed; an
      // id of 0 is not logged.
      const auto threadId = static_cast<DWORD>(block);
      if (threadId != 0 && !m_exiting) Log("I", ClientText(threadId) + " is exiting.");
      break;
    }
    default: Log("E", "Client thread 0x???????? generated an invalid notification type."); break;
  }
}

void CRemoteEvents::CloseAll() { m_devices.CloseAll(); }
