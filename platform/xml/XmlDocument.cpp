// Loading a document: reading the file, choosing the decoding, parsing safely and tidying the tree.
#include <libxml/parser.h>
#include <libxml/dict.h>
#include <libxml/xmlerror.h>

#include <mutex>
#include <string>

#include "platform/core/Cp1252.h"
#include "platform/core/File.h"
#include "platform/core/Paths.h"
#include "platform/core/WorkFiles.h"
#include "platform/xml/XmlDom.h"
#include "platform/xml/XmlTree.h"

namespace {

using qh::xml::AsNode;

// The encoding named by the XML declaration at the start of the text, lower-cased; "" when none.
std::string DeclaredEncoding(std::string_view text) {
  if (text.substr(0, 5) != "<?xml") return std::string();
  size_t end = text.find("?>");
  if (end == std::string_view::npos) return std::string();
  std::string_view declaration = text.substr(0, end);
  size_t key = declaration.find("encoding");
  if (key == std::string_view::npos) return std::string();
  size_t quote = declaration.find_first_of("\"'", key);
  if (quote == std::string_view::npos) return std::string();
  size_t close = declaration.find(declaration[quote], quote + 1);
  if (close == std::string_view::npos) return std::string();
  return AsciiLower(declaration.substr(quote + 1, close - quote - 1));
}

bool IsWellFormedUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t extra;
    if (lead < 0x80) extra = 0;
    else if ((lead & 0xE0) == 0xC0) extra = 1;
    else if ((lead & 0xF0) == 0xE0) extra = 2;
    else if ((lead & 0xF8) == 0xF0) extra = 3;
    else return false;
    if (extra > text.size() - i - 1) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// Whether the text is to be read as code page 1252 whatever it declares: the system's writers declare
// "iso-8859-1" but write code page 1252 (its superset), and texts built in memory carry no
// declaration at all.
bool IsCodePage1252(std::string_view text) {
  bool hasByteOrderMark = text.substr(0, 3) == "\xEF\xBB\xBF" || text.substr(0, 2) == "\xFF\xFE" ||
                          text.substr(0, 2) == "\xFE\xFF";
  if (hasByteOrderMark) return false;
  std::string declared = DeclaredEncoding(text);
  if (declared == "iso-8859-1" || declared == "iso_8859-1" || declared == "latin1" || declared == "l1" ||
      declared == "us-ascii" || declared == "windows-1252" || declared == "cp1252")
    return true;
  if (!declared.empty()) return false;
  return !IsWellFormedUtf8(text);
}

// Parser state seen by the callbacks below.
struct ParseGuard {
  bool documentTypeSeen = false;
};

// A parser context of the calling thread, reused from one document to the next: making one sets up
// its tables and dictionary afresh. One that failed a parse, or whose dictionary of names has grown
// large (documents with ever new element or attribute names), is replaced.
class ThreadParser {
 public:
  ~ThreadParser() { Drop(); }
  xmlParserCtxtPtr Take() {
    if (parser_ == nullptr) parser_ = xmlNewParserCtxt();
    return parser_;
  }
  void Done(bool succeeded) {
    if (!succeeded || parser_->dict == nullptr || xmlDictSize(parser_->dict) > kMaxNames) Drop();
  }

 private:
  static constexpr int kMaxNames = 4096;
  void Drop() {
    if (parser_ != nullptr) xmlFreeParserCtxt(parser_);
    parser_ = nullptr;
  }
  xmlParserCtxtPtr parser_ = nullptr;
};
thread_local ThreadParser tThreadParser;

// Any document type declaration ends the parse at once: no DTD means no entity declarations, so no
// entity expansion and no external entity can ever be reached.
void RefuseDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  static_cast<ParseGuard*>(parser->_private)->documentTypeSeen = true;
  xmlStopParser(parser);
}

// The platform's DOM keeps no whitespace-only text between elements unless asked to.
void DropBlankText(xmlNodePtr node) {
  xmlNodePtr child = node->children;
  while (child != nullptr) {
    xmlNodePtr next = child->next;
    if (child->type == XML_TEXT_NODE && xmlIsBlankNode(child)) {
      xmlUnlinkNode(child);
      xmlFreeNode(child);
    } else if (child->type == XML_ELEMENT_NODE) {
      DropBlankText(child);
    }
    child = next;
  }
}

void CollectElements(const xmlNode* node, const std::string& name, std::vector<const void*>& found) {
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (name == "*" || qh::xml::QualifiedName(child) == name) found.push_back(child);
    CollectElements(child, name, found);
  }
}

}  // namespace

void DOMDocument::Fail(long code, const CString& reason, long line, long column) {
  tree_.reset();
  parseError_.errorCode = code;
  parseError_.reason = reason;
  parseError_.line = line;
  parseError_.linepos = column;
}

bool DOMDocument::load(const char* path) {
  CFile file;
  CFileException error;
  if (path == nullptr || !file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error)) {
    // A file that is not there is told apart from one that is there and cannot be opened: a program that
    // keeps a store in the file may make a missing one, but must not write over one it could not read.
    bool absent = path == nullptr || error.m_cause == CFileException::fileNotFound ||
                  error.m_cause == CFileException::badPath;
    error.m_strFileName.Empty();  // the path is said once, below
    char why[128] = {};
    error.GetErrorMessage(why, sizeof why);
    std::string cause = why;  // "Access is not allowed."
    if (absent && path != nullptr && qh::IsDanglingLink(qh::HostPathOf(path))) {
      absent = false;
      cause = qh::kDanglingLinkText;
    }
    if (!cause.empty() && cause.back() == '.') cause.pop_back();
    if (!cause.empty()) cause[0] = AsciiToLower(cause[0]);
    CString reason;
    reason.Format("The file %s cannot be opened (%s).", path != nullptr ? path : "(none)", cause.c_str());
    Fail(absent ? XML_ERROR_FILE_NOT_FOUND : XML_ERROR_FILE_UNREADABLE, reason);
    return false;
  }
  std::string text;
  try {
    ULONGLONG length = file.GetLength();
    if (length > maxSize_) {
      Fail(XML_ERROR_TOO_LARGE, "The document is larger than the size limit.");
      return false;
    }
    text.resize(static_cast<size_t>(length));
    size_t done = 0;
    while (done < text.size()) {
      UINT got = file.Read(text.data() + done, static_cast<UINT>(text.size() - done));
      if (got == 0) break;
      done += got;
    }
    text.resize(done);
  } catch (CFileException* readError) {
    readError->Delete();
    CString reason;
    reason.Format("The file %s cannot be read.", path);
    Fail(XML_ERROR_FILE_UNREADABLE, reason);
    return false;
  }
  return Parse(text);
}

bool DOMDocument::loadXML(std::string_view text) { return Parse(text); }

bool DOMDocument::Parse(std::string_view text) {
  if (text.size() > maxSize_) {
    Fail(XML_ERROR_TOO_LARGE, "The document is larger than the size limit.");
    return false;
  }
  // The library's global tables are set up once, before any thread parses.
  static std::once_flag initialised;
  std::call_once(initialised, [] { xmlInitParser(); });
  xmlParserCtxtPtr parser = tThreadParser.Take();
  if (parser == nullptr) {
    Fail(XML_ERR_NO_MEMORY, "Out of memory.");
    return false;
  }
  ParseGuard guard;
  parser->_private = &guard;
  parser->sax->internalSubset = RefuseDocumentType;
  parser->sax->externalSubset = RefuseDocumentType;
  // Network access off; no entity substitution, no DTD loading or validation (their flags stay clear);
  // errors are collected here instead of going to standard error. The document keeps its own copies
  // of its names instead of sharing the parser's dictionary: every share and every release of a
  // dictionary takes one lock of the whole library, and with the connection threads of a busy server
  // each parsing its requests that lock was where they spent most of their time.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NODICT;
  // A 1252 document is turned into UTF-8 here, in one pass over a table, and parsed as UTF-8: the
  // library's own decoding opened an iconv converter for every document and lost characters after a
  // first stretch that grew to more than twice its size (a run of euro signs or curly quotes).
  const char* decoding = nullptr;  // as the document says
  std::string converted;
  if (IsCodePage1252(text)) {
    converted = Cp1252ToUtf8(text);
    text = converted;
    decoding = "UTF-8";
  }
  xmlDocPtr parsed = xmlCtxtReadMemory(parser, text.data(), static_cast<int>(text.size()), nullptr, decoding, options);
  bool wellFormed = parsed != nullptr && parser->wellFormed && !guard.documentTypeSeen;
  if (!wellFormed) {
    if (guard.documentTypeSeen) {
      Fail(XML_ERROR_DTD_REFUSED, "Document type declarations are not allowed.", parser->input ? parser->input->line : 0);
    } else {
      const xmlError* error = xmlCtxtGetLastError(parser);
      CString reason = error != nullptr && error->message != nullptr ? CString(error->message) : CString("Not well-formed.");
      reason.TrimRight();
      Fail(error != nullptr && error->code != 0 ? error->code : XML_ERR_DOCUMENT_EMPTY, reason,
           error != nullptr ? error->line : 0, error != nullptr ? error->int2 : 0);
    }
    if (parsed != nullptr) xmlFreeDoc(parsed);
    tThreadParser.Done(false);
    return false;
  }
  tThreadParser.Done(true);
  xmlNodePtr root = xmlDocGetRootElement(parsed);
  if (root == nullptr) {
    xmlFreeDoc(parsed);
    Fail(XML_ERROR_EMPTY, "The document has no root element.");
    return false;
  }
  if (!preserveWhiteSpace_) DropBlankText(reinterpret_cast<xmlNodePtr>(parsed));
  tree_ = std::make_shared<const qh::xml::ParsedTree>(parsed, preserveWhiteSpace_);
  parseError_ = IXMLDOMParseError();
  return true;
}

IXMLDOMElement DOMDocument::documentElement() const {
  if (!tree_) return IXMLDOMNode();
  return IXMLDOMNode(tree_, xmlDocGetRootElement(tree_->document));
}

IXMLDOMNodeList DOMDocument::getElementsByTagName(const char* tagName) const {
  std::vector<const void*> found;
  if (tree_ && tagName != nullptr)
    CollectElements(reinterpret_cast<const xmlNode*>(tree_->document), Cp1252ToUtf8(tagName), found);
  return IXMLDOMNodeList(tree_, std::move(found));
}
