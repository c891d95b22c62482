/*
 * Opens SQLite database files behind DAO-style calls and turns every engine failure into a DAO
 * error number and message. Open and Create resolve a name to a host path, lock the file, open it,
 * call Configure and EnsureCatalog, and Close undoes all of that. Acquire lends prepared
 * statements from an idle pool keyed by their SQLite text, and Statement hands them back through
 * ReturnStatement. Prepare translates Jet SQL and caches the result, by exact text and by shape.
 * Execute binds parameters and literals in that order, and every error path ends in Raise. Nested
 * transactions are savepoints counted by m_depth.
 */
#include "platform/dao/DaoConnection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/core/Cp1252.h"
#include "platform/core/FailedStart.h"
#include "platform/core/Paths.h"
#include "platform/dao/DaoConstants.h"
#include "platform/dao/DaoCursor.h"
#include "platform/dao/DaoException.h"
#include "platform/dao/DaoFileLock.h"

namespace qh::dao {
namespace {

// Shared cap for m_translations, m_shapes and m_columnCache. A map that reaches it is cleared
// whole, not trimmed, so after a clear every statement is translated again on first use.
constexpr std::size_t kMaxTranslations = 512;
// At most four idle statements are kept for one SQL text. A fifth one handed back is finalized by
// ReturnStatement.
constexpr std::size_t kMaxIdlePerText = 4;
// Statements built with literal values are prepared once and never again; a bounded cache keeps
// the memory of a long run flat (the frequent statements are prepared again after a clear).
constexpr std::size_t kMaxIdleStatements = 96;
// Bounds Prepare's retranslation loop, which learns one parameter name per failed prepare. Past 64
// rounds the engine's error is raised as it stands.
constexpr int kMaxParameterRounds = 64;

// Raises one engine error with the storage engine's own message as the second entry.
struct ErrorRaiser {
  const char* source;
  std::string detail;
  int resultCode;
  // Marked noreturn, so each case of Raise's switch can end with a call to it and needs no break:
  // the call throws, and control never falls into the next case.
  [[noreturn]] void operator()(long code, const std::string& description) const {
    ThrowDaoError(code, description.c_str(), source, detail.c_str(), resultCode);
  }
};

// substr clamps to the text's length, so a text shorter than the prefix compares unequal and does
// not fail.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// "T.f" of a constraint message ("NOT NULL constraint failed: T.f", "CHECK constraint failed: 3163:T.f").
std::string AfterColon(const std::string& message) {
  // rfind takes the last ": ". "CHECK constraint failed: 3163:T.f" gives "3163:T.f", and a message
  // with no ": " gives an empty string.
  std::size_t colon = message.rfind(": ");
  return colon == std::string::npos ? std::string() : message.substr(colon + 2);
}

// The host path of a database name; empty when it cannot be resolved.
std::string HostPathOfName(const CString& name, bool* exists, bool* parentExists) {
  *exists = false;
  *parentExists = false;
  // An unresolved name leaves both flags false and returns an empty path, which Open and Create
  // refuse.
  std::optional<ResolvedPath> resolved = ResolvePath(name);
  if (!resolved) return std::string();
  *exists = resolved->exists;
  *parentExists = resolved->parentExists;
  return resolved->hostPath;
}

bool SameLiteral(const SqlLiteral& a, const SqlLiteral& b) {
  // A NaN is unequal to itself, so `a.real != a.real` holds only for NaN. Two NaNs therefore count
  // as the same literal, where == alone would call them different.
  return a.kind == b.kind && a.integer == b.integer && a.text == b.text &&
         (a.real == b.real || (a.real != a.real && b.real != b.real));
}

// Whether a translation bound every value of its statement, in order and nothing else: then a
// statement of the same shape translates the same way with its own values bound. (A value kept in
// the text, such as a Top count or an Order by position, or one that shaped the text, such as a
// Like pattern's range, makes the translation its own.)
bool BindsEveryValue(const TranslatedSql& translated, const std::vector<SqlLiteral>& values) {
  // An empty sql is DDL, which binds nothing. A different count means some value stayed in the
  // text or shaped it, so the translation belongs to this statement alone.
  if (translated.sql.empty() || translated.literals.size() != values.size()) return false;
  for (std::size_t k = 0; k < values.size(); ++k)
    if (!SameLiteral(translated.literals[k], values[k])) return false;
  return true;
}

}  // namespace

bool IsSystemTableName(std::string_view name) {
  // Compared without case on a prefix. A name shorter than the prefix is compared whole, so "Dao"
  // does not match "DaoSys".
  return Cp1252EqualNoCase(name.substr(0, 6), "DaoSys") || Cp1252EqualNoCase(name.substr(0, 7), "sqlite_");
}

std::string QuoteName(std::string_view name1252) {
  std::string quoted = "\"";
  for (char ch : name1252) {
    // Each embedded quote is doubled: a"b becomes "a""b". The quoting is done on code page 1252
    // bytes and converted to UTF-8 only at the end, for the engine.
    if (ch == '"') quoted += '"';
    quoted += ch;
  }
  quoted += '"';
  return Cp1252ToUtf8(quoted);
}

short DaoTypeOfDeclaration(const char* declaredType) {
  if (!declaredType || !*declaredType) return 0;
  std::string word;
  // Takes the declared type only up to its first '(' or space, so "TEXT(255)" is looked up as
  // "TEXT". A null or empty declaration gives 0 without a lookup.
  for (const char* p = declaredType; *p && *p != '(' && *p != ' '; ++p) word += *p;
  return JetTypeFromName(word);
}

VARTYPE VarTypeOfDaoType(short daoType) {
  // Currency is carried as a double variant. Text, Memo and Long Binary all map to BSTR, and any
  // other type maps to VT_EMPTY, which BindParameters reads as "convert nothing".
  switch (daoType) {
    case dbBoolean: return VT_BOOL;
    case dbByte: return VT_UI1;
    case dbInteger: return VT_I2;
    case dbLong: return VT_I4;
    case dbCurrency:
    case dbDouble: return VT_R8;
    case dbSingle: return VT_R4;
    case dbDate: return VT_DATE;
    case dbText:
    case dbMemo:
    case dbLongBinary: return VT_BSTR;
    default: return VT_EMPTY;
  }
}

COleVariant ReadColumn(sqlite3_stmt* statement, int column, short daoType) {
  // The order of checks matters. NULL wins over any declared type. Text or blob storage, or a Text
  // or Memo declaration, gives a string. Only after that does the declared type choose a number,
  // and an undeclared value falls back to the type it was stored as.
  int stored = sqlite3_column_type(statement, column);
  if (stored == SQLITE_NULL) return COleVariant::Null();
  if (stored == SQLITE_TEXT || stored == SQLITE_BLOB || daoType == dbText || daoType == dbMemo) {
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    int length = sqlite3_column_bytes(statement, column);
    std::string_view utf8(text ? text : "", static_cast<std::size_t>(length));
    bool ascii = true;
    // A value of pure ASCII reads the same in UTF-8 and in 1252, so only one holding a byte of
    // 0x80 or above is converted.
    for (unsigned char ch : utf8)
      if (ch >= 0x80) {
        ascii = false;
        break;
      }
    return COleVariant(CString(ascii ? std::string(utf8) : Utf8ToCp1252(utf8)));
  }
  switch (daoType) {
    // Read as a double, so any non-zero value (0.5 as well as -1) reads as True.
    case dbBoolean: return COleVariant::FromBool(sqlite3_column_double(statement, column) != 0.0);
    case dbByte: return COleVariant(static_cast<BYTE>(sqlite3_column_int(statement, column)));
    case dbInteger: return COleVariant(static_cast<SHORT>(sqlite3_column_int(statement, column)));
    case dbLong: return COleVariant(static_cast<LONG>(sqlite3_column_int64(statement, column)));
    case dbSingle: return COleVariant(static_cast<float>(sqlite3_column_double(statement, column)));
    case dbCurrency:
    case dbDouble: return COleVariant(sqlite3_column_double(statement, column));
    case dbDate: return COleVariant::FromDate(sqlite3_column_double(statement, column));
    default: break;
  }
  if (stored == SQLITE_INTEGER) {
    long long value = sqlite3_column_int64(statement, column);
    // An untyped integer stays a LONG only while it fits 32 bits. 3000000000 comes back as the
    // double 3e9 rather than wrapping.
    if (value >= -2147483648LL && value <= 2147483647LL) return COleVariant(static_cast<LONG>(value));
    return COleVariant(static_cast<double>(value));
  }
  return COleVariant(sqlite3_column_double(statement, column));
}

void BindValue(sqlite3_stmt* statement, int index, const COleVariant& value) {
  switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL: sqlite3_bind_null(statement, index); break;
    case VT_BSTR: {
      std::string utf8 = Cp1252ToUtf8(value.Text());
      // SQLITE_TRANSIENT makes the engine copy the text, because `utf8` is destroyed when this
      // case ends.
      sqlite3_bind_text(statement, index, utf8.c_str(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
      break;
    }
    case VT_I2: sqlite3_bind_int(statement, index, value.iVal); break;
    case VT_I4:
    // VT_ERROR is bound through the same 32-bit field as VT_I4.
    case VT_ERROR: sqlite3_bind_int64(statement, index, value.lVal); break;
    case VT_UI1: sqlite3_bind_int(statement, index, value.bVal); break;
    // True is bound as -1 and False as 0, the values ReadColumn's Boolean case tells apart by zero
    // or non-zero.
    case VT_BOOL: sqlite3_bind_int(statement, index, value.boolVal ? -1 : 0); break;
    case VT_R4: sqlite3_bind_double(statement, index, value.fltVal); break;
    case VT_R8: sqlite3_bind_double(statement, index, value.dblVal); break;
    case VT_DATE: sqlite3_bind_double(statement, index, value.date); break;
    // A variant type with no case here is bound as NULL rather than refused.
    default: sqlite3_bind_null(statement, index); break;
  }
}

Connection::Statement& Connection::Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The statement already held is released first, which may return it to its own pool, before
    // this one takes over the other's.
    Release();
    m_owner = other.m_owner;
    m_key = std::move(other.m_key);
    m_statement = other.m_statement;
    // The source is left with no statement and no owner, so its Release and destructor do nothing.
    other.m_statement = nullptr;
    other.m_owner = nullptr;
  }
  return *this;
}

void Connection::Statement::Release() {
  if (!m_statement) return;
  // While the owning connection is open the statement goes back to its pool. Once Close has set
  // m_db to null it is finalized instead.
  if (m_owner && m_owner->m_db) m_owner->ReturnStatement(m_key, m_statement);
  else sqlite3_finalize(m_statement);
  m_statement = nullptr;
}

namespace {

// A file the host would not open because the program or the system may open no more files: the limit
// to raise (a service manager's limit, not the file's permissions, is what to change then).
[[noreturn]] void ThrowOpenFileLimit(const std::string& name, int error, const char* source) {
  // Error number kDaoErrCannotOpenMore, with the host's reason for the errno and LimitToRaise's
  // advice on which limit to change.
  ThrowDaoError(kDaoErrCannotOpenMore,
                CString("Cannot open any more databases: the database engine cannot open a file of '") + name.c_str() +
                    "', the program may open no more files (" + std::strerror(error) + "). Raise " +
                    qh::LimitToRaise(error) + ".",
                source);
}

// EMFILE is this process's limit on open files and ENFILE the system's. Either one means a limit,
// not the file, kept it closed.
bool IsOpenFileLimit(int error) { return error == EMFILE || error == ENFILE; }

// A database file the host would not open: the open-file limit when that is why, else the file's
// permissions.
[[noreturn]] void ThrowCannotOpen(const CString& name, int error, const char* source) {
  if (IsOpenFileLimit(error)) ThrowOpenFileLimit(std::string(name), error, source);
  // Any other errno is reported as a permission problem on the file, under error 3051.
  ThrowDaoError(3051, CString("The database engine cannot open the file '") + name + "'. You may need permission to view its data.", source);
}

// Why the host would not let this program write `path`, as its reason ("Operation not permitted" for
// an unchangeable file, "Read-only file system" for a disk mounted read-only); empty when it may.
std::string WhyNotWritable(const std::string& path) {
  // access checks write permission as the host grants it. When it refuses, errno holds the reason
  // that strerror turns into text.
  if (::access(path.c_str(), W_OK) == 0) return std::string();
  return std::strerror(errno);
}

// Why the unfinished change a database file's journal holds (a change cut short: the program ended, or
// a write failed half-way) cannot be rolled back by this program: the first of the file, its journal and
// its folder that the host would not let it write, and the host's reason. Empty when no journal holds a
// change or all three can be written. Such a file is whole: once it can be written, the next open rolls
// the change back.
std::string WhyUnfinishedChangeStays(const std::string& host) {
  const std::string journal = host + "-journal";
  struct stat info {};
  // A journal that is missing or zero bytes long holds no change, so nothing stays.
  if (::stat(journal.c_str(), &info) != 0 || info.st_size == 0) return std::string();
  const std::size_t slash = host.rfind('/');
  // The folder of "db" is ".", of "/db" is "/", and of "/a/b" is "/a".
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0                 ? std::string("/")
                                                          : host.substr(0, slash);
  const std::pair<std::string, std::string> places[] = {
      {"the file " + host, host}, {"its journal " + journal, journal}, {"its folder " + folder, folder}};
  // Checked in this order: the file, then its journal, then its folder. Only the first one that
  // cannot be written is reported.
  for (const auto& [what, path] : places)
    if (const std::string why = WhyNotWritable(path); !why.empty())
      return "an unfinished change (its journal " + journal + ") cannot be rolled back, because " + what +
             " cannot be written (" + why + ")";
  return std::string();
}

// Rolls back the unfinished change a journal beside the database holds, as any open that may write does,
// for an open that may not: true when the file holds none any more and no journal is left.
bool RollBackForReader(const std::string& host) {
  sqlite3* db = nullptr;
  // Opened read-write without CREATE, so a missing file fails rather than being made. Reading the
  // schema lets the engine roll back the hot journal before the query runs.
  int rc = sqlite3_open_v2(host.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  }
  // sqlite3_close_v2 accepts a null handle, so this is safe to call even when the open failed.
  sqlite3_close_v2(db);
  struct stat journal {};
  // True only when the query ran and the journal is gone or empty afterwards.
  return rc == SQLITE_OK && (::stat((host + "-journal").c_str(), &journal) != 0 || journal.st_size == 0);
}

}  // namespace

std::shared_ptr<Connection> Connection::Open(const CString& name, bool exclusive, bool readOnly) {
  const char* source = "DAO.Workspace";
  bool exists = false;
  bool parentExists = false;
  std::string host = HostPathOfName(name, &exists, &parentExists);
  struct stat info {};
  // Refuses a name that resolves nowhere, a path that does not exist, a path stat cannot read, and
  // a folder, all as "file not found".
  if (host.empty() || !exists || ::stat(host.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
    ThrowDaoError(kDaoErrFileNotFound, CString("Could not find file '") + name + "'.", source);
  // A zero-length file is refused here as an unrecognized format, because the engine would
  // otherwise take it as a new, empty database.
  if (info.st_size == 0) ThrowDaoError(kDaoErrUnrecognizedFormat, CString("Unrecognized database format '") + name + "'.", source);
  bool busy = false;
  // The lock is taken before the engine opens the file. `busy` tells a lock held elsewhere (file
  // in use) apart from a lock that failed (reported from errno).
  std::unique_ptr<FileLock> lock = FileLock::Acquire(host, exclusive, &busy);
  if (!lock) {
    if (busy) ThrowDaoError(kDaoErrFileInUse, CString("Could not use '") + name + "'; file already in use.", source);
    ThrowCannotOpen(name, errno, source);
  }
  std::shared_ptr<Connection> connection(new Connection());
  connection->m_name = name;
  connection->m_hostPath = host;
  connection->m_readOnly = readOnly;
  connection->m_lock = std::move(lock);
  int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(host.c_str(), &connection->m_db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open with no handle at all means the engine could not allocate one, so it is
    // reported as out of memory.
    if (!connection->m_db) throw std::bad_alloc();
    if (rc == SQLITE_CANTOPEN) ThrowCannotOpen(name, sqlite3_system_errno(connection->m_db), source);
    connection->Raise(rc, source, std::string(name));
  }
  // Configure runs before the first query, so extended result codes, the busy timeout and the stop
  // watch already apply to it.
  connection->Configure();
  // Reading the schema tells a database from any other file and finds a damaged first page.
  rc = sqlite3_exec(connection->m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    // The low byte of an extended result code is its primary code.
    int primary = rc & 0xFF;
    // SQLITE_NOTADB means the file is not a database, and is reported as an unrecognized format
    // with the engine's message attached.
    if (primary == SQLITE_NOTADB) ThrowDaoError(kDaoErrUnrecognizedFormat, CString("Unrecognized database format '") + name + "'.", source, sqlite3_errmsg(connection->m_db), rc);
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
      ThrowDaoError(kDaoErrFileInUse, CString("Could not use '") + name + "'; file already in use.", source, sqlite3_errmsg(connection->m_db), rc);
    if (primary == SQLITE_CANTOPEN && IsOpenFileLimit(sqlite3_system_errno(connection->m_db)))
      ThrowOpenFileLimit(std::string(name), sqlite3_system_errno(connection->m_db), source);
    // A journal left by a change cut short is rolled back by the first open that can write; one that
    // cannot leaves the file as whole as it was, which is no damage: what keeps it from writing is said.
    if (const std::string stays = WhyUnfinishedChangeStays(host); !stays.empty())
      ThrowDaoError(kDaoErrReadOnly, CString("Cannot open database '") + name + "': " + Utf8ToCp1252(stays).c_str() + ".",
                    source, sqlite3_errmsg(connection->m_db), rc);
    // Once rolled back no journal is left, so the second open meets none.
    if (readOnly && primary == SQLITE_READONLY) {
      // Resetting closes this read-only connection and drops its file lock. RollBackForReader then
      // opens the file on its own, and the retried Open takes a new lock.
      connection.reset();
      // After a successful rollback no journal is left, so the retry does not come back here. A
      // failed rollback is reported as damage.
      if (RollBackForReader(host)) return Open(name, exclusive, readOnly);
      ThrowDaoError(kDaoErrCorrupt,
                    CString("Cannot open database '") + name +
                        "'. It may not be a database that this program recognizes, or the file may be damaged.",
                    source);
    }
    ThrowDaoError(kDaoErrCorrupt, CString("Cannot open database '") + name + "'. It may not be a database that this program recognizes, or the file may be damaged.", source, sqlite3_errmsg(connection->m_db), rc);
  }
  // Runs only after the schema read succeeded, so the catalogue is checked or written on a file
  // known to be a database.
  connection->EnsureCatalog();
  return connection;
}

std::shared_ptr<Connection> Connection::Create(const CString& name) {
  const char* source = "DAO.Workspace";
  bool exists = false;
  bool parentExists = false;
  std::string host = HostPathOfName(name, &exists, &parentExists);
  // The folder the file would go in must exist. A name that resolves nowhere gets the same error,
  // 3044.
  if (host.empty() || !parentExists) ThrowDaoError(3044, CString("'") + name + "' is not a valid path.", source);
  if (exists) ThrowDaoError(kDaoErrDatabaseExists, CString("Database '") + name + "' already exists.", source);
  std::shared_ptr<Connection> connection(new Connection());
  connection->m_name = name;
  connection->m_hostPath = host;
  int rc = sqlite3_open_v2(host.c_str(), &connection->m_db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    if (!connection->m_db) throw std::bad_alloc();
    connection->Raise(rc, source, std::string(name));
  }
  connection->Configure();
  // The file exists once the catalogue is written; then it can be locked like any open database.
  connection->EnsureCatalog();
  bool busy = false;
  // The lock is exclusive, as for an exclusive Open, and is taken only once EnsureCatalog has
  // written the file.
  connection->m_lock = FileLock::Acquire(host, true, &busy);
  if (!connection->m_lock) ThrowDaoError(kDaoErrFileInUse, CString("Could not use '") + name + "'; file already in use.", source);
  return connection;
}

Connection::~Connection() { Close(); }

void Connection::Close() {
  if (!m_db) return;
  // Iterates over a copy of the set, because Invalidate may change m_cursors while the loop runs.
  // Each cursor is invalidated before the statements it may use are finalized.
  for (Cursor* cursor : std::set<Cursor*>(m_cursors)) cursor->Invalidate();
  m_cursors.clear();
  for (auto& [text, statements] : m_idle)
    for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
  m_idle.clear();
  m_idleCount = 0;
  m_translations.clear();
  m_shapes.clear();
  // A transaction still open when the database closes is undone, never half kept.
  if (!sqlite3_get_autocommit(m_db)) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(m_db);
  m_db = nullptr;
  // The depth goes back to 0, so a later BeginTransaction issues BEGIN again.
  m_depth = 0;
  // The lock is released last, after the engine has closed the file.
  m_lock.reset();
}

namespace {
// Each thread keeps its own stop test, which the progress handler reads on the thread that is
// running the engine.
thread_local std::function<bool()> t_stopNow;

// The engine asks about every kStepsBetweenLooks of its steps: a few milliseconds of work at most, and
// next to nothing against what the work itself costs.
constexpr int kStepsBetweenLooks = 10000;

// A non-zero answer makes the engine interrupt its work with SQLITE_INTERRUPT, which Raise reports
// as "Operation canceled by user".
int LookForStop(void*) { return t_stopNow && t_stopNow() ? 1 : 0; }

// The engine's work on `db` looks at the thread's CutLongStepsShort.
void WatchForStop(sqlite3* db) { sqlite3_progress_handler(db, kStepsBetweenLooks, &LookForStop, nullptr); }
}  // namespace

// Saves the thread's current stop test and installs the new one. The destructor puts the saved one
// back, so nested scopes stack and each restores its outer test.
CutLongStepsShort::CutLongStepsShort(std::function<bool()> stopNow) : m_outer(std::move(t_stopNow)) {
  t_stopNow = std::move(stopNow);
}

CutLongStepsShort::~CutLongStepsShort() { t_stopNow = std::move(m_outer); }

void Connection::Configure() {
  // Extended result codes are needed by Raise to tell SQLITE_CONSTRAINT_NOTNULL and
  // SQLITE_CONSTRAINT_CHECK from other constraint failures.
  sqlite3_extended_result_codes(m_db, 1);
  WatchForStop(m_db);
  // Double-quoted names that match no column must not turn into texts: such a name is a parameter.
  sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  // Turned off for both data statements and schema statements.
  sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  // A locked file is retried for up to 2000 ms before SQLITE_BUSY comes back.
  sqlite3_busy_timeout(m_db, 2000);
  // Registered on every connection, since a function is known only to the connection it was
  // registered on.
  RegisterJetFunctions(m_db);
  // Every nested transaction is a savepoint, whose undo journal is a temporary file unless temporary
  // storage is memory: a write per savepoint per page, which halves the rate of adding songs.
  sqlite3_exec(m_db, "PRAGMA cache_size=-16384; PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
}

void Connection::EnsureCatalog() {
  const char* source = "DAO.Database";
  // Only DaoSysQueries is probed. When it exists the catalogue is taken as present and nothing is
  // created.
  Statement probe = Acquire("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='DaoSysQueries'", source);
  Step(probe.get(), source);
  m_hasCatalog = sqlite3_column_int(probe.get(), 0) > 0;
  // Released before ExecDirect runs, so the probe goes back to the pool and is not held open
  // during the schema change.
  probe.Release();
  // A read-only connection never writes the catalogue, and m_hasCatalog stays false for it.
  if (m_hasCatalog || m_readOnly) return;
  // Each table on its own: a file that lost one of them (its stored queries dropped) still opens, and
  // gets that table back empty.
  ExecDirect(
      "CREATE TABLE IF NOT EXISTS DaoSysFields(tbl TEXT COLLATE NOCASE NOT NULL, ordinal INTEGER NOT NULL, name TEXT COLLATE NOCASE "
      "NOT NULL, type INTEGER NOT NULL, size INTEGER NOT NULL, attributes INTEGER NOT NULL, required INTEGER NOT NULL, "
      "allow_zero INTEGER NOT NULL, collating INTEGER NOT NULL, default_value TEXT, validation_rule TEXT, "
      "validation_text TEXT, PRIMARY KEY(tbl, name));"
      "CREATE TABLE IF NOT EXISTS DaoSysIndexes(tbl TEXT COLLATE NOCASE NOT NULL, name TEXT COLLATE NOCASE NOT NULL, sqlite_name TEXT "
      "NOT NULL, is_primary INTEGER NOT NULL, is_unique INTEGER NOT NULL, is_required INTEGER NOT NULL, ignore_nulls "
      "INTEGER NOT NULL, PRIMARY KEY(tbl, name));"
      "CREATE TABLE IF NOT EXISTS DaoSysQueries(name TEXT COLLATE NOCASE NOT NULL PRIMARY KEY, sql TEXT NOT NULL);",
      source);
  m_hasCatalog = true;
}

void Connection::ReturnStatement(const std::string& key, sqlite3_stmt* statement) {
  // Reset and cleared bindings mean the next Acquire of this text gets a statement with no
  // leftover state or values.
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  // At 96 idle statements the whole pool is finalized at once rather than evicting one, and the
  // pool then starts again from this statement.
  if (m_idleCount >= kMaxIdleStatements) {
    for (auto& [text, statements] : m_idle)
      for (sqlite3_stmt* idle : statements) sqlite3_finalize(idle);
    m_idle.clear();
    m_idleCount = 0;
  }
  std::vector<sqlite3_stmt*>& idle = m_idle[key];
  if (idle.size() < kMaxIdlePerText) {
    idle.push_back(statement);
    ++m_idleCount;
  } else {
    sqlite3_finalize(statement);
  }
}

// Pops the most recently returned idle statement for this exact text. Otherwise it prepares a new
// one, and a failed prepare ends in Raise. Only the first statement of the text is prepared,
// because `tail` is ignored.
Connection::Statement Connection::Acquire(const std::string& sqliteSql, const char* source) {
  if (!m_db) ThrowDaoError(kDaoErrObjectInvalid, "Object invalid or no longer set.", source);
  auto found = m_idle.find(sqliteSql);
  if (found != m_idle.end() && !found->second.empty()) {
    sqlite3_stmt* statement = found->second.back();
    found->second.pop_back();
    --m_idleCount;
    return Statement(this, sqliteSql, statement);
  }
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(m_db, sqliteSql.c_str(), static_cast<int>(sqliteSql.size()), &statement, &tail);
  if (rc != SQLITE_OK) Raise(rc, source, sqliteSql);
  return Statement(this, sqliteSql, statement);
}

// Looks in three places in turn: the exact Jet text already translated, then the same shape with
// new literal values, then a fresh translation. With forKeys set, the keyed form is the one
// checked for preparing.
std::shared_ptr<const PreparedText> Connection::Prepare(std::string_view jetSql, const char* source, bool forKeys) {
  if (!m_db) ThrowDaoError(kDaoErrObjectInvalid, "Object invalid or no longer set.", source);
  std::string key(jetSql);
  auto found = m_translations.find(key);
  if (found != m_translations.end()) return found->second;
  // A statement built with other values than one translated before: the same translation with
  // these values bound.
  std::vector<SqlLiteral> values;
  std::string shape = JetSqlShape(jetSql, &values);
  if (!shape.empty()) {
    auto same = m_shapes.find(shape);
    if (same != m_shapes.end()) {
      // The copy shares the cached translation and swaps in this statement's own literal values.
      // It is not stored, so each differing statement makes a new copy.
      auto copy = std::make_shared<PreparedText>(*same->second);
      copy->jetSql = key;
      copy->translated.literals = std::move(values);
      return copy;
    }
  }
  auto prepared = std::make_shared<PreparedText>();
  prepared->jetSql = key;
  std::vector<std::string> known;
  // Each failed prepare that reports "no such column: X" adds X to `known`, and the text is
  // translated again so that X becomes a parameter. Naming the same X twice, or passing 64 rounds,
  // raises the engine's error.
  for (int round = 0;; ++round) {
    prepared->translated = TranslateJetSql(jetSql, known);
    const TranslatedSql& translated = prepared->translated;
    if (translated.sql.empty()) break;  // DDL: run by ExecuteDdl
    const std::string& sql = translated.sql;
    if (translated.shape.singleTable && sql.size() > 7 && Cp1252EqualNoCase(sql.substr(0, 7), "SELECT "))
      prepared->keyedSql = "SELECT " + translated.shape.qualifier + ".rowid, " + sql.substr(7);
    const std::string& checked = forKeys && !prepared->keyedSql.empty() ? prepared->keyedSql : sql;
    auto idle = m_idle.find(checked);
    // An idle statement for this text proves it has already prepared, so no new prepare is needed.
    if (idle != m_idle.end() && !idle->second.empty()) break;
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(m_db, checked.c_str(), -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
      // A statement that has been checked goes into the pool, so the first Acquire of its text
      // does not prepare it again.
      ReturnStatement(checked, statement);
      break;
    }
    std::string message = sqlite3_errmsg(m_db);
    if (StartsWith(message, "no such column: ") && round < kMaxParameterRounds) {
      std::string name = Utf8ToCp1252(message.substr(16));
      bool again = false;
      for (const std::string& k : known) again = again || Cp1252EqualNoCase(k, name);
      if (!again) {
        known.push_back(name);
        continue;
      }
    }
    Raise(rc, source, key);
  }
  if (m_translations.size() >= kMaxTranslations) {
    // The column cache is cleared together with the translations whose texts it was filled from.
    m_translations.clear();
    m_columnCache.clear();
  }
  m_translations.emplace(key, prepared);
  // A translation is kept by its shape only when every value is bound, so reusing it with other
  // values cannot leave an old value behind in the text.
  if (!shape.empty() && BindsEveryValue(prepared->translated, values)) {
    if (m_shapes.size() >= kMaxTranslations) m_shapes.clear();
    m_shapes.emplace(shape, prepared);
  }
  return prepared;
}

void Connection::BindParameters(sqlite3_stmt* statement, const PreparedText& text, const std::vector<COleVariant>& values,
                                const char* source) {
  const std::vector<JetParameter>& params = text.translated.parameters;
  // A parameter with no value, or one given as VT_EMPTY, counts as missing. With 3 parameters and
  // 1 value the error says "Expected 2".
  std::size_t missing = 0;
  for (std::size_t k = 0; k < params.size(); ++k)
    if (k >= values.size() || values[k].vt == VT_EMPTY) ++missing;
  if (missing > 0) {
    CString description;
    description.Format("Too few parameters. Expected %d.", static_cast<int>(missing));
    ThrowDaoError(kDaoErrTooFewParameters, description, source);
  }
  for (std::size_t k = 0; k < params.size(); ++k) {
    COleVariant value = values[k];
    VARTYPE declared = VarTypeOfDaoType(params[k].declaredType);
    // A value is converted to its parameter's declared type. Null stays Null, and an undeclared
    // parameter keeps its type as given.
    if (declared != VT_EMPTY && value.vt != VT_NULL) value.ChangeType(declared);
    BindValue(statement, static_cast<int>(k) + 1, value);
  }
  // Parameters take slots 1 to n and the statement's own literals take the slots after them, so
  // with 2 parameters the first literal is bound at 3.
  int index = static_cast<int>(params.size());
  for (const SqlLiteral& literal : text.translated.literals) {
    ++index;
    switch (literal.kind) {
      case SqlLiteral::Integer: sqlite3_bind_int64(statement, index, literal.integer); break;
      case SqlLiteral::Real: sqlite3_bind_double(statement, index, literal.real); break;
      case SqlLiteral::Text:
        // SQLITE_STATIC binds without copying, so `text` must stay alive for as long as this
        // statement is stepped.
        sqlite3_bind_text(statement, index, literal.text.c_str(), static_cast<int>(literal.text.size()), SQLITE_STATIC);
        break;
    }
  }
}

// Columns are cached by their SQLite text. `skip` leaves out the leading columns, such as the
// rowid that the keyed form puts first.
std::shared_ptr<const ResultColumns> Connection::ColumnsOf(sqlite3_stmt* statement, const std::string& sqliteSql, int skip) {
  auto cached = m_columnCache.find(sqliteSql);
  if (cached != m_columnCache.end()) return cached->second;
  auto text = [](const char* utf8) { return utf8 ? Utf8ToCp1252(utf8) : std::string(); };
  auto columns = std::make_shared<ResultColumns>();
  int count = sqlite3_column_count(statement);
  for (int k = skip; k < count; ++k) {
    ResultColumn column;
    column.name = text(sqlite3_column_name(statement, k));
    column.table = text(sqlite3_column_table_name(statement, k));
    column.origin = text(sqlite3_column_origin_name(statement, k));
    column.quotedOrigin = QuoteName(column.origin);
    column.daoType = DaoTypeOfDeclaration(sqlite3_column_decltype(statement, k));
    CDaoFieldInfo info;
    // Only a Text column that traces back to a table gets a size, taken from that field's
    // catalogue entry.
    if (column.daoType == dbText && !column.table.empty() && FieldInfo(column.table, column.origin, info))
      column.textSize = info.m_lSize;
    columns->push_back(std::move(column));
  }
  if (m_columnCache.size() >= kMaxTranslations) m_columnCache.clear();
  m_columnCache.emplace(sqliteSql, columns);
  return columns;
}

int Connection::Step(sqlite3_stmt* statement, const char* source) {
  int rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) return rc;
  // On a failed step the reset's code is used as the error. If the reset returns OK, plain
  // SQLITE_ERROR is raised. Raise throws, so no value follows.
  rc = sqlite3_reset(statement);
  Raise(rc == SQLITE_OK ? SQLITE_ERROR : rc, source, sqlite3_sql(statement) ? sqlite3_sql(statement) : "");
}

void Connection::ExecDirect(const std::string& sqliteSql, const char* source) {
  if (!m_db) ThrowDaoError(kDaoErrObjectInvalid, "Object invalid or no longer set.", source);
  int rc = sqlite3_exec(m_db, sqliteSql.c_str(), nullptr, nullptr, nullptr);
  // The extended code is passed on, so Raise can tell the constraint cases apart.
  if (rc != SQLITE_OK) Raise(sqlite3_extended_errcode(m_db), source, sqliteSql);
}

long Connection::Execute(std::string_view jetSql, const std::vector<COleVariant>& params, const char* source) {
  std::shared_ptr<const PreparedText> text = Prepare(jetSql, source);
  return Execute(*text, params, source);
}

long Connection::Execute(const PreparedText& text, const std::vector<COleVariant>& params, const char* source) {
  // DDL has no SQLite text. It runs through ExecuteDdl and counts as changing no rows.
  if (text.translated.sql.empty()) {
    ExecuteDdl(text.translated);
    m_lastChanges = 0;
    return 0;
  }
  // A read-only connection refuses any statement that is not a Select, before anything is
  // prepared.
  if (m_readOnly && text.translated.kind != StatementKind::Select)
    ThrowDaoError(kDaoErrReadOnly, "Cannot update. Database or object is read-only.", source);
  Statement statement = Acquire(text.translated.sql, source);
  BindParameters(statement.get(), text, params, source);
  // Every row is stepped through and discarded, so a statement that yields rows still runs to its
  // end.
  while (Step(statement.get(), source) == SQLITE_ROW) {
  }
  // sqlite3_changes would still hold the count from the last write, so a Select reports 0 instead.
  m_lastChanges = text.translated.kind == StatementKind::Select ? 0 : sqlite3_changes(m_db);
  return m_lastChanges;
}

void Connection::ExecuteDdl(const TranslatedSql& ddl) {
  const char* source = "DAO.Database";
  // Checked once, before the DDL kind is even looked at.
  if (m_readOnly) ThrowDaoError(kDaoErrReadOnly, "Cannot update. Database or object is read-only.", source);
  switch (ddl.kind) {
    case StatementKind::CreateTable:
      CreateTable(ddl.table, ddl.fields);
      for (std::size_t k = 0; k < ddl.indexes.size(); ++k) CreateIndex(ddl.table, ddl.indexes[k], ddl.indexFields[k]);
      break;
    case StatementKind::CreateIndex: CreateIndex(ddl.table, ddl.indexes[0], ddl.indexFields[0]); break;
    case StatementKind::DropIndex: DropIndex(ddl.table, std::string(ddl.indexes[0].m_strName)); break;
    case StatementKind::DropTable: DropTable(ddl.table); break;
    case StatementKind::AlterTable:
      for (const CDaoFieldInfo& field : ddl.fields) AddField(ddl.table, field);
      for (std::size_t k = 0; k < ddl.indexes.size(); ++k) CreateIndex(ddl.table, ddl.indexes[k], ddl.indexFields[k]);
      if (!ddl.dropColumn.empty()) {
        std::string stored;
        if (!TableExists(ddl.table, &stored))
          ThrowDaoError(kDaoErrNoSuchTable, CString("Cannot find table '") + ddl.table.c_str() + "'.", source);
        // Drops the column under the table's stored spelling, then removes its DaoSysFields row,
        // so the catalogue lists no column the table no longer has.
        ExecDirect("ALTER TABLE " + QuoteName(stored) + " DROP COLUMN " + QuoteName(ddl.dropColumn), source);
        Statement forget = Acquire("DELETE FROM DaoSysFields WHERE tbl = ?1 AND name = ?2", source);
        BindValue(forget.get(), 1, COleVariant(stored.c_str()));
        BindValue(forget.get(), 2, COleVariant(ddl.dropColumn.c_str()));
        Step(forget.get(), source);
      }
      break;
    default: ThrowDaoError(kDaoErrInvalidSql, "Invalid SQL statement.", source);
  }
  // Called after every DDL kind that succeeded. A kind that throws part-way never reaches it.
  SchemaChanged();
}

void Connection::Raise(int resultCode, const char* source, std::string_view context) {
  int primary = resultCode & 0xFF;
  // Uses the connection's own message while it is open, and otherwise the engine's generic text
  // for the code.
  std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(resultCode);
  std::string detail = message;
  const ErrorRaiser fail{source, detail, resultCode};
  std::string object(m_name);
  switch (primary) {
    // An engine that is out of memory becomes the standard out-of-memory exception, not a DAO
    // error.
    case SQLITE_NOMEM: throw std::bad_alloc();
    case SQLITE_CONSTRAINT: {
      if (resultCode == SQLITE_CONSTRAINT_NOTNULL) {
        fail(kDaoErrRequired, "The field '" + Utf8ToCp1252(AfterColon(message)) +
                                  "' cannot contain a Null value because the Required property for this field is set to True. Enter a value in this field.");
      }
      if (resultCode == SQLITE_CONSTRAINT_CHECK) {
        std::string name = Utf8ToCp1252(AfterColon(message));
        // The message carries "code:T.f". atol reads 3163 from "3163:T.f", and the text after the
        // first ':' gives the field "T.f".
        long code = std::atol(name.c_str());
        std::string field = name.substr(name.find(':') == std::string::npos ? 0 : name.find(':') + 1);
        switch (code) {
          case kDaoErrFieldTooSmall:
            fail(code, "The field '" + field + "' is too small to accept the amount of data you attempted to add. Try inserting or pasting less data.");
          case kDaoErrZeroLength: fail(code, "Field '" + field + "' cannot be a zero-length string.");
          case kDaoErrNumericOverflow: fail(code, "Numeric field overflow ('" + field + "').");
          case kDaoErrValidationRule: {
            CDaoFieldInfo info;
            std::size_t dot = field.find('.');
            // A field whose validation text is set reports that text alone. Otherwise the generic
            // message names the rule.
            if (dot != std::string::npos && FieldInfo(field.substr(0, dot), field.substr(dot + 1), info) &&
                !info.m_strValidationText.IsEmpty())
              fail(code, std::string(info.m_strValidationText));
            fail(code, "One or more values are prohibited by the validation rule '" + std::string(info.m_strValidationRule) +
                           "' set for '" + field + "'. Enter a value that the expression for this field can accept.");
          }
          default: break;
        }
      }
      // Any other constraint failure, and any CHECK code with no case above, is reported as a
      // duplicate key.
      fail(kDaoErrDuplicateKey,
           "The changes you requested to the table were not successful because they would create duplicate values in "
           "the index, primary key, or relationship. Change the data in the field or fields that contain duplicate "
           "data, remove the index, or redefine the index to permit duplicate entries and try again.");
    }
    case SQLITE_INTERRUPT: fail(kDaoErrCanceled, "Operation canceled by user.");
    case SQLITE_BUSY:
    case SQLITE_LOCKED: fail(kDaoErrLocked, "Could not update; currently locked.");
    case SQLITE_READONLY: fail(kDaoErrReadOnly, "Cannot update. Database or object is read-only.");
    case SQLITE_CORRUPT:
      fail(kDaoErrCorrupt, "Cannot open database '" + object + "'. It may not be a database that this program recognizes, or the file may be damaged.");
    case SQLITE_NOTADB: fail(kDaoErrUnrecognizedFormat, "Unrecognized database format '" + object + "'.");
    case SQLITE_FULL: fail(kDaoErrDiskFull, "Not enough space on disk.");
    case SQLITE_IOERR: fail(kDaoErrIo, "Disk or network error.");
    // Open answers a database it cannot open itself; here the database is open and a file a change needs
    // beside it (its journal) cannot be made: the folder is read-only, and so is the database.
    case SQLITE_CANTOPEN:
      // When the open-file limit is the cause it is reported as such. Otherwise the journal could
      // not be made, which is reported as read-only.
      if (m_db && IsOpenFileLimit(sqlite3_system_errno(m_db)))
        ThrowOpenFileLimit(object, sqlite3_system_errno(m_db), source);
      fail(kDaoErrReadOnly, "Cannot update. Database or object is read-only (no file can be made in the folder of '" +
                                object + "').");
    case SQLITE_PERM:
    case SQLITE_AUTH: fail(3051, "The database engine cannot open the file '" + object + "'. You may need permission to view its data.");
    case SQLITE_TOOBIG: fail(kDaoErrFieldTooSmall, "The field is too small to accept the amount of data you attempted to add.");
    case SQLITE_MISMATCH: fail(kDaoErrTypeMismatch, "Data type mismatch in criteria expression.");
    case SQLITE_RANGE: fail(kDaoErrTooFewParameters, "Too few parameters.");
    default: break;
  }
  // Only codes that no case above handled reach here. From this point the engine's message text,
  // not its code, picks the DAO error.
  std::string statement = Utf8ToCp1252(context);
  if (StartsWith(message, "no such table: "))
    fail(kDaoErrNoSuchTable, "The database engine cannot find the input table or query '" + Utf8ToCp1252(message.substr(15)) +
                                 "'. Make sure it exists and that its name is spelled correctly.");
  if (StartsWith(message, "no such function: "))
    fail(3085, "Undefined function '" + Utf8ToCp1252(message.substr(18)) + "' in expression.");
  if (StartsWith(message, "ambiguous column name: "))
    fail(3079, "The specified field '" + Utf8ToCp1252(message.substr(23)) + "' could refer to more than one table listed in the FROM clause of your SQL statement.");
  if (StartsWith(message, "no such column: "))
    fail(kDaoErrItemNotFound, "Item not found in this collection ('" + Utf8ToCp1252(message.substr(16)) + "').");
  if (message.find("already exists") != std::string::npos) {
    // A message beginning "index" is about an index. Any other "already exists" is reported as a
    // table.
    if (StartsWith(message, "index")) fail(kDaoErrIndexExists, "An index of that name already exists: " + Utf8ToCp1252(message));
    fail(kDaoErrTableExists, "Table already exists: " + Utf8ToCp1252(message));
  }
  if (message.find("malformed") != std::string::npos)
    fail(kDaoErrCorrupt, "Cannot open database '" + object + "'. It may not be a database that this program recognizes, or the file may be damaged.");
  if (message.find("syntax error") != std::string::npos || StartsWith(message, "near ") ||
      message.find("incomplete input") != std::string::npos || message.find("misuse of aggregate") != std::string::npos ||
      message.find("wrong number of arguments") != std::string::npos)
    fail(kDaoErrSyntaxInExpression, "Syntax error in query expression '" + statement + "'.");
  // A message matching none of the patterns gets error 3000, with the result code in its text.
  fail(3000, "Reserved error (" + std::to_string(resultCode) + "); there is no message for this error.");
}

// Transaction statements run once per level of every nested transaction: prepared once, kept.
void Connection::RunPrepared(const std::string& sqliteSql, const char* source) {
  // Goes through the statement pool, so each transaction text is prepared only once and reused.
  Statement statement = Acquire(sqliteSql, source);
  Step(statement.get(), source);
}

void Connection::BeginTransaction() {
  const char* source = "DAO.Workspace";
  // The outermost level is BEGIN. The second level is the savepoint dao_level_2, the third
  // dao_level_3, and so on.
  if (m_depth == 0) RunPrepared("BEGIN", source);
  else RunPrepared("SAVEPOINT dao_level_" + std::to_string(m_depth + 1), source);
  ++m_depth;
}

void Connection::CommitTransaction() {
  const char* source = "DAO.Workspace";
  // A commit with no open transaction does nothing. The depth drops only after its statement has
  // run, so a commit that throws leaves the depth as it was.
  if (m_depth == 0) return;
  if (m_depth == 1) RunPrepared("COMMIT", source);
  else RunPrepared("RELEASE dao_level_" + std::to_string(m_depth), source);
  --m_depth;
}

void Connection::RollbackTransaction() {
  const char* source = "DAO.Workspace";
  if (m_depth == 0) return;
  // The depth drops before any statement runs, so even a rollback that throws leaves the depth one
  // lower.
  int depth = m_depth--;
  if (depth == 1) {
    // A failed COMMIT may already have ended the transaction.
    if (!sqlite3_get_autocommit(m_db)) ExecDirect("ROLLBACK", source);
  } else {
    std::string name = "dao_level_" + std::to_string(depth);
    // ROLLBACK TO undoes the changes but keeps the savepoint open, so RELEASE follows to remove it
    // and match the level just left.
    RunPrepared("ROLLBACK TO " + name, source);
    RunPrepared("RELEASE " + name, source);
  }
}

}  // namespace qh::dao
