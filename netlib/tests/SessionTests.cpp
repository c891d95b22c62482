#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <vector>

#include "netlib/Sessions.h"

namespace {

std::time_t g_now = 1765371000;
std::time_t FakeClock() { return g_now; }

class Sessions : public testing::Test {
 protected:
  void SetUp() override {
    g_now = 1765371000;
    manager.SetClockForTesting(&FakeClock);
  }
  CSessionManager manager;
};

TEST_F(Sessions, IdsStartAtTwoAndCookieKeepsItsForm) {
  auto first = manager.CreateSession();
  auto second = manager.CreateSession();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->GetId(), 2);
  EXPECT_EQ(second->GetId(), 3);
  CString cookie = first->CookieValue();
  ASSERT_EQ(cookie.GetLength(), 38);
  EXPECT_STREQ(cookie.Left(21), "0000000002-1765371000");
  EXPECT_EQ(cookie.GetAt(21), '-');
  EXPECT_EQ(manager.FindSessionByCookie(cookie), first);
}

TEST_F(Sessions, AGuessedKeyOpensNothing) {
  auto session = manager.CreateSession();
  CString cookie = session->CookieValue();
  // Right id and time, but the random part guessed.
  CString guessed = cookie.Left(22) + "0000000000000001";
  EXPECT_EQ(manager.FindSessionByCookie(guessed), nullptr);
  // The old form (id and creation time only) opens nothing either.
  EXPECT_EQ(manager.FindSessionByCookie(cookie.Left(21)), nullptr);
  // A time one second off.
  CString later = cookie.Left(11) + "1765371001" + cookie.Mid(21);
  EXPECT_EQ(manager.FindSessionByCookie(later), nullptr);
  EXPECT_EQ(manager.FindSessionByCookie("0000000000-1765371000-0123456789ABCDEF"), nullptr);
}

TEST_F(Sessions, TokensAreRandom) {
  std::set<std::string> tokens;
  for (int i = 0; i < 50; ++i) tokens.insert(manager.CreateSession()->CookieValue().Mid(22).str());
  EXPECT_EQ(tokens.size(), 50u);
}

TEST_F(Sessions, IdleSessionsExpire) {
  auto session = manager.CreateSession();
  CString cookie = session->CookieValue();
  g_now += 1200;
  EXPECT_EQ(manager.FindSessionByCookie(cookie), session) << "idle exactly the limit survives";
  g_now += 1201;
  EXPECT_EQ(manager.FindSessionByCookie(cookie), nullptr);
  EXPECT_EQ(manager.GetSessionCount(), 0);
}

// Requests without a cookie make a session each and never return: a full table makes room with
// those, the oldest first, and keeps the sessions that came back, however long ago.
TEST_F(Sessions, AFullTableGivesUpSessionsThatNeverCameBackFirst) {
  auto used = manager.CreateSession();
  const CString usedCookie = used->CookieValue();
  g_now += 1;
  ASSERT_EQ(manager.FindSessionByCookie(usedCookie), used);
  g_now += 1;
  auto firstUnused = manager.CreateSession();
  const CString firstUnusedCookie = firstUnused->CookieValue();
  for (int i = 1; i < CSessionManager::kMaxSessions - 1; ++i) manager.CreateSession();
  ASSERT_EQ(manager.GetSessionCount(), CSessionManager::kMaxSessions);
  g_now += 9;
  for (int i = 0; i < CSessionManager::kMaxSessions / 5; ++i) ASSERT_NE(manager.CreateSession(), nullptr);
  EXPECT_EQ(manager.GetSessionCount(), CSessionManager::kMaxSessions);
  EXPECT_EQ(manager.FindSessionByCookie(usedCookie), used) << "the session in use outlives the flood";
  EXPECT_EQ(manager.FindSessionByCookie(firstUnusedCookie), nullptr) << "the oldest unused one went first";
  // When every session came back, the least recently used one makes room.
  CSessionManager small;
  small.SetClockForTesting(&FakeClock);
  std::vector<CString> cookies;
  for (int i = 0; i < CSessionManager::kMaxSessions; ++i) {
    cookies.push_back(small.CreateSession()->CookieValue());
    ASSERT_NE(small.FindSessionByCookie(cookies.back()), nullptr);
  }
  g_now += 1;
  for (size_t i = 1; i < cookies.size(); ++i) small.FindSessionByCookie(cookies[i]);
  small.CreateSession();
  EXPECT_EQ(small.FindSessionByCookie(cookies[0]), nullptr);
  EXPECT_NE(small.FindSessionByCookie(cookies[1]), nullptr);
}

TEST_F(Sessions, ExpireSessionsCountsAndReusesTheNewestId) {
  manager.CreateSession();
  auto newest = manager.CreateSession();
  g_now += 1201;
  EXPECT_EQ(manager.ExpireSessions(1200.0), 2);
  EXPECT_EQ(manager.GetSessionCount(), 0);
  auto again = manager.CreateSession();
  EXPECT_EQ(again->GetId(), 3);
  EXPECT_NE(again->CookieValue(), newest->CookieValue());
}

TEST_F(Sessions, ASessionHeldElsewhereOutlivesItsExpiry) {
  auto session = manager.CreateSession();
  g_now += 5000;
  manager.ExpireSessions(1200.0);
  EXPECT_EQ(session->GetId(), 2) << "still readable through the holder's reference";
}

// A page holds its session's lock while it reads its variables: the next request of the same session
// (or of another) finds its session meanwhile, and a lapsed session is still dropped.
TEST_F(Sessions, FindingASessionNeverWaitsForTheSessionsOwnLock) {
  auto busy = manager.CreateSession();
  auto other = manager.CreateSession();
  const CString busyCookie = busy->CookieValue();
  const CString otherCookie = other->CookieValue();
  auto found = std::async(std::launch::async, [&] {
    CSession::Reader page(*busy);  // held for the whole look-up below
    EXPECT_TRUE(page.IsLocked());
    auto outcome = std::async(std::launch::async, [&] {
      return std::make_pair(manager.FindSessionByCookie(busyCookie), manager.FindSessionByCookie(otherCookie));
    });
    const bool inTime = outcome.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    return inTime ? outcome.get() : std::make_pair(std::shared_ptr<CSession>(), std::shared_ptr<CSession>());
  });
  auto [sameSession, otherSession] = found.get();
  EXPECT_EQ(sameSession, busy) << "the look-up waited for the page's lock";
  EXPECT_EQ(otherSession, other);
  g_now += static_cast<std::time_t>(CSessionManager::kDefaultIdleLimit) + 1;
  EXPECT_EQ(manager.FindSessionByCookie(busyCookie), nullptr);
  EXPECT_EQ(manager.GetSessionCount(), 1) << "the lapsed session is dropped by its look-up";
}

}  // namespace
