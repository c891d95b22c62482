// The texts of outgoing HTTP messages and the status texts and dates of their headers.
#pragma once

#include <ctime>
#include <string>

#include "netlib/ThreadBlocks.h"
#include "platform/core/CString.h"

// The reason text an owner puts into a reply: 200 "OK", 204 "No Content", 400 "Bad Request",
// 403 "Forbidden", 404 "Not Found", 500 "Internal Server Error", 503 "Service Unavailable", anything
// else "Unknown Error".
CString GetHttpStatusText(int status);
// Sets the reply's status and its reason text; a 503 (the server cannot answer now, it may soon) also
// tells the client when to ask again (Retry-After, CServerThread::kRetryAfterSeconds).
void SetReplyStatus(CHttpResponse& reply, int status);
// Every error answer (400 and above) says what was wrong in a plain-text body, as a person reading it
// in a browser or a script's log needs: a body given stays (its content type too, plain text when it
// has none); an empty one gets the status and its reason. Each text ends with a line end.
void SayWhatWasWrong(CHttpResponse& reply);
// Whether the reply to a request closes its connection: an error reply does, and so does any reply
// to a peer that asked for it (HTTP/1.0 without keep-alive, or "Connection: close", as the parser's
// close flag of the request says). Every server of the system answers by this one rule.
bool ReplyClosesConnection(LONG status, bool requestAskedClose);
// "Sun, 06 Nov 1994 08:49:37 GMT".
CString FormatHttpDate(const FILETIME& fileTime);

struct HttpHeaderContext {
  CString serverToken;
  CString host;        // Host of requests
  CString setCookie;   // value of a Set-Cookie line; none when empty
  std::time_t now = 0;
};

std::string BuildRequestText(const CHttpRequest& request, const HttpHeaderContext& context);
std::string BuildReplyText(const CHttpResponse& reply, const HttpHeaderContext& context);
std::string BuildNotModifiedText(const CHttpResponse& reply, const HttpHeaderContext& context);
// The header of a file reply (the file itself follows).
std::string BuildFileHeaderText(const CHttpResponse& reply, const FILETIME& lastWrite, ULONGLONG fileSize,
                                const HttpHeaderContext& context);
