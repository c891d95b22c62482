// Browser GETs: which page or file each path reaches, static file names that try to leave their
// folder, the page variables, and the variableList document.
#include <gtest/gtest.h>

#include <chrono>

#include "HeldByAnotherThread.h"

#include "controller/ControllerLog.h"
#include "controller/ReplyPage.h"
#include "controller/RequestRouter.h"
#include "controller/TemplateHandler.h"
#include "netlib/Sessions.h"
#include "platform/core/HostThread.h"
#include "platform/core/Sync.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/xml/XmlDom.h"

namespace {

// Fixture with one session and three templates. Each template is a single line holding its own
// name, so a reply's body shows which page was reached. The router uses "C:\\site" as the site
// root.
class Router : public testing::Test {
 protected:
  void SetUp() override {
    session.Init(2, 1765371000, nullptr);
    for (const char* page : {"DEFAULT.HTM", "MAIN.HTM", "NEWSESSION.HTM"}) {
      templates.BeginTemplate(page);
      templates.SplitLine(page, 0);
      templates.EndTemplate();
    }
  }
  CTemplateHandler templates;
  CControllerLog log;
  CRequestRouter router{templates, "C:\\site", log};
  CSession session;
  CReplyState reply;
};

// "/" and "/INDEX.HTM" give DEFAULT.HTM. The USER folder and page names ignore letter case, and a
// query string is dropped. An unknown page or a bare "/USER" gives 404, and any other deep path
// falls back to DEFAULT.HTM.
TEST_F(Router, PathsReachTheirPages) {
  struct Case {
    const char* url;
    int status;
    const char* body;
  } cases[] = {
      {"/", 200, "DEFAULT.HTM\r\n"},
      {"/INDEX.HTM", 200, "DEFAULT.HTM\r\n"},
      {"/user/main.htm", 200, "MAIN.HTM\r\n"},
      {"/User/Main.htm?x=1", 200, "MAIN.HTM\r\n"},
      {"/USER/unknown.htm", 404, ""},
      {"/USER", 404, ""},
      {"/a/b/c.htm", 200, "DEFAULT.HTM\r\n"},
  };
  for (const auto& c : cases) {
    // Clearing the reply before each case keeps one case's body or type out of the next.
    reply.Clear();
    EXPECT_EQ(router.DispatchGetRequest(c.url, &session, reply), c.status) << c.url;
    EXPECT_STREQ(reply.m_body, c.body) << c.url;
    // The type is text/html for the 404 answers too.
    EXPECT_STREQ(reply.m_contentType, "text/html") << c.url;
  }
}

// A page whose name holds a letter beyond ASCII ("caf\xE9.htm" on the disk) is found under the same
// name by a browser's path and by a run's SYSNEXTPAGE: the store, the router and the reply page
// upper-case names alike.
TEST(PageNames, APathAndANextPageReachTheSameTemplate) {
  qh::testing::TestSandbox sandbox;
  qh::testing::WriteHostFile(sandbox.HostPath("C/site/Templates/caf\xC3\xA9.htm"), "menu\n");
  CTemplateHandler templates;
  CControllerLog log;
  LONG loaded = 0, failed = 0;
  // LoadAll adds the number of templates loaded and the number that failed into the two
  // references.
  templates.LoadAll("C:\\site\\Templates", log, loaded, failed);
  ASSERT_EQ(loaded, 1);
  CRequestRouter router{templates, "C:\\site", log};
  // The three spellings differ only in letter case.
  for (const char* name : {"caf\xE9.htm", "CAF\xE9.HTM", "Caf\xE9.Htm"}) {
    CSession session;
    session.Init(2, 1765371000, nullptr);
    CReplyState reply;
    EXPECT_EQ(router.DispatchGetRequest(CString("/USER/") + name, &session, reply), 200) << name;
    EXPECT_STREQ(reply.m_body, "menu\r\n") << name;
    // The second route: a run's SYSNEXTPAGE picks the page that RenderReplyPage makes.
    session.SetStringVariable("SYSNEXTPAGE", name);
    CString body;
    EXPECT_EQ(RenderReplyPage(templates, &session, body, log), 200) << name;
    EXPECT_STREQ(body, "menu\r\n") << name;
  }
}

// Each served page moves the value that was in SYSCURPAGE into SYSPREVPAGE.
TEST_F(Router, TheServedPageBecomesTheCurrentOneAndTheOldOneThePrevious) {
  router.DispatchGetRequest("/", &session, reply);
  router.DispatchGetRequest("/USER/MAIN.HTM", &session, reply);
  EXPECT_STREQ(session.GetVariableText("SYSCURPAGE"), "MAIN.HTM");
  EXPECT_STREQ(session.GetVariableText("SYSPREVPAGE"), "DEFAULT.HTM");
}

// The folder matches in any case and the name is upper-cased. %20 decodes to a space, and the path
// is built under the site root with the folder's own spelling. The ending .PNG gives 400; an
// ending alone gives 200 with no type and no path.
TEST_F(Router, StaticFilesByEndingAndFolder) {
  struct Case {
    const char* url;
    int status;
    const char* type;
    const char* path;
  } cases[] = {
      {"/Images/logo.gif", 200, "image/gif", "C:\\site\\Images\\LOGO.GIF"},
      {"/IMAGES/photo.jpeg", 200, "image/jpeg", "C:\\site\\Images\\PHOTO.JPEG"},
      {"/images/a%20b.jpg", 200, "image/jpeg", "C:\\site\\Images\\A B.JPG"},
      {"/Styles/site.css", 200, "text/css", "C:\\site\\Styles\\SITE.CSS"},
      {"/Scripts/site.js", 200, "text/JavaScript", "C:\\site\\Scripts\\SITE.JS"},
      {"/IMAGES/A.PNG", 400, "", ""},
      {"/IMAGES/.GIF", 200, "", ""},  // a name of the minimum length: nothing to send
      {"/SCRIPTS/.JS", 200, "", ""},
  };
  for (const auto& c : cases) {
    reply.Clear();
    EXPECT_EQ(router.DispatchGetRequest(c.url, &session, reply), c.status) << c.url;
    EXPECT_STREQ(reply.m_contentType, c.type) << c.url;
    EXPECT_STREQ(reply.m_filePath, c.path) << c.url;
  }
}

// Encoded and raw parent steps, backslashes, drive letters, absolute names, NUL, CR LF, bad
// escapes and a leading dot. Each one must give 400 and set no file path.
TEST_F(Router, StaticNamesNeverLeaveTheirFolder) {
  const char* attempts[] = {
      "/IMAGES/..%2F..%2Fetc%2Fpasswd.gif", "/IMAGES/..%5C..%5Cconfig%5Cproject.gif",
      "/IMAGES/%2E%2E%5Cx.gif",              "/IMAGES/..\\..\\x.gif",
      "/STYLES/%2e%2e%2f%2e%2e%2fx.css",     "/SCRIPTS/C:%5Cx.js",
      "/IMAGES/%2Fetc%2Fx.gif",              "/IMAGES/a%00b.gif",
      "/IMAGES/x%0D%0A.gif",                 "/IMAGES/%zz.gif",
      "/IMAGES/.hidden.gif",                 "/STYLES/c:x.css",
  };
  for (const char* url : attempts) {
    reply.Clear();
    EXPECT_EQ(router.DispatchGetRequest(url, &session, reply), 400) << url;
    EXPECT_STREQ(reply.m_filePath, "") << url;
  }
}

// Escapes are decoded once, so %2541 becomes %41, and a plus stays a plus. A cut-short or non-hex
// escape is refused. So is a decoded slash, backslash, "..", or NUL.
TEST(StaticNames, EscapesDecodeAndAPlusStaysAPlus) {
  struct Case {
    const char* raw;
    const char* name;  // null: refused
  } cases[] = {
      {"a%20b.gif", "a b.gif"}, {"a+b.gif", "a+b.gif"}, {"%41%62.css", "Ab.css"}, {"50%25.js", "50%.js"},
      {"x%.gif", nullptr},      {"x%4.gif", nullptr},   {"%4g.gif", nullptr},      {"x%2Fy.gif", nullptr},
      {"%7e.gif", "~.gif"},     {"%2B.gif", "+.gif"},   {"%2541.gif", "%41.gif"},  {"a.gif%", nullptr},
      {"a.gif%4", nullptr},     {"%2e%2e.gif", nullptr}, {"x%5cy.gif", nullptr},   {"x%00.gif", nullptr},
  };
  for (const auto& c : cases) {
    CString name;
    // The result is true only when the name is accepted, and only then is the cleaned name
    // checked.
    EXPECT_EQ(CRequestRouter::CleanStaticName(c.raw, name), c.name != nullptr) << c.raw;
    if (c.name) {
      EXPECT_STREQ(name, c.name) << c.raw;
    }
  }
}

TEST_F(Router, DebugListsTheVariablesAsAWellFormedDocument) {
  // The value holds XML's special characters and two control characters. L is an array with two
  // items.
  session.SetStringVariable("A", "x<y & \"z\"\x01\x1F");
  for (int i = 0; i < 2; ++i) {
    CValueNode value;
    value.SetString(i ? "two" : "one");
    session.AssignArrayItem("L", i, value);
  }
  ASSERT_EQ(router.DispatchGetRequest("/debug", &session, reply), 200);
  EXPECT_STREQ(reply.m_contentType, "text/xml");
  // The specials come out as entities, and each control character comes out as a space. The
  // array's items are listed as index and value pairs inside one varItem.
  EXPECT_STREQ(reply.m_body,
               "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><variableList>"
               "<varItem><varName>A</varName><varValue>x&lt;y &amp; &quot;z&quot;  </varValue></varItem>"
               "<varItem><varName>L</varName><arrayIndex>0</arrayIndex><arrayValue>one</arrayValue>"
               "<arrayIndex>1</arrayIndex><arrayValue>two</arrayValue></varItem></variableList>");
  DOMDocument document;
  // Parsing the body checks that the escaping left a well-formed document.
  EXPECT_TRUE(document.loadXML(reply.m_body.view()));
}


// The session's variables not readable in time (their lock held elsewhere) make neither an empty
// variable list nor "no page" of the reply page: both are the server's fault now, 503, said in the log.
// The two wait for the lock side by side.
TEST(SessionHeld, TheVariableListAndEveryPageAreAnswered503AndLogged) {
  qh::testing::TestSandbox sandbox;
  // The log goes under C/Logs so the 503 lines can be read back.
  qh::testing::WriteHostFile(sandbox.HostPath("C/Logs/keep"), "");
  CControllerLog log;
  ASSERT_TRUE(log.Open("C:\\Logs\\HallwardenLog.txt"));
  CTemplateHandler templates;
  templates.BeginTemplate("MAIN.HTM");
  templates.SplitLine("main", 0);
  templates.EndTemplate();
  CRequestRouter router{templates, "C:\\site", log};
  CSession session;
  session.Init(2, 1765371000, nullptr);
  // The name is stored in lower case, so a later upper-case value shows that a served page rewrote
  // it.
  session.SetStringVariable("SYSCURPAGE", "main.htm");
  CReplyState list, served;
  // "left" would stay if RenderReplyPage left its output alone; the test expects it to come back
  // empty on 503.
  CString page = "left";
  int listStatus = 0, pageStatus = 0, servedStatus = 0;
  auto servedWait = std::chrono::steady_clock::duration::zero();
  {
    // Another thread holds a Reader on the session until `held` is destroyed at the end of this
    // block.
    HeldByAnotherThread held([&](const std::function<void()>& untilReleased) {
      CSession::Reader reader(session);
      untilReleased();
    });
    // The three requests run at the same time, so their lock waits overlap.
    qh::JoinableThread listing, choosing, serving;
    ASSERT_TRUE(listing.Start([&] { listStatus = router.DispatchGetRequest("/DEBUG", &session, list); }));
    ASSERT_TRUE(choosing.Start([&] { pageStatus = RenderReplyPage(templates, &session, page, log); }));
    ASSERT_TRUE(serving.Start([&] {
      const auto start = std::chrono::steady_clock::now();
      servedStatus = router.DispatchGetRequest("/USER/MAIN.HTM", &session, served);
      servedWait = std::chrono::steady_clock::now() - start;
    }));
    // The joins come before `held` is destroyed, so all three requests finish while the session is
    // still locked.
    listing.Join();
    choosing.Join();
    serving.Join();
  }
  EXPECT_EQ(listStatus, 503);
  EXPECT_STREQ(list.m_body, "");
  EXPECT_EQ(pageStatus, 503);
  EXPECT_STREQ(page, "");
  // A template page turns the session before it is made: one wait for the lock, not one per write.
  EXPECT_EQ(servedStatus, 503);
  EXPECT_STREQ(served.m_body, "");
  // kTableLockTimeout is in milliseconds, so the bound is two lock waits in seconds. Waiting once
  // per write would go past it.
  EXPECT_LT(servedWait, std::chrono::seconds(2 * qh::kTableLockTimeout / 1000)) << "waited once per write";
  const std::string said = qh::testing::ReadHostFile(sandbox.HostPath("C/Logs/HallwardenLog.txt"));
  // Each of the three requests writes its own 503 line.
  for (const char* what : {"The variable list", "The reply page", "The page MAIN.HTM"}) {
    EXPECT_NE(said.find(std::string(":: ") + what + " could not be made: the session's variables were not readable "
                        "within 15 s. Answered 503, to be asked again.\n"),
              std::string::npos)
        << said;
  }
  EXPECT_STREQ(session.GetVariableText("SYSCURPAGE"), "main.htm") << "a page not served turns no session";
  // Free again, all are made, and the page served turns the session.
  EXPECT_EQ(router.DispatchGetRequest("/DEBUG", &session, list), 200);
  EXPECT_EQ(RenderReplyPage(templates, &session, page, log), 200);
  EXPECT_STREQ(page, "main\r\n");
  EXPECT_EQ(router.DispatchGetRequest("/USER/MAIN.HTM", &session, served), 200);
  EXPECT_STREQ(served.m_body, "main\r\n");
  EXPECT_STREQ(session.GetVariableText("SYSCURPAGE"), "MAIN.HTM");
  // The previous page keeps the lower-case name that was set before the lock was taken.
  EXPECT_STREQ(session.GetVariableText("SYSPREVPAGE"), "main.htm");
}

}  // namespace
