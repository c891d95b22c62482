// Event notifications through a real receiver: subscriptions, documents, held notifications, and a
// receiver that goes away.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "dblib/Song.h"
#include "jukebox/services/RemoteEvents.h"
#include "jukebox/remote/tests/ControlPortSupport.h"
#include "netlib/DeviceDescription.h"
#include "netlib/tests/PeerProcess.h"

using namespace remote::test;
using jukebox::test::Pump;

namespace {

// The device number the fixture's lookup answers for; every EventDocument hard-codes deviceID 5 to
// match it.
constexpr LONG kDevice = 5;

// Runs the peer script event_receiver.py with the record file's path; the receiver writes each
// notification it gets to that file, and with closeEach it is also given "close", which the
// jukebox then logs as a closed connection.
class EventReceiver {
 public:
  explicit EventReceiver(const std::string& record, bool closeEach = false) {
    std::vector<std::string> args{"python3", PeerScript("event_receiver.py"), record};
    if (closeEach) args.emplace_back("close");
    process = std::make_unique<PeerProcess>(args);
    // The peer's first output line is read as its listening port; std::atoi gives 0 for a line
    // that is not a number.
    port = std::atoi(process->ReadLine().c_str());
  }
  std::unique_ptr<PeerProcess> process;
  int port = 0;
};

class Events : public ::testing::Test {
 protected:
  // Order matters: the control port must be running before its Events() is reached, and the record
  // file must exist before any receiver is pointed at it.
  void SetUp() override {
    ASSERT_TRUE(port.Start());
    char path[] = "/tmp/qh-remote-events-XXXXXX";
    // mkstemp replaces the XXXXXX in path in place and creates the file; only the name is kept, so
    // the descriptor is closed at once and the empty file makes Received() return no lines until
    // something arrives.
    close(mkstemp(path));
    record = path;
    // The lambda reads `device` on every call, so a description made or replaced later by
    // PointDeviceAt is seen; any other number, or kDevice before a description exists, gives
    // nullptr.
    port.Control().Events().SetDeviceLookup([this](LONG number) { return number == kDevice ? device.get() : nullptr; });
  }
  void TearDown() override { unlink(record.c_str()); }
  // Replaces any earlier description, so a receiver on a new port takes over kDevice for the next
  // event.
  void PointDeviceAt(int receiverPort) {
    device = std::make_unique<CDeviceDescription>();
    device->SetProjectInfo(kDevice, "Panel", "Bar panel", "uid-5", "127.0.0.1", receiverPort, "");
  }
  // Rereads the whole record on each call, one entry per line, so counts grow as the receiver
  // appends.
  std::vector<std::string> Received() {
    std::ifstream in(record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The check is repeated after Pump so the result is the same whether Pump stopped on the
  // predicate or on its time limit.
  bool WaitForReceived(size_t count, int milliseconds = 10000) {
    Pump(milliseconds, [&] { return Received().size() >= count; });
    return Received().size() >= count;
  }
  CEventSubscriptions& Store() { return *port.Control().Subscriptions(); }

  ControlPortFixture port;
  std::string record;
  std::unique_ptr<CDeviceDescription> device;
};

// The "/events " prefix precedes the XML on each recorded line; `values` is appended as given, so
// callers pass already-escaped text.
std::string EventDocument(const char* name, LONG subscription, const std::string& values) {
  return "/events <?xml version=\"1.0\" encoding=\"iso-8859-1\"?><eventList><event><name>" + std::string(name) +
         "</name><deviceID>5</deviceID><subscriptionID>" + std::to_string(subscription) + "</subscriptionID>" + values +
         "</event></eventList>";
}

TEST_F(Events, EachSubscriptionGetsItsOwnNotification) {
  EventReceiver receiver(record);
  PointDeviceAt(receiver.port);
  // Subscription IDs are given out in order, so the two VolumeChanged subscriptions get 1 and 2
  // and PlayerStateChanged gets 3.
  ASSERT_EQ(Store().AddSubscription(kDevice, "VolumeChanged"), 1);
  ASSERT_EQ(Store().AddSubscription(kDevice, "VolumeChanged"), 2);
  ASSERT_EQ(Store().AddSubscription(kDevice, "PlayerStateChanged"), 3);
  // The players call the services' functions; the remote control is the sink behind them.
  FireVolumeChanged(1, 80);
  // Waiting for both volume lines before firing the state change fixes the order that lines[0..2]
  // is checked in.
  ASSERT_TRUE(WaitForReceived(2)) << port.env.LogText();
  FirePlayerStateChanged(2, "HW-PAUSED");
  ASSERT_TRUE(WaitForReceived(3));
  const auto lines = Received();
  EXPECT_EQ(lines[0], EventDocument("VolumeChanged", 1, "<value>1</value><value>80</value>"));
  EXPECT_EQ(lines[1], EventDocument("VolumeChanged", 2, "<value>1</value><value>80</value>"));
  EXPECT_EQ(lines[2], EventDocument("PlayerStateChanged", 3, "<value>2</value><value>HW-PAUSED</value>"));
  // find(' ') + 1 skips the "/events " prefix, so only the XML document is linted.
  for (const std::string& line : lines) EXPECT_EQ(XmlLintErrors(line.substr(line.find(' ') + 1)), "") << line;
  const std::string log = port.env.LogText();
  EXPECT_NE(log.find("SendXMLCommand:: Device: 5 XML: [<?xml"), std::string::npos);
}

TEST_F(Events, SongChangedCarriesSixEscapedValues) {
  EventReceiver receiver(record);
  PointDeviceAt(receiver.port);
  ASSERT_GT(Store().AddSubscription(kDevice, "SongChanged"), 0);
  tSong song;
  song.SongID = 12;
  // The name and artist hold &, <, > and " so the expected document shows each one escaped; the
  // length stays the raw 181500 milliseconds.
  song.SongName = "Rock & <Roll>";
  song.SongArtist = "The \"Band\"";
  song.SongAlbumName = "Live";
  song.SongLengthMS = 181500;
  FireSongChanged(0, song);
  ASSERT_TRUE(WaitForReceived(1));
  const std::string changed = EventDocument("SongChanged", 1,
                                            "<value>0</value><value>12</value><value>Rock &amp; &lt;Roll&gt;</value>"
                                            "<value>The &quot;Band&quot;</value><value>Live</value><value>181500</value>");
  EXPECT_EQ(Received()[0], changed);
  // Nobody subscribed to positions: the next subscribed event arrives right behind the first.
  FireSongPosChanged(0, 4500);
  FireSongChanged(0, song);
  ASSERT_TRUE(WaitForReceived(2));
  EXPECT_EQ(Received(), (std::vector<std::string>{changed, changed}));
}

TEST_F(Events, AnEndedConnectionThreadIsReplacedByANewOne) {
  EventReceiver receiver(record);
  PointDeviceAt(receiver.port);
  ASSERT_GT(Store().AddSubscription(kDevice, "SongPosChanged"), 0);
  FireSongPosChanged(0, 1000);
  ASSERT_TRUE(WaitForReceived(1));
  // Every outbound thread ends (as after a lock time-out or a failed wait); the device's entry stays.
  ASSERT_TRUE(port.Control().Events().Connections().CloseAll());
  FireSongPosChanged(0, 2000);
  ASSERT_TRUE(WaitForReceived(2)) << port.env.LogText();
  EXPECT_NE(Received()[1].find("<value>2000</value>"), std::string::npos);
}

TEST_F(Events, AReceiverThatClosesIsReachedAgainOnTheNextEvent) {
  EventReceiver receiver(record, true);
  PointDeviceAt(receiver.port);
  ASSERT_GT(Store().AddSubscription(kDevice, "VolumeChanged"), 0);
  // Counts each log occurrence of the close message, searching again from one past the last hit.
  const auto closes = [&] {
    const std::string log = port.env.LogText();
    size_t count = 0;
    for (size_t at = log.find("has closed its connection."); at != std::string::npos;
         at = log.find("has closed its connection.", at + 1))
      ++count;
    return count;
  };
  for (int volume = 1; volume <= 3; ++volume) {
    FireVolumeChanged(0, volume);
    ASSERT_TRUE(WaitForReceived(static_cast<size_t>(volume))) << port.env.LogText();
    // The next event comes once the jukebox has seen the receiver close.
    Pump(30000, [&] { return closes() >= static_cast<size_t>(volume); });
    ASSERT_GE(closes(), static_cast<size_t>(volume)) << port.env.LogText();
  }
}

TEST_F(Events, AVanishedReceiverDoesNotStallTheJukebox) {
  // Held by unique_ptr so the receiver process can be ended partway through the test.
  auto receiver = std::make_unique<EventReceiver>(record);
  PointDeviceAt(receiver->port);
  ASSERT_GT(Store().AddSubscription(kDevice, "SongPosChanged"), 0);
  FireSongPosChanged(0, 1);
  ASSERT_TRUE(WaitForReceived(1));
  receiver.reset();  // the device goes away
  const auto start = std::chrono::steady_clock::now();
  // 200 events with a 5 ms pump after each spread the firing over about a second.
  for (int i = 0; i < 200; ++i) {
    FireSongPosChanged(0, 100 + i);
    Pump(5);  // the events come over a second, as a playing song's positions do
  }
  // A control request still answered 200 OK, and the 15-second bound, show that the unreachable
  // device did not block the port.
  const PeerResult answer = port.Post("/control", "<action><actionName>Anyone</actionName></action>");
  EXPECT_NE(answer.output.find("200 OK"), std::string::npos) << answer.output;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  // What is held for the device stays bounded however long it stays away.
  EXPECT_LE(port.Control().Events().HeldCount(kDevice), CHeldNotifications::kDefaultCapacity);
  // Once what was held for it has been given up (its connects refused), a device back at a new address
  // gets the next event.
  Pump(30000, [&] { return port.Control().Events().HeldCount(kDevice) == 0; });
  ASSERT_EQ(port.Control().Events().HeldCount(kDevice), 0) << port.env.LogText();
  // The same record file is used, so the first event's line is still there and the 999
  // notification makes the count 2.
  EventReceiver again(record);
  PointDeviceAt(again.port);
  FireSongPosChanged(0, 999);
  ASSERT_TRUE(WaitForReceived(2, 15000)) << port.env.LogText();
  EXPECT_NE(Received().back().find("<value>999</value>"), std::string::npos);
}

TEST_F(Events, ARefusedConnectionDiscardsWhatWasHeld) {
  EventReceiver receiver(record);
  // The port is copied before the process is reset, so the device points at a port where nothing
  // listens.
  const int closedPort = receiver.port;
  receiver.process.reset();  // nothing listens there now
  PointDeviceAt(closedPort);
  ASSERT_GT(Store().AddSubscription(kDevice, "VolumeChanged"), 0);
  FireVolumeChanged(0, 10);
  // The notification is counted as held as soon as it is fired, before the refused connect
  // discards it.
  EXPECT_EQ(port.Control().Events().HeldCount(kDevice), 1);
  Pump(30000, [&] { return port.env.LogText().find("had 1 pending commands which were marked complete.") != std::string::npos; });
  EXPECT_NE(port.env.LogText().find("had 1 pending commands which were marked complete."), std::string::npos)
      << port.env.LogText();
  EXPECT_EQ(port.Control().Events().HeldCount(kDevice), 0);
}

// A device whose name does not resolve is as unreachable as one that refuses: what was held for it is
// discarded as soon as the connection fails, not kept for a connection that cannot come.
TEST_F(Events, AnUnresolvableDeviceDiscardsWhatWasHeld) {
  device = std::make_unique<CDeviceDescription>();
  // Names under the reserved .invalid top-level domain never resolve.
  device->SetProjectInfo(kDevice, "Panel", "Bar panel", "uid-5", "nohost.invalid", 80, "");
  ASSERT_GT(Store().AddSubscription(kDevice, "VolumeChanged"), 0);
  FireVolumeChanged(0, 10);
  EXPECT_EQ(port.Control().Events().HeldCount(kDevice), 1);
  const char* discarded = "had 1 pending commands which were marked complete.";
  Pump(30000, [&] { return port.env.LogText().find(discarded) != std::string::npos; });
  EXPECT_NE(port.env.LogText().find(discarded), std::string::npos) << port.env.LogText();
  EXPECT_EQ(port.Control().Events().HeldCount(kDevice), 0);
}

// PointDeviceAt is never called, so the lookup returns nullptr even for kDevice; device 99 with a
// document is expected to give -1, kDevice with an empty document -3, and no connection is opened.
TEST_F(Events, DevicesOutsideTheProjectGetNothing) {
  ASSERT_GT(Store().AddSubscription(99, "VolumeChanged"), 0);
  EXPECT_EQ(port.Control().Events().FireEvent(EVENT_VOLUME_CHANGED, {"0", "1"}), 1);
  EXPECT_EQ(port.Control().Events().SendEventToSubscribers(99, "<event/>"), -1);
  EXPECT_EQ(port.Control().Events().SendEventToSubscribers(kDevice, ""), -3);
  EXPECT_EQ(port.Control().Events().Connections().GetCount(), 0);
}

}  // namespace
