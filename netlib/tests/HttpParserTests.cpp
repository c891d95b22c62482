/*
 * Tests the HTTP message parser, the reply and request writers, and query decoding by feeding raw
 * bytes and checking what the parser reports. Each parser is readied with NextMessage before bytes
 * go to Feed, which answers NeedMore, Complete or Invalid; the accessors are read only after
 * Complete. Uploads go through an HttpUploadSink of three callbacks, set before NextMessage: open
 * with the target and announced length, write for each run of body bytes, and close with whether
 * the body arrived whole. A refused message is read back with GetFault, and FaultStatus maps that
 * fault to the HTTP status the tests expect.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netlib/HttpParser.h"
#include "netlib/HttpWriter.h"
#include "netlib/ThreadBlocks.h"

namespace {

using Status = CHttpMessageParser::Status;
using Fault = CHttpMessageParser::Fault;

// Hands the whole string to a single Feed call, so the result is what the parser says after the
// last byte; ByteByByteGivesTheSameMessage covers input split across calls.
Status FeedAll(CHttpMessageParser& parser, const std::string& bytes) {
  return parser.Feed(bytes.data(), bytes.size());
}

TEST(HttpParser, RequestLineHeaderAndBody) {
  CHttpMessageParser parser;
  // A fresh parser has no leftover bytes to start a message from, so NextMessage can only ask for
  // more.
  ASSERT_EQ(parser.NextMessage(), Status::NeedMore);
  ASSERT_EQ(FeedAll(parser, "POST /control HTTP/1.1\r\nContent-Type: text/xml\r\nContent-Length: 5\r\n\r\nhello"),
            Status::Complete);
  EXPECT_STREQ(parser.MethodText(), "POST");
  EXPECT_EQ(parser.MethodCode(), HTTP_METHOD_POST);
  EXPECT_STREQ(parser.Url(), "/control");
  // The content type comes back upper-cased ("text/xml" reads as "TEXT/XML"), so any check against
  // it must use upper case.
  EXPECT_STREQ(parser.ContentType(), "TEXT/XML");
  EXPECT_EQ(parser.Body(), "hello");
  // HTTP/1.1 with no Connection header keeps the connection, and all 5 declared body bytes were
  // used, so nothing is left over.
  EXPECT_FALSE(parser.CloseFlag());
  EXPECT_FALSE(parser.HasLeftover());
}

TEST(HttpParser, ByteByByteGivesTheSameMessage) {
  const std::string request = "POST /a HTTP/1.0\r\nConnection: Keep-Alive\r\nContent-Length: 3\r\n\r\nxyz";
  CHttpMessageParser parser;
  parser.NextMessage();
  Status status = Status::NeedMore;
  for (size_t i = 0; i < request.size(); ++i) {
    // Each byte before the last must leave the parser wanting more; Complete any earlier would
    // mean it ended the message before the 3 declared body bytes.
    ASSERT_EQ(status, Status::NeedMore) << "complete too early at " << i;
    status = parser.Feed(&request[i], 1);
  }
  EXPECT_EQ(status, Status::Complete);
  EXPECT_EQ(parser.Body(), "xyz");
  EXPECT_FALSE(parser.CloseFlag()) << "HTTP/1.0 with Keep-Alive keeps the connection";
}

struct CloseCase {
  const char* request;
  bool close;
};

TEST(HttpParser, CloseFlagFollowsVersionAndConnection) {
  // HTTP/1.0 closes unless Keep-Alive is listed, and HTTP/1.1 keeps the connection unless close is
  // listed. The header name and token match without case, "closed" is a different token, and once
  // any Connection header lists close, a later keep-alive does not undo it.
  const CloseCase cases[] = {
      {"GET / HTTP/1.0\r\n\r\n", true},
      {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", false},
      {"GET / HTTP/1.1\r\n\r\n", false},
      {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", true},
      {"GET / HTTP/1.1\r\nconnection:CLOSE\r\n\r\n", true},
      // A list of options: close among them closes, wherever it stands.
      {"GET / HTTP/1.1\r\nConnection: keep-alive, close\r\n\r\n", true},
      {"GET / HTTP/1.1\r\nConnection: close, TE\r\n\r\n", true},
      {"GET / HTTP/1.1\r\nConnection: TE,close\r\n\r\n", true},
      {"GET / HTTP/1.1\r\nConnection: close\r\nConnection: keep-alive\r\n\r\n", true},
      {"GET / HTTP/1.1\r\nConnection: TE, closed\r\n\r\n", false},
      {"GET / HTTP/1.0\r\nConnection: TE, Keep-Alive\r\n\r\n", false},
      {"GET / HTTP/1.0\r\nConnection: TE\r\n\r\n", true},
  };
  for (const CloseCase& c : cases) {
    // A new parser for each case, so no case inherits another's leftover bytes or flags.
    CHttpMessageParser parser;
    parser.NextMessage();
    ASSERT_EQ(FeedAll(parser, c.request), Status::Complete) << c.request;
    EXPECT_EQ(parser.CloseFlag(), c.close) << c.request;
  }
}

TEST(HttpParser, ValueSkipsOptionalWhiteSpace) {
  CHttpMessageParser parser;
  parser.NextMessage();
  // With no space after the colon, the value still parses as 12, and exactly 12 body bytes are
  // taken.
  ASSERT_EQ(FeedAll(parser, "POST / HTTP/1.1\r\nContent-Length:12\r\n\r\nhello world!"), Status::Complete);
  EXPECT_EQ(parser.ContentLength(), 12);
  EXPECT_EQ(parser.Body(), "hello world!");
}

TEST(HttpParser, PipelinedRequestsWaitForTheirTurn) {
  CHttpMessageParser parser;
  parser.NextMessage();
  // Both requests arrive in one Feed: the parser completes the first and keeps the second as
  // leftover, and NextMessage then completes the second without another Feed.
  ASSERT_EQ(FeedAll(parser, "GET /one HTTP/1.1\r\n\r\nGET /two HTTP/1.1\r\n\r\n"), Status::Complete);
  EXPECT_STREQ(parser.Url(), "/one");
  EXPECT_TRUE(parser.HasLeftover());
  ASSERT_EQ(parser.NextMessage(), Status::Complete);
  EXPECT_STREQ(parser.Url(), "/two");
  EXPECT_FALSE(parser.HasLeftover());
}

TEST(HttpParser, MethodCodesAreExactAndCaseSensitive) {
  // Each listed method maps to its own code, and any word not matched exactly, including
  // lower-case "get", gets 10.
  const std::pair<const char*, DWORD> cases[] = {
      {"GET", 0}, {"POST", 1}, {"PUT", 3}, {"DELETE", 4}, {"HEAD", 5}, {"TRACE", 6},
      {"OPTIONS", 7}, {"NOTIFY", 8}, {"SUBSCRIBE", 9}, {"get", 10}, {"BREW", 10}};
  for (auto [word, code] : cases) EXPECT_EQ(HttpMethodCode(word), code) << word;
}

TEST(HttpParser, StatusLineMakesAResponse) {
  CHttpMessageParser parser;
  parser.NextMessage();
  // A status line in place of a request line makes a response: the method code is
  // HTTP_METHOD_RESPONSE and StatusCode holds the number.
  ASSERT_EQ(FeedAll(parser, "HTTP/1.0 204 No Content\r\nContent-Length: 0\r\n\r\n"), Status::Complete);
  EXPECT_EQ(parser.MethodCode(), HTTP_METHOD_RESPONSE);
  EXPECT_EQ(parser.StatusCode(), 204);
  // HTTP/1.0 without Keep-Alive closes, for responses just as for requests.
  EXPECT_TRUE(parser.CloseFlag());
}

struct FaultCase {
  const char* name;
  std::string bytes;
  Fault fault;
  int status;
};

class HttpParserFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(HttpParserFaults, RefusedWithItsStatus) {
  const FaultCase& c = GetParam();
  CHttpMessageParser parser;
  parser.NextMessage();
  EXPECT_EQ(FeedAll(parser, c.bytes), Status::Invalid);
  EXPECT_EQ(parser.GetFault(), c.fault);
  EXPECT_EQ(CHttpMessageParser::FaultStatus(parser.GetFault()), c.status);
  // A refused message never turns the rest of its bytes into another message.
  EXPECT_EQ(parser.NextMessage(), Status::Invalid);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HttpParserFaults,
    testing::Values(
        FaultCase{"BodyOverLimit", "POST / HTTP/1.1\r\nContent-Length: 600000\r\n\r\nGET /x HTTP/1.1\r\n\r\n",
                  Fault::BodyTooLarge, 413},
        FaultCase{"Multipart", "POST / HTTP/1.1\r\nContent-Type: multipart/form-data\r\nContent-Length: 3\r\n\r\nabc",
                  Fault::Multipart, 400},
        FaultCase{"NoUploadFolder", "PUT /a.xml HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", Fault::NoUploadFolder, 400},
        FaultCase{"EmptyUpload", "PUT /a.xml HTTP/1.1\r\nContent-Length: 0\r\n\r\n", Fault::EmptyUpload, 400},
        FaultCase{"SignedLength", "POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n", Fault::BadContentLength, 400},
        FaultCase{"TwoLengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
                  Fault::BadContentLength, 400},
        FaultCase{"Chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
                  Fault::UnsupportedEncoding, 501},
        FaultCase{"HeaderForever", "GET / HTTP/1.1\r\n" + std::string(20000, 'a'), Fault::HeaderTooLarge, 400},
        FaultCase{"TooManyLines", [] {
                    // Builds 150 header lines of 8 bytes each, about 1200 bytes in all and far
                    // below HeaderForever's 20000, so this refusal comes from the number of lines
                    // and not their size.
                    std::string text = "GET / HTTP/1.1\r\n";
                    for (int i = 0; i < 150; ++i) text += "X-A: b\r\n";
                    return text;
                  }(), Fault::HeaderTooLarge, 400},
        // Request lines that are not method, target and version split by single spaces.
        FaultCase{"TabInTarget", "PUT /a\tb.mp3 HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", Fault::BadRequestLine, 400},
        FaultCase{"TabBeforeVersion", "GET /a\tHTTP/1.1\r\n\r\n", Fault::BadRequestLine, 400},
        FaultCase{"TwoSpaces", "GET  /a HTTP/1.1\r\n\r\n", Fault::BadRequestLine, 400},
        FaultCase{"FourWords", "GET /a b HTTP/1.1\r\n\r\n", Fault::BadRequestLine, 400},
        FaultCase{"NoVersion", "GET /a\r\n\r\n", Fault::BadRequestLine, 400},
        FaultCase{"OtherProtocol", "GET /a FTP/1.1\r\n\r\n", Fault::BadRequestLine, 400},
        FaultCase{"ControlByte", "GET /a\x01 HTTP/1.1\r\n\r\n", Fault::BadRequestLine, 400},
        FaultCase{"MethodWithSlash", "GE/T /a HTTP/1.1\r\n\r\n", Fault::BadRequestLine, 400}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(HttpParser, UploadLargerThanTheMemoryLimitIsAccepted) {
  CHttpMessageParser parser;
  std::string written;
  bool kept = false;
  HttpUploadSink sink;
  // Opens only for the exact target, backslash included, and the exact length; any other call
  // answers NameRefused, which would make Feed return Invalid. Complete therefore shows the parser
  // passed the target unchanged and told the length before the body.
  sink.open = [](const CString& url, LONG length) {
    return url == "/dir\\sub/Song1.xml" && length == 600000 ? UploadOpen::Opened : UploadOpen::NameRefused;
  };
  // The body reaches the sink through write and is counted here; the parser does not refuse it for
  // size as it does a 600000-byte body held in memory.
  sink.write = [&](const char* data, size_t size) {
    written.append(data, size);
    return UploadWrite::Stored;
  };
  sink.close = [&](bool complete) {
    kept = complete;
    return UploadWrite::Stored;
  };
  parser.SetUploadSink(sink);
  parser.NextMessage();
  std::string body(600000, 'u');
  ASSERT_EQ(FeedAll(parser, "PUT /dir\\sub/Song1.xml HTTP/1.1\r\nContent-Length: 600000\r\n\r\n" + body),
            Status::Complete);
  EXPECT_EQ(written.size(), body.size());
  EXPECT_TRUE(kept);
  EXPECT_TRUE(parser.IsUpload());
}

struct StoringCase {
  const char* name;
  UploadWrite write;  // what the sink says of the body's bytes
  UploadWrite close;  // and of keeping the complete file
  Fault fault;
  int status;
};

// A body that is not stored is never a complete request: the owner is told why (a full disk or a
// failed write), whether the bytes failed on their way or only when the file was kept.
TEST(HttpParser, UploadThatCannotBeStoredIsRefusedWithItsReason) {
  const StoringCase cases[] = {
      {"write fails", UploadWrite::Failed, UploadWrite::Failed, Fault::UploadNotStored, 500},
      {"write finds the disk full", UploadWrite::DiskFull, UploadWrite::Failed, Fault::DiskFull, 507},
      {"keeping fails", UploadWrite::Stored, UploadWrite::Failed, Fault::UploadNotStored, 500},
      {"keeping finds the disk full", UploadWrite::Stored, UploadWrite::DiskFull, Fault::DiskFull, 507},
  };
  for (const StoringCase& c : cases) {
    SCOPED_TRACE(c.name);
    CHttpMessageParser parser;
    std::vector<bool> closes;
    HttpUploadSink sink;
    sink.open = [](const CString&, LONG) { return UploadOpen::Opened; };
    sink.write = [&](const char*, size_t) { return c.write; };
    // An incomplete close answers Failed, so only a complete close can return the case's own close
    // result.
    sink.close = [&](bool complete) {
      closes.push_back(complete);
      return complete ? c.close : UploadWrite::Failed;
    };
    parser.SetUploadSink(sink);
    parser.NextMessage();
    // The write's answer wins over the close's: when write says DiskFull, the close is incomplete
    // and fails, but the fault is still DiskFull (507).
    EXPECT_EQ(FeedAll(parser, "PUT /a HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"), Status::Invalid);
    EXPECT_EQ(parser.GetFault(), c.fault);
    EXPECT_EQ(CHttpMessageParser::FaultStatus(parser.GetFault()), c.status);
    // Closed once: kept only when every byte was taken.
    EXPECT_EQ(closes, std::vector<bool>{c.write == UploadWrite::Stored});
  }
}

struct OpenCase {
  const char* name;
  UploadOpen open;  // what the sink says of the upload's file
  Fault fault;
  int status;
};

// An upload refused before its body: the client's name is its fault, a disk without room above its
// floor and a file the server cannot make are the server's. No byte of the body reaches the sink.
TEST(HttpParser, UploadRefusedBeforeItsBodyAnswersWhoseFaultItIs) {
  // The open's answer picks the fault: NameRefused is the client's (400), while NoRoom and Failed
  // are the server's (507 and 500).
  const OpenCase cases[] = {
      {"name refused", UploadOpen::NameRefused, Fault::UploadName, 400},
      {"no room above the floor", UploadOpen::NoRoom, Fault::DiskFull, 507},
      {"file cannot be made", UploadOpen::Failed, Fault::UploadFailed, 500},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    CHttpMessageParser parser;
    LONG announced = -1;
    size_t written = 0;
    HttpUploadSink sink;
    sink.open = [&](const CString&, LONG length) {
      announced = length;
      return c.open;
    };
    sink.write = [&](const char*, size_t size) {
      written += size;
      return UploadWrite::Stored;
    };
    sink.close = [](bool) { return UploadWrite::Stored; };
    parser.SetUploadSink(sink);
    parser.NextMessage();
    const std::string header = "PUT /a.mp3 HTTP/1.1\r\nContent-Length: 70000\r\n\r\n";
    // The refusal comes as soon as the header ends, before any body byte, because open is asked
    // with the announced length at that point.
    EXPECT_EQ(parser.Feed(header.data(), header.size()), Status::Invalid);
    EXPECT_EQ(announced, 70000) << "the length is told up front";
    // The 70000 body bytes that follow a refused open are not taken, and the parser stays Invalid.
    EXPECT_EQ(FeedAll(parser, std::string(70000, 'b')), Status::Invalid);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(parser.GetFault(), c.fault);
    EXPECT_EQ(CHttpMessageParser::FaultStatus(parser.GetFault()), c.status);
  }
}

struct ContinueCase {
  const char* request;
  Status status;
  bool due;
};

// The interim "100 Continue" is owed only to an HTTP/1.1 request that asks for it, is accepted, and
// whose body has not begun to arrive.
TEST(HttpParser, ContinueIsDueOnlyBeforeTheBodyOfAnAcceptedHttp11Request) {
  // Continue is owed to an HTTP/1.1 request whose Expect names 100-continue, matched without case
  // and without needing the space. It is not owed once body bytes have arrived ("he"), when the
  // body is complete or empty, for HTTP/1.0, for no or another Expect, when the request is
  // refused, or to a response.
  const ContinueCase cases[] = {
      {"POST /a HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n", Status::NeedMore, true},
      {"PUT /a HTTP/1.1\r\nexpect:100-CONTINUE\r\nContent-Length: 5\r\n\r\n", Status::NeedMore, true},
      {"POST /a HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\nhe", Status::NeedMore, false},
      {"POST /a HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\nhello", Status::Complete, false},
      {"POST /a HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 0\r\n\r\n", Status::Complete, false},
      {"POST /a HTTP/1.0\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n", Status::NeedMore, false},
      {"POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\n", Status::NeedMore, false},
      {"POST /a HTTP/1.1\r\nExpect: something-else\r\nContent-Length: 5\r\n\r\n", Status::NeedMore, false},
      {"POST /a HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 999999\r\n\r\n", Status::Invalid, false},
      {"HTTP/1.1 200 OK\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n", Status::NeedMore, false},
  };
  for (const ContinueCase& c : cases) {
    CHttpMessageParser parser;
    HttpUploadSink sink;
    sink.open = [](const CString&, LONG) { return UploadOpen::Opened; };
    sink.write = [](const char*, size_t) { return UploadWrite::Stored; };
    sink.close = [](bool) { return UploadWrite::Stored; };
    parser.SetUploadSink(sink);
    parser.NextMessage();
    ASSERT_EQ(FeedAll(parser, c.request), c.status) << c.request;
    EXPECT_EQ(parser.TakeContinueDue(), c.due) << c.request;
    // TakeContinueDue clears what it returns, so the continue is sent at most once for a message.
    EXPECT_FALSE(parser.TakeContinueDue()) << "owed once: " << c.request;
  }
  // The next message on the connection starts owing nothing.
  CHttpMessageParser parser;
  parser.NextMessage();
  // The 1-byte body arrives in the same Feed as the next request, so the first message owed
  // nothing, and the second, which has no Expect, owes nothing either.
  ASSERT_EQ(FeedAll(parser, "POST /a HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 1\r\n\r\nxGET /b HTTP/1.1\r\n\r\n"),
            Status::Complete);
  EXPECT_EQ(parser.NextMessage(), Status::Complete);
  EXPECT_FALSE(parser.TakeContinueDue());
}

TEST(HttpParser, EndOfStreamBetweenMessagesIsAQuietEnd) {
  CHttpMessageParser parser;
  parser.NextMessage();
  // End of stream with no byte of a new message is a normal close (Ended).
  EXPECT_EQ(parser.EndOfStream(), Status::Ended);
  CHttpMessageParser cut;
  cut.NextMessage();
  FeedAll(cut, "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
  // The stream ends with 3 of 10 body bytes, so the message is cut short and refused as Truncated.
  EXPECT_EQ(cut.EndOfStream(), Status::Invalid);
  EXPECT_EQ(cut.GetFault(), Fault::Truncated);
}

TEST(HttpParser, CookiesAndIfModifiedSince) {
  CHttpMessageParser parser;
  parser.NextMessage();
  ASSERT_EQ(FeedAll(parser,
                    "GET / HTTP/1.1\r\nCookie: a=1%41; TLWSESSIONID=0000000002-1765371000-00AB\r\n"
                    "If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n"),
            Status::Complete);
  ASSERT_TRUE(parser.HasCookieHeader());
  // Cookie names come back upper-cased ("a" is found as "A") and values percent-decoded ("1%41"
  // becomes "1A").
  EXPECT_STREQ(parser.Cookies().at("A"), "1A");
  EXPECT_STREQ(parser.Cookies().at("TLWSESSIONID"), "0000000002-1765371000-00AB");
  FILETIME since = parser.IfModifiedSince();
  // A parsed date leaves a nonzero FILETIME; the unparseable "yesterday" below leaves both halves
  // zero, so zero means no usable date.
  EXPECT_NE(since.dwHighDateTime | since.dwLowDateTime, 0u);
  CHttpMessageParser bad;
  bad.NextMessage();
  ASSERT_EQ(FeedAll(bad, "GET / HTTP/1.1\r\nIf-Modified-Since: yesterday\r\n\r\n"), Status::Complete);
  EXPECT_EQ(bad.IfModifiedSince().dwHighDateTime | bad.IfModifiedSince().dwLowDateTime, 0u);
}

TEST(FormDecoding, QueryPairsArePercentDecodedAndFirstWins) {
  RequestParamMap pairs;
  // '+' decodes to a space and "%41" to "A", the first "x" wins over "x=3", "Y" is found as "y",
  // the bad escape "%4" is kept as written, and "e=" gives an empty value.
  DecodeFormPairs("x=1%41+b&Y=2&x=3&bad=%4&e=", pairs);
  EXPECT_STREQ(pairs.at("x"), "1A b");
  EXPECT_STREQ(pairs.at("y"), "2") << "names compare without case";
  EXPECT_STREQ(pairs.at("bad"), "%4");
  EXPECT_STREQ(pairs.at("e"), "");
}

TEST(HttpWriter, StatusTextsAndReplyLayout) {
  EXPECT_STREQ(GetHttpStatusText(200), "OK");
  EXPECT_STREQ(GetHttpStatusText(204), "No Content");
  EXPECT_STREQ(GetHttpStatusText(403), "Forbidden");
  EXPECT_STREQ(GetHttpStatusText(500), "Internal Server Error");
  EXPECT_STREQ(GetHttpStatusText(503), "Service Unavailable");
  // A code the table does not know gets "Unknown Error".
  EXPECT_STREQ(GetHttpStatusText(418), "Unknown Error");
  CHttpResponse reply;
  reply.m_status = 204;
  reply.m_reason = "No Content";
  // The two empty fields hold no host (assigned below) and no third value, and the last field is a
  // time value that the expected Date line is built from. With m_close unset, the reply says
  // Keep-Alive, and the empty body has no Content-Type and a length of 0.
  HttpHeaderContext context{"QuaverhouseControl/1.0", "", "", 784111777};
  EXPECT_EQ(BuildReplyText(reply, context),
            "HTTP/1.1 204 No Content\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\nCache-Control: no-cache\r\n"
            "Server: QuaverhouseControl/1.0\r\nConnection: Keep-Alive\r\nContent-Length: 0\r\n\r\n");
  CHttpRequest request;
  // Code 1 is POST in the method table above, so the request line reads "POST /", with "/" as the
  // target since none is set. A request adds Host after the request line and Content-Type after
  // Date, m_close writes "Connection: close", and the length 4 counts "<x/>".
  request.m_method = 1;
  request.m_body = "<x/>";
  request.m_contentType = "text/xml";
  request.m_close = true;
  context.host = "10.0.0.5";
  EXPECT_EQ(BuildRequestText(request, context),
            "POST / HTTP/1.1\r\nHost: 10.0.0.5\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
            "Content-Type: text/xml\r\nCache-Control: no-cache\r\nServer: QuaverhouseControl/1.0\r\n"
            "Connection: close\r\nContent-Length: 4\r\n\r\n<x/>");
}

}  // namespace
