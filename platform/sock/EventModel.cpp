// The event model: which network events a socket has recorded, and the one watcher thread that
// notices them.
//
// Every event-selected socket has a record of what it may still report ("armed" events, the
// platform's re-enabling rules) and what it has recorded but not yet been asked about. The watcher
// sleeps in epoll over exactly the conditions that are armed; a socket with nothing armed is not
// watched at all, so a connection that waits for its owner does not make the watcher spin.
// The socket calls of this file re-arm events as the platform does (recv re-arms FD_READ, a blocked
// send FD_WRITE, accept FD_ACCEPT, connect FD_CONNECT).
//
// A thread that sleeps in WSAWaitForMultipleEvents on a socket's event watches that socket itself:
// it polls the socket beside the descriptors of the events it waits for (EventObject::BeginPoll),
// harvests what the poll found as the watcher would and signals the event. From its first such wait
// the socket is no longer in the watcher's set, so data for a connection wakes only the thread that
// reads it, not the watcher first and the thread after it. Every wait on a socket's event therefore
// goes through WSAWaitForMultipleEvents, as it does in the system's code.
//
// Each socket's watch is one-shot: a report switches it off in the kernel by itself, and only a
// condition still armed after the harvest switches it on again. So a harvest that disarms what it
// found costs no system call, re-arming costs one, and a socket stays in the epoll set until it is
// closed (closing it takes it out).
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/core/HostThread.h"
#include "platform/sock/WinSock2.h"

namespace {

struct SocketRecord {
  SOCKET fd = INVALID_SOCKET;
  std::uint32_t generation = 0;
  long mask = 0;
  std::shared_ptr<qh::EventObject> event;
  bool connected = false;
  bool connectPending = false;
  bool readArmed = true;
  bool writeArmed = false;
  bool acceptArmed = true;
  bool closeReported = false;
  // Selected for FD_ACCEPT before listen() was called: checked again until it listens.
  bool awaitingListen = false;
  bool listening = false;  // once a socket listens it keeps listening: asked until then only
  // The peer's end (or an error) was read: its readiness never clears, so it is watched no more; a
  // reply still being sent keeps its write watch.
  bool readEnded = false;
  // The owner's recv read the peer's end: nothing follows it, so FD_READ is never recorded again,
  // whatever a later look at the socket finds (a hang-up, a stale report).
  bool endRead = false;
  // A hang-up that reported nothing new: stay out of the watch set until a call re-arms something.
  bool parked = false;
  // Made by accept: a connected, non-blocking socket, so its selection need not ask the system.
  bool acceptedHere = false;
  // Watched by the thread that waits on its event (see DirectWait), never by the watcher.
  bool watchedByWaiter = false;
  bool waiterPolling = false;   // the waiter is in poll() for the events below
  short waiterPollEvents = 0;
  bool registered = false;    // in the epoll set (its watch may be switched off)
  std::uint32_t watched = 0;  // the watch switched on now (0 = none)
  long recorded = 0;
  int errors[FD_MAX_EVENTS] = {};
};

class EventWatcher {
 public:
  static EventWatcher& Instance() {
    static EventWatcher* watcher = new EventWatcher;  // lives as long as the process
    return *watcher;
  }

  int Select(SOCKET s, WSAEVENT eventHandle, long mask);
  int Enumerate(SOCKET s, WSAEVENT eventHandle, WSANETWORKEVENTS* out);
  // `ended`: the recv read the peer's end.
  void AfterRecv(SOCKET s, bool ended);
  void AfterSend(SOCKET s, bool wouldBlock);
  // `accepted`: the connection accept returned (INVALID_SOCKET when none).
  void AfterAccept(SOCKET s, SOCKET accepted);
  void AfterConnect(SOCKET s, bool connected, bool pending);
  void Forget(SOCKET s);

  // A wait on events of which some are sockets' (see the file's head); for events of no socket it
  // is an ordinary wait. Returns nullopt for objects that are not plain events: the caller waits.
  std::optional<DWORD> DirectWait(std::span<const qh::KernelObjectPtr> events, DWORD milliseconds);

 private:
  struct DirectWatch {
    SOCKET fd;
    std::uint32_t generation;
    short events;  // for poll
  };
  // The sockets selected with one of `events` and what each waits for now; they are taken out of
  // the watcher's set. False when one of them cannot be watched so (it waits for listen()).
  bool DirectWatchesLocked(std::span<const qh::KernelObjectPtr> events, std::vector<DirectWatch>& watches);
  // The same conditions in poll's terms and back.
  static short PollEventsOf(std::uint32_t wanted);
  static std::uint32_t EpollEventsOf(short revents);
  // Records what a waiter's poll found on a socket (no events: it ended without finding anything);
  // returns the event to signal.
  std::shared_ptr<qh::EventObject> HarvestDirectLocked(const DirectWatch& watch, short revents);
  // A waiter that cannot poll (no descriptor for its events) hands the socket back to the watcher.
  void GiveBackToWatcherLocked(const DirectWatch& watch);
  EventWatcher();
  void Run();
  // Records what `revents` tells; returns the event to signal (after the lock is released: waking a
  // thread under the watcher's lock would hold up every other socket call meanwhile).
  // `fresh`: the readiness was polled just now by the thread that reads the socket, so readable
  // without a hang-up means data (the watcher's may be stale and is checked).
  std::shared_ptr<qh::EventObject> HarvestLocked(SocketRecord& record, std::uint32_t revents, bool fresh = false);
  void UpdateWatchLocked(SocketRecord& record);
  static std::uint32_t WantedEvents(const SocketRecord& record);
  SocketRecord* FindLocked(SOCKET s) {
    auto it = records_.find(s);
    return it == records_.end() ? nullptr : it->second.get();
  }
  // A fresh record for `s`, in place of one a socket of the same number left behind.
  SocketRecord& NewRecordLocked(SOCKET s);
  // The watcher's descriptors and its thread, made by the first selection: 0, or the error of the
  // selection when the host will not give them (WSAEMFILE or WSAENFILE at the open-file limits,
  // WSAENOBUFS for the thread), to be asked again by the next one. A watcher without its epoll set
  // or its wake-up would take sockets it never hears.
  int StartLocked();

  std::mutex lock_;
  std::unordered_map<SOCKET, std::unique_ptr<SocketRecord>> records_;
  // Which socket an event was selected for last (for a wait that names only the event).
  std::unordered_map<const qh::KernelObject*, SOCKET> socketOfEvent_;
  std::uint32_t nextGeneration_ = 1;
  int epoll_ = -1;
  int wake_ = -1;  // eventfd that makes the watcher look at sockets waiting for listen()
  int awaitingListen_ = 0;
  bool running_ = false;
};

bool IsListening(SOCKET fd) {
  int listening = 0;
  socklen_t length = sizeof(listening);
  return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening != 0;
}

EventWatcher::EventWatcher() = default;

int EventWatcher::StartLocked() {
  if (running_) return 0;
  if (epoll_ < 0 && (epoll_ = epoll_create1(EPOLL_CLOEXEC)) < 0) return WsaErrorFromErrno(errno);
  if (wake_ < 0) {
    if ((wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) < 0) return WsaErrorFromErrno(errno);
    epoll_event interest{};
    interest.events = EPOLLIN;
    interest.data.u64 = ~0ull;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &interest) != 0) {
      const int error = errno;
      close(wake_);
      wake_ = -1;
      return WsaErrorFromErrno(error);
    }
  }
  running_ = qh::StartDetachedThread([this] { Run(); });
  return running_ ? 0 : WSAENOBUFS;
}

void EventWatcher::Run() {
  epoll_event ready[64];
  // A socket selected for FD_ACCEPT before listen() gives no sign when it starts listening; while
  // there are such sockets the watcher looks at them every few milliseconds.
  constexpr int kListenCheckMs = 20;
  for (;;) {
    int timeout;
    {
      std::lock_guard guard(lock_);
      timeout = awaitingListen_ > 0 ? kListenCheckMs : -1;
    }
    int count = epoll_wait(epoll_, ready, 64, timeout);
    if (count < 0) {
      if (errno == EINTR) continue;
      return;
    }
    std::vector<std::shared_ptr<qh::EventObject>> toSignal;
    std::unique_lock guard(lock_);
    if (awaitingListen_ > 0)
      for (auto& [fd, record] : records_)
        if (record->awaitingListen) UpdateWatchLocked(*record);
    for (int i = 0; i < count; ++i) {
      if (ready[i].data.u64 == ~0ull) {
        std::uint64_t drained;
        while (read(wake_, &drained, sizeof(drained)) > 0) {
        }
        continue;
      }
      SOCKET fd = static_cast<SOCKET>(ready[i].data.u64 & 0xFFFFFFFFu);
      auto generation = static_cast<std::uint32_t>(ready[i].data.u64 >> 32);
      SocketRecord* record = FindLocked(fd);
      if (record == nullptr || record->generation != generation) continue;  // closed meanwhile
      record->watched = 0;  // the report switched the one-shot watch off
      if (auto event = HarvestLocked(*record, ready[i].events)) toSignal.push_back(std::move(event));
    }
    guard.unlock();
    for (const auto& event : toSignal) event->Set();
  }
}

std::uint32_t EventWatcher::WantedEvents(const SocketRecord& r) {
  if (r.parked || r.mask == 0) return 0;
  std::uint32_t wanted = 0;
  if ((r.mask & FD_ACCEPT) && r.acceptArmed && !r.awaitingListen) wanted |= EPOLLIN;
  if (r.connectPending) return wanted | EPOLLOUT;
  if (!r.connected) return wanted;  // an unconnected socket reads as hung up: do not watch it
  if ((r.mask & FD_WRITE) && r.writeArmed) wanted |= EPOLLOUT;
  if ((r.mask & FD_READ) && r.readArmed && !r.readEnded) wanted |= EPOLLIN;
  if ((r.mask & FD_CLOSE) && !r.closeReported) wanted |= EPOLLRDHUP;
  return wanted;
}

void EventWatcher::UpdateWatchLocked(SocketRecord& record) {
  if (record.watchedByWaiter) {
    if (record.registered) {
      epoll_ctl(epoll_, EPOLL_CTL_DEL, record.fd, nullptr);
      record.registered = false;
      record.watched = 0;
    }
    // Another thread armed something the waiter's poll does not look for: a set event makes it
    // look again (it finds no network event recorded, as after any wake-up without one).
    if (record.waiterPolling && record.event && (PollEventsOf(WantedEvents(record)) & ~record.waiterPollEvents) != 0) {
      record.waiterPolling = false;
      record.event->Set();
    }
    return;
  }
  // An unconnected socket that does not listen yet reads as hung up: leave it out until it listens.
  if ((record.mask & FD_ACCEPT) && !record.listening && !record.connected && !record.connectPending)
    record.listening = IsListening(record.fd);
  bool awaiting = (record.mask & FD_ACCEPT) && !record.connected && !record.connectPending && !record.listening;
  if (awaiting != record.awaitingListen) {
    awaitingListen_ += awaiting ? 1 : -1;
    record.awaitingListen = awaiting;
    if (awaiting) {
      std::uint64_t one = 1;
      if (write(wake_, &one, sizeof(one)) < 0) {
        // the watcher is awake already
      }
    }
  }
  std::uint32_t wanted = WantedEvents(record);
  if (wanted == record.watched) return;
  if (wanted == 0) {
    // Switched on and no longer wanted (a selection changed or ended): only leaving the set stops it.
    epoll_ctl(epoll_, EPOLL_CTL_DEL, record.fd, nullptr);
    record.registered = false;
    record.watched = 0;
    return;
  }
  epoll_event interest{};
  interest.events = wanted | EPOLLONESHOT;
  interest.data.u64 = (static_cast<std::uint64_t>(record.generation) << 32) | static_cast<std::uint32_t>(record.fd);
  // A socket closed behind the model's back can leave its number in the set, or a socket of another
  // number's: each failure is answered with the other call.
  if (record.registered) {
    if (epoll_ctl(epoll_, EPOLL_CTL_MOD, record.fd, &interest) != 0 && errno == ENOENT)
      epoll_ctl(epoll_, EPOLL_CTL_ADD, record.fd, &interest);
  } else if (epoll_ctl(epoll_, EPOLL_CTL_ADD, record.fd, &interest) != 0 && errno == EEXIST) {
    epoll_ctl(epoll_, EPOLL_CTL_MOD, record.fd, &interest);
  }
  record.registered = true;
  record.watched = wanted;
}

SocketRecord& EventWatcher::NewRecordLocked(SOCKET s) {
  auto& slot = records_[s];
  if (slot && slot->awaitingListen) --awaitingListen_;
  slot = std::make_unique<SocketRecord>();
  slot->fd = s;
  slot->generation = nextGeneration_++;
  return *slot;
}

int SocketError(SOCKET fd) {
  int error = 0;
  socklen_t length = sizeof(error);
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

// What waits to be read: 1 for data, 0 for the peer's end (or an error), -1 for nothing yet. A
// readiness the watcher took from epoll may be stale by the time it looks (the owner's recv took the
// bytes meanwhile), so "readable" alone never means the end: only the socket itself says so.
// A failed look reads the socket's error and so clears it: it comes back through `error`.
int ReadableState(SOCKET fd, int& error) {
  char probe;
  // The host's recv (void*, size_t), not the event model's own, which would re-arm under the lock.
  ssize_t got = ::recv(fd, static_cast<void*>(&probe), size_t{1}, MSG_PEEK | MSG_DONTWAIT);
  if (got > 0) return 1;
  if (got == 0) return 0;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return -1;
  error = errno;
  return 0;
}

std::shared_ptr<qh::EventObject> EventWatcher::HarvestLocked(SocketRecord& r, std::uint32_t revents, bool fresh) {
  long found = 0;
  const bool hangup = (revents & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0;
  // Only conditions epoll reports whether asked or not can make an ended socket spin the watcher.
  const bool unmaskable = (revents & (EPOLLHUP | EPOLLERR)) != 0;
  if ((r.mask & FD_ACCEPT) && r.acceptArmed && (revents & EPOLLIN)) {
    found |= FD_ACCEPT;
    r.acceptArmed = false;
  }
  if (r.connectPending) {
    if (revents & (EPOLLOUT | EPOLLERR | EPOLLHUP)) {
      int error = SocketError(r.fd);
      r.connectPending = false;
      if (r.mask & FD_CONNECT) {
        found |= FD_CONNECT;
        r.errors[FD_CONNECT_BIT] = WsaErrorFromErrno(error);
      }
      if (error == 0) {
        r.connected = true;
        if (r.mask & FD_WRITE) found |= FD_WRITE;
        r.writeArmed = false;
      }
    }
  } else if (r.connected) {
    if ((r.mask & FD_WRITE) && r.writeArmed && (revents & (EPOLLOUT | EPOLLERR | EPOLLHUP))) {
      found |= FD_WRITE;
      r.writeArmed = false;
    }
    if (revents & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
      int readError = 0;
      // Readiness may be stale: the owner's recv can take the data before this look. Reporting it anyway
      // would leave an FD_READ that the owner clears without a recv, and the next data would go unreported.
      const int readable = r.readEnded ? 0 : (fresh && !hangup) ? 1 : ReadableState(r.fd, readError);
      const bool waiting = readable > 0;
      // The end, once everything before it was read, stays readable for ever: reading stops being
      // watched, so the watcher does not wake for it again, while a reply still going out to a peer
      // that only ended its sending side keeps its write watch.
      if (readable == 0) r.readEnded = true;
      if ((r.mask & FD_READ) && r.readArmed && !r.endRead && (waiting || (hangup && r.closeReported))) {
        found |= FD_READ;
        r.readArmed = false;
      }
      if (hangup && (r.mask & FD_CLOSE) && !r.closeReported) {
        found |= FD_CLOSE;
        r.closeReported = true;
        r.errors[FD_CLOSE_BIT] = WsaErrorFromErrno(readError != 0 ? readError : SocketError(r.fd));
      }
    }
  }
  if (found == 0 && unmaskable) r.parked = true;
  r.recorded |= found;
  UpdateWatchLocked(r);
  return found != 0 ? r.event : nullptr;
}

int EventWatcher::Select(SOCKET s, WSAEVENT eventHandle, long mask) {
  {
    std::lock_guard guard(lock_);
    if (const int error = StartLocked(); error != 0) {
      WSASetLastError(error);
      return SOCKET_ERROR;
    }
  }
  std::shared_ptr<qh::EventObject> event;
  if (mask != 0) {
    event = qh::LookupHandleAs<qh::EventObject>(eventHandle);
    if (!event) {
      WSASetLastError(WSA_INVALID_HANDLE);
      return SOCKET_ERROR;
    }
  }
  // A socket accept made is known to be a connected, non-blocking socket. Any other is asked: one
  // call tells a socket from anything else and a connected one from the rest.
  bool known = false;
  {
    std::lock_guard guard(lock_);
    SocketRecord* r = FindLocked(s);
    known = r != nullptr && r->acceptedHere;
  }
  bool connected = known;
  if (!known) {
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof(peer);
    connected = getpeername(s, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0;
    if (!connected && errno != ENOTCONN) {
      WSASetLastError(WSAENOTSOCK);
      return SOCKET_ERROR;
    }
    int nonBlocking = 1;
    if (ioctl(s, FIONBIO, &nonBlocking) != 0) {
      WSASetLastError(WSAENOTSOCK);
      return SOCKET_ERROR;
    }
  }
  // A connected socket may hold data already (a client sends its request with the connection): that
  // is recorded here, as FD_WRITE is, rather than through the watcher, which would wake for it. The
  // count of waiting bytes leaves a pending error in place for the watcher to report.
  int waiting = 0;
  const bool dataWaiting = connected && (mask & FD_READ) && ioctl(s, FIONREAD, &waiting) == 0 && waiting > 0;

  std::shared_ptr<qh::EventObject> toSignal;
  {
    std::lock_guard guard(lock_);
    auto& slot = records_[s];
    if (!slot) {
      slot = std::make_unique<SocketRecord>();
      slot->fd = s;
      slot->generation = nextGeneration_++;
    }
    SocketRecord& r = *slot;
    r.acceptedHere = false;
    r.mask = mask;
    if (r.event) {
      auto it = socketOfEvent_.find(r.event.get());
      if (it != socketOfEvent_.end() && it->second == s) socketOfEvent_.erase(it);
    }
    r.event = std::move(event);
    if (r.event) socketOfEvent_[r.event.get()] = s;
    r.connected = r.connected || connected;
    r.readArmed = true;
    r.acceptArmed = true;
    r.parked = false;
    r.recorded = 0;
    r.writeArmed = false;
    // A connected socket can send at once: the platform records FD_WRITE when it is selected.
    if (r.connected && (mask & FD_WRITE)) {
      r.recorded |= FD_WRITE;
      r.errors[FD_WRITE_BIT] = 0;
    }
    if (dataWaiting) {
      r.recorded |= FD_READ;
      r.errors[FD_READ_BIT] = 0;
      r.readArmed = false;
    }
    if (r.recorded != 0) toSignal = r.event;
    UpdateWatchLocked(r);
  }
  if (toSignal) toSignal->Set();
  return 0;
}

int EventWatcher::Enumerate(SOCKET s, WSAEVENT eventHandle, WSANETWORKEVENTS* out) {
  if (out == nullptr) {
    WSASetLastError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  std::shared_ptr<qh::EventObject> event;
  if (eventHandle != nullptr) {
    event = qh::LookupHandleAs<qh::EventObject>(eventHandle);
    if (!event) {
      WSASetLastError(WSA_INVALID_HANDLE);
      return SOCKET_ERROR;
    }
  }
  // The event is reset before the recorded events are read: a harvest that comes after the read
  // signals it again, so nothing recorded is ever left without a signal.
  if (event) event->Reset();
  std::unique_lock guard(lock_);
  SocketRecord* r = FindLocked(s);
  if (r == nullptr) {
    WSASetLastError(WSAENOTSOCK);
    return SOCKET_ERROR;
  }
  // Pick up what the watcher has not seen yet, so the answer is current.
  if (r->watched != 0 && r->recorded == 0) {
    pollfd probe{r->fd, PollEventsOf(r->watched), 0};
    if (poll(&probe, 1, 0) == 1) HarvestLocked(*r, EpollEventsOf(probe.revents));  // reported below; no need to signal
  }
  *out = WSANETWORKEVENTS{};
  out->lNetworkEvents = r->recorded;
  for (int bit = 0; bit < FD_MAX_EVENTS; ++bit) {
    if (r->recorded & (1L << bit)) out->iErrorCode[bit] = r->errors[bit];
    r->errors[bit] = 0;
  }
  r->recorded = 0;
  return 0;
}

void EventWatcher::AfterRecv(SOCKET s, bool ended) {
  std::lock_guard guard(lock_);
  if (SocketRecord* r = FindLocked(s)) {
    r->readArmed = true;
    r->parked = false;
    // Nothing can follow the end: watching for more to read would only report the end again.
    if (ended) r->readEnded = r->endRead = true;
    UpdateWatchLocked(*r);
  }
}

void EventWatcher::AfterSend(SOCKET s, bool wouldBlock) {
  if (!wouldBlock) return;
  std::lock_guard guard(lock_);
  if (SocketRecord* r = FindLocked(s)) {
    r->writeArmed = true;
    r->parked = false;
    UpdateWatchLocked(*r);
  }
}

void EventWatcher::AfterAccept(SOCKET s, SOCKET accepted) {
  std::lock_guard guard(lock_);
  if (accepted != INVALID_SOCKET) {
    SocketRecord& r = NewRecordLocked(accepted);
    r.connected = true;
    r.acceptedHere = true;
  }
  if (SocketRecord* r = FindLocked(s)) {
    r->acceptArmed = true;
    UpdateWatchLocked(*r);
  }
}

void EventWatcher::AfterConnect(SOCKET s, bool connected, bool pending) {
  std::lock_guard guard(lock_);
  if (SocketRecord* r = FindLocked(s)) {
    r->connectPending = pending;
    r->readEnded = false;
    r->endRead = false;
    if (connected) {
      r->connected = true;
      r->writeArmed = true;
    }
    r->closeReported = false;
    r->parked = false;
    UpdateWatchLocked(*r);
  }
}

// The socket is closed next, which takes it out of the epoll set. Should another descriptor still
// hold it open, its one-shot watch reports at most once more, to a record that is gone or newer.
void EventWatcher::Forget(SOCKET s) {
  std::lock_guard guard(lock_);
  auto it = records_.find(s);
  if (it == records_.end()) return;
  if (it->second->awaitingListen) --awaitingListen_;
  if (it->second->event) {
    auto owner = socketOfEvent_.find(it->second->event.get());
    if (owner != socketOfEvent_.end() && owner->second == s) socketOfEvent_.erase(owner);
  }
  records_.erase(it);
}

bool EventWatcher::DirectWatchesLocked(std::span<const qh::KernelObjectPtr> events, std::vector<DirectWatch>& watches) {
  for (const auto& event : events) {
    auto owner = socketOfEvent_.find(event.get());
    if (owner == socketOfEvent_.end()) continue;
    SocketRecord* r = FindLocked(owner->second);
    if (r == nullptr || r->event.get() != event.get()) continue;
    if (r->awaitingListen || ((r->mask & FD_ACCEPT) && !r->listening && !r->connected && !r->connectPending))
      return false;  // only the watcher looks again and again until it listens
    if (!r->watchedByWaiter) {
      r->watchedByWaiter = true;
      UpdateWatchLocked(*r);
    }
    // What the watcher would watch for; nothing (parked, disarmed) leaves the socket out of the poll,
    // but a call that arms something meanwhile wakes the waiter to poll it (UpdateWatchLocked).
    r->waiterPollEvents = PollEventsOf(WantedEvents(*r));
    r->waiterPolling = true;
    watches.push_back({r->fd, r->generation, r->waiterPollEvents});
  }
  return true;
}

short EventWatcher::PollEventsOf(std::uint32_t wanted) {
  short pollEvents = 0;
  if (wanted & EPOLLIN) pollEvents |= POLLIN;
  if (wanted & EPOLLOUT) pollEvents |= POLLOUT;
  if (wanted & EPOLLRDHUP) pollEvents |= POLLRDHUP;
  return pollEvents;
}

std::uint32_t EventWatcher::EpollEventsOf(short revents) {
  std::uint32_t happened = 0;
  if (revents & POLLIN) happened |= EPOLLIN;
  if (revents & POLLOUT) happened |= EPOLLOUT;
  if (revents & POLLRDHUP) happened |= EPOLLRDHUP;
  if (revents & POLLHUP) happened |= EPOLLHUP;
  if (revents & POLLERR) happened |= EPOLLERR;
  return happened;
}

std::shared_ptr<qh::EventObject> EventWatcher::HarvestDirectLocked(const DirectWatch& watch, short revents) {
  SocketRecord* r = FindLocked(watch.fd);
  if (r == nullptr || r->generation != watch.generation) return nullptr;  // closed meanwhile
  r->waiterPolling = false;
  if (revents == 0) return nullptr;
  if (revents & POLLNVAL) {
    r->parked = true;  // closed behind the model's back: nothing more will come
    return nullptr;
  }
  return HarvestLocked(*r, EpollEventsOf(revents), true);
}

void EventWatcher::GiveBackToWatcherLocked(const DirectWatch& watch) {
  SocketRecord* r = FindLocked(watch.fd);
  if (r == nullptr || r->generation != watch.generation) return;  // closed meanwhile
  r->waiterPolling = false;
  r->watchedByWaiter = false;
  UpdateWatchLocked(*r);
}

std::optional<DWORD> EventWatcher::DirectWait(std::span<const qh::KernelObjectPtr> events, DWORD milliseconds) {
  using Clock = std::chrono::steady_clock;
  std::array<qh::EventObject*, MAXIMUM_WAIT_OBJECTS> pollable{};
  for (std::size_t i = 0; i < events.size(); ++i) {
    // Only plain events can be polled; anything else is waited for as the platform waits.
    auto* event = dynamic_cast<qh::EventObject*>(events[i].get());
    if (event == nullptr || typeid(*event) != typeid(qh::EventObject)) return std::nullopt;
    pollable[i] = event;
  }
  const bool forever = milliseconds == INFINITE;
  const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
  std::vector<DirectWatch> watches;
  std::vector<pollfd> polled;
  for (;;) {
    int timeout = -1;
    if (!forever) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      timeout = static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));  // a zero wait still looks once
    }
    // No socket to watch (or one the watcher must): the rest of the wait is an ordinary one.
    const auto ordinaryWait = [&] {
      return qh::WaitForObjects(events, false, forever ? INFINITE : static_cast<DWORD>(timeout));
    };
    watches.clear();
    bool direct;
    {
      std::lock_guard guard(lock_);
      direct = DirectWatchesLocked(events, watches);
    }
    if (!direct || watches.empty()) return ordinaryWait();
    polled.clear();
    // A socket that waits for nothing is passed over (a negative descriptor), or its hang-up, which
    // poll reports unasked, would wake the waiter again and again.
    for (const auto& watch : watches) polled.push_back({watch.events != 0 ? watch.fd : -1, watch.events, 0});
    std::size_t begun = 0;
    for (; begun < events.size(); ++begun) {
      const int descriptor = pollable[begun]->BeginPoll();
      if (descriptor < 0) break;
      polled.push_back({descriptor, POLLIN, 0});
    }
    const bool setAlready = begun < events.size() && errno == 0;
    if (begun < events.size() && !setAlready) {
      for (std::size_t i = 0; i < begun; ++i) pollable[i]->EndPoll();
      // No descriptor to be had (the open-file limit): the watcher watches the sockets again, or the
      // ordinary wait would never hear of them. The lock is let go before the wait: the watcher that
      // is to set the events, the listener's accept and every other socket call take it.
      {
        std::lock_guard guard(lock_);
        for (const auto& watch : watches) GiveBackToWatcherLocked(watch);
      }
      return ordinaryWait();
    }
    // An event set already ends the wait, but the sockets are looked at first: one of a lower index
    // that has something to report wins, as it would have had the watcher seen it already.
    const int ready = poll(polled.data(), setAlready ? watches.size() : polled.size(), setAlready ? 0 : timeout);
    const int pollError = errno;
    for (std::size_t i = 0; i < begun; ++i) pollable[i]->EndPoll();
    std::array<std::shared_ptr<qh::EventObject>, MAXIMUM_WAIT_OBJECTS> toSignal;
    std::size_t signalCount = 0;
    {
      std::lock_guard guard(lock_);
      for (std::size_t i = 0; i < watches.size(); ++i)
        if (auto event = HarvestDirectLocked(watches[i], ready > 0 ? polled[i].revents : 0))
          toSignal[signalCount++] = std::move(event);
    }
    for (std::size_t i = 0; i < signalCount; ++i) toSignal[i]->Set();
    // What is set now is taken as any wait takes it: the lowest index first.
    const DWORD taken = qh::WaitForObjects(events, false, 0);
    if (taken != WAIT_TIMEOUT) return taken;
    if (ready < 0 && pollError != EINTR) {
      SetLastError(static_cast<DWORD>(WSAEINVAL));
      return WAIT_FAILED;
    }
    if (ready == 0 && !setAlready && timeout >= 0 && Clock::now() >= deadline) return WAIT_TIMEOUT;
  }
}

}  // namespace

WSAEVENT WSACreateEvent() { return qh::RegisterHandle(std::make_shared<qh::EventObject>(true, false)); }

BOOL WSACloseEvent(WSAEVENT event) {
  if (!qh::LookupHandleAs<qh::EventObject>(event)) {
    WSASetLastError(WSA_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(event);
}

BOOL WSASetEvent(WSAEVENT event) {
  auto object = qh::LookupHandleAs<qh::EventObject>(event);
  if (!object) {
    WSASetLastError(WSA_INVALID_HANDLE);
    return FALSE;
  }
  object->Set();
  return TRUE;
}

BOOL WSAResetEvent(WSAEVENT event) {
  auto object = qh::LookupHandleAs<qh::EventObject>(event);
  if (!object) {
    WSASetLastError(WSA_INVALID_HANDLE);
    return FALSE;
  }
  object->Reset();
  return TRUE;
}

DWORD WSAWaitForMultipleEvents(DWORD count, const WSAEVENT* events, BOOL waitAll, DWORD milliseconds,
                               BOOL alertable) {
  if (waitAll || alertable) {
    WSASetLastError(WSA_INVALID_PARAMETER);
    return WSA_WAIT_FAILED;
  }
  if (count > 0 && count <= MAXIMUM_WAIT_OBJECTS && events != nullptr) {
    std::array<qh::KernelObjectPtr, MAXIMUM_WAIT_OBJECTS> objects;
    bool valid = true;
    for (DWORD i = 0; i < count && valid; ++i) valid = (objects[i] = qh::LookupHandle(events[i])) != nullptr;
    if (valid) {
      if (auto result = EventWatcher::Instance().DirectWait(std::span(objects.data(), count), milliseconds)) {
        if (*result == WAIT_FAILED) WSASetLastError(static_cast<int>(GetLastError()));
        return *result;
      }
    }
  }
  DWORD result = WaitForMultipleObjects(count, events, FALSE, milliseconds);
  if (result == WAIT_FAILED) WSASetLastError(static_cast<int>(GetLastError()));
  return result;
}

int WSAEventSelect(SOCKET s, WSAEVENT event, long mask) {
  if (s < 0) {
    WSASetLastError(WSAENOTSOCK);
    return SOCKET_ERROR;
  }
  return EventWatcher::Instance().Select(s, event, mask);
}

int WSAEnumNetworkEvents(SOCKET s, WSAEVENT event, LPWSANETWORKEVENTS networkEvents) {
  return EventWatcher::Instance().Enumerate(s, event, networkEvents);
}

int recv(SOCKET s, char* buffer, int length, int flags) {
  if (length < 0) {
    WSASetLastError(WSAEINVAL);
    return SOCKET_ERROR;
  }
  ssize_t got = ::recv(s, static_cast<void*>(buffer), static_cast<size_t>(length), flags);
  int saved = errno;
  EventWatcher::Instance().AfterRecv(s, got == 0 && length > 0 && (flags & MSG_PEEK) == 0);
  errno = saved;
  return got < 0 ? SOCKET_ERROR : static_cast<int>(got);
}

int send(SOCKET s, const char* buffer, int length, int flags) {
  if (length < 0) {
    WSASetLastError(WSAEINVAL);
    return SOCKET_ERROR;
  }
  ssize_t sent = ::send(s, static_cast<const void*>(buffer), static_cast<size_t>(length), flags | MSG_NOSIGNAL);
  int saved = errno;
  EventWatcher::Instance().AfterSend(s, sent < 0 && (saved == EAGAIN || saved == EWOULDBLOCK));
  errno = saved;
  return sent < 0 ? SOCKET_ERROR : static_cast<int>(sent);
}

SOCKET accept(SOCKET s, sockaddr* address, int* addressLength) {
  socklen_t length = addressLength ? static_cast<socklen_t>(*addressLength) : 0;
  // Accepted sockets are non-blocking at once, as the platform's event-selected listener gives them.
  int accepted = accept4(s, address, addressLength ? &length : nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  int saved = errno;
  if (addressLength && accepted >= 0) *addressLength = static_cast<int>(length);
  EventWatcher::Instance().AfterAccept(s, accepted >= 0 ? accepted : INVALID_SOCKET);
  errno = saved;
  return accepted < 0 ? INVALID_SOCKET : accepted;
}

int connect(SOCKET s, const sockaddr* address, int addressLength) {
  int result = ::connect(s, address, static_cast<socklen_t>(addressLength));
  int saved = errno;
  bool pending = result != 0 && (saved == EINPROGRESS || saved == EAGAIN);
  EventWatcher::Instance().AfterConnect(s, result == 0, pending);
  errno = saved;
  return result == 0 ? 0 : SOCKET_ERROR;
}

int closesocket(SOCKET s) {
  if (s < 0) {
    WSASetLastError(WSAENOTSOCK);
    return SOCKET_ERROR;
  }
  EventWatcher::Instance().Forget(s);
  if (::close(s) != 0) return SOCKET_ERROR;
  return 0;
}
