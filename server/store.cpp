/*
 * Keeps the server's tables in one SQLite connection guarded by a mutex, and answers both
 * free-form station statements and fixed lookups. On opening, the schema is created and demo data
 * is loaded when agencia is empty. The authorizer and progress handler are installed only after
 * that, so those setup statements run without them. query and execute publish their
 * StatementBounds in bounds_ while they run, so the progress callback can stop a statement and
 * failure can report why. The lookups bind parameters through select and pack rows into
 * fixed-width reply strings.
 */
#include "store.h"

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <strings.h>

namespace server {

namespace {

// IF NOT EXISTS lets this run at every start against an existing file without touching its data.
const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS agencia (
  codigo TEXT PRIMARY KEY, nombre TEXT, nombre_interno TEXT, caducan TEXT, sid TEXT);
CREATE TABLE IF NOT EXISTS taquilla (
  idtaquilla INTEGER, agencia TEXT, dev TEXT UNIQUE,
  modelo INTEGER, prn_sup INTEGER, prn_inf INTEGER, prn_izq INTEGER, prn_cols INTEGER,
  prn_back INTEGER, direct TEXT, prn_port INTEGER, ticket TEXT,
  url TEXT, c_eol TEXT, char_cut TEXT, width TEXT,
  self_serv BOOLEAN, self_sport BOOLEAN, self_hipi BOOLEAN, self_lott BOOLEAN, self_ani BOOLEAN,
  allow_spor BOOLEAN, allow_hipi BOOLEAN, allow_lott BOOLEAN, allow_ani BOOLEAN,
  inferior INTEGER, esc_codes TEXT, printraw BOOLEAN, fontsize TEXT, char_init TEXT,
  columnas INTEGER, superior INTEGER, impresora INTEGER, printer INTEGER, defaultprint INTEGER,
  PRIMARY KEY (agencia, idtaquilla));
CREATE TABLE IF NOT EXISTS usuario (
  login TEXT, passwd TEXT, DIRECCION1 TEXT, grupo TEXT, taquilla INTEGER, params TEXT,
  printlogo BOOLEAN, printqr BOOLEAN, modelSport TEXT, modelo_an INTEGER, modelo_sp INTEGER,
  nombres TEXT);
CREATE TABLE IF NOT EXISTS params (label TEXT, value TEXT);
)SQL";

// Runs through execute inside one transaction, so a failure leaves none of these rows behind.
const char* kDemoData = R"SQL(
INSERT INTO agencia VALUES ('AG0001', 'Agencia Demostracion Centro', 'DEMO CENTRO', '030', 'SID-DEMO-0001');
INSERT INTO taquilla (idtaquilla, agencia, dev, modelo, prn_sup, prn_inf, prn_izq, prn_cols,
  prn_back, direct, prn_port, ticket, url, c_eol, char_cut, width, self_serv, self_sport,
  self_hipi, self_lott, self_ani, allow_spor, allow_hipi, allow_lott, allow_ani, inferior,
  esc_codes, printraw, fontsize, char_init, columnas, superior, impresora, printer, defaultprint)
VALUES
 (1, 'AG0001', 'DEMO-0001', 18, 0, 5, 0, 40, 0, '0', 1,
  'AGENCIA DEMOSTRACION chr(10)Taquilla 001chr(10)Gracias por su jugada',
  'lp0', '10', '29 86 48', '40', 0, 0, 0, 0, 0, 1, 1, 1, 1, 5,
  'cINIT_PRINTER:=27 64,cINCHLINESPACING:=27 51 2,cLEFT_JUSTIFICATION:=27 97 0,' ||
  'cCENTER_JUSTIFICATION:=27 97 1,cRIGHT_JUSTIFICATION:=27 97 2,cFULL_JUSTIFICATION:=27 97 3,' ||
  'cWHITEONBLACK_ON:=29 66 1,cWHITEONBLACK_OFF:=29 66 0,c8CPI_ON:=29 33 16,c8CPI_OFF:=29 33 0,' ||
  'c16CPI:=27 77 48,c20CPI:=27 77 49,cSTYLE_PICA:=27 33 0,cSTYLE_ELITE:=27 33 1,' ||
  'cSTYLE_CONDENSED:=27 33 4,cSTYLE_EMPHATIZED:=27 33 8,cSTYLE_DOUBLE_STRIKE:=27 33 16,' ||
  'cSTYLE_DOUBLE_WIDE:=27 33 32,cSTYLE_ITALIC:=27 33 64,cSTYLE_UNDERLINE:=27 106 30',
  1, '9', '27 64', 40, 0, 1, 1, 1),
 (2, 'AG0001', 'DEMO-0002', 44, 0, 6, 0, 42, 0, '1', 1,
  'AGENCIA DEMOSTRACION chr(10)Taquilla 002', '', '13 10', '29 86 48', '42',
  0, 0, 0, 0, 0, 1, 0, 1, 0, 6,
  'cINIT_PRINTER:=CHR(27) CHR(64),cINCHLINESPACING:= CHR(27)  CHR(51)  CHR(17) ,' ||
  'cLEFT_JUSTIFICATION:=27 97 0,cCENTER_JUSTIFICATION:=27 97 1,cRIGHT_JUSTIFICATION:=27 97 2',
  1, '9', '27 64', 42, 0, 5, 5, 1),
 (3, 'AG0001', 'DEMO-0003', 120, 0, 4, 0, 32, 0, '0', 2,
  'Taquilla 003', '', '', '', '32', 1, 0, 0, 0, 0, 0, 0, 1, 1, 4,
  '', 0, '8', '', 32, 0, 7, 7, 0);
INSERT INTO usuario VALUES ('taquilla1', 'clave1', 'Av. Principal 1', 'AG0001', 1, 'demo', 1, 0, '1', 1, 1, 'Taquilla 1');
INSERT INTO usuario VALUES ('taquilla2', 'clave2', 'Av. Principal 1', 'AG0001', 2, 'demo', 0, 0, '1', 2, 2, 'Taquilla 2');
INSERT INTO usuario VALUES ('taquilla3', 'clave3', 'Av. Principal 1', 'AG0001', 3, 'demo', 0, 1, '2', 1, 1, 'Taquilla 3');
-- An operator of the agency, not tied to a station: the login window's demo user.
INSERT INTO usuario VALUES ('operador', 'demo2024', 'Av. Principal 1', 'AG0001', NULL, 'demo', 0, 0, '1', 1, 1, 'Operador Demostracion');
INSERT INTO params VALUES ('MIN_PLAY_P', '100'), ('MIN_PLAY_D', '50'),
  ('MAX_ITEMS_PARLEY', '10'), ('MAX_ITEMS_DERECHO', '1'),
  ('MIN_ITEMS_PARLEY', '2'), ('MIN_ITEMS_DERECHO', '1'),
  ('MIN_PERCENT_P_H', '5'), ('MIN_PERCENT_D_H', '5'),
  ('MAX_PROP_P', '3'), ('MAX_PROP_D', '3'),
  ('MAX_RISK_P', '500000'), ('MAX_RISK_D', '250000');
)SQL";

// Casts through unsigned char because toupper on a negative char value is undefined.
std::string upperText(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A stored date ("yyyy-mm-dd...") as the wire's dd/mm/yyyy.
std::string wireDate(const std::string& v) {
    // Text shorter than ten characters, or without dashes at offsets 4 and 7, becomes ten blanks
    // (the width of a date field). Anything after the tenth character is dropped.
    if (v.size() < 10 || v[4] != '-' || v[7] != '-') return std::string(10, ' ');
    return v.substr(8, 2) + "/" + v.substr(5, 2) + "/" + v.substr(0, 4);
}

// Cuts or blank-pads to exactly width bytes.
std::string pad(const std::string& s, size_t width) {
    std::string out = s.substr(0, width);
    out.resize(width, ' ');
    return out;
}

// Too many digits keeps only the last width of them, so 1234 in width 3 gives 234, while 7 in
// width 3 gives two blanks then 7.
std::string num(long long v, size_t width) {
    std::string s = std::to_string(v);
    if (s.size() > width) s = s.substr(s.size() - width);
    return std::string(width - s.size(), ' ') + s;
}

// Station statements reach the store's tables and nothing else: no other database file (ATTACH,
// and VACUUM, which attaches its copy), no extension, and of the pragmas only those that
// describe a table.
int authorize(void*, int action, const char* first, const char* second, const char*, const char*) {
    static const char* const kDescribing[] = {"table_info", "table_xinfo", "table_list", "index_list",
                                              "index_info", "index_xinfo", "foreign_key_list"};
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return SQLITE_DENY;
    case SQLITE_FUNCTION:
        // For a function call, SQLite passes the function's name in the second argument. Only
        // load_extension is refused; every other function passes.
        return second && strcasecmp(second, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_PRAGMA:
        for (const char* name : kDescribing)
            if (first && strcasecmp(first, name) == 0) return SQLITE_OK;
        return SQLITE_DENY;
    default:
        // Every other action, including reads, writes and schema changes on the main database, is
        // allowed.
        return SQLITE_OK;
    }
}

// VM steps between two looks at a running statement's bounds.
constexpr int kProgressSteps = 10000;

// Under the store's lock: the bounds of one statement in force while it runs.
class Bounded {
public:
    // Publishes the bounds in the store's slot and clears any earlier stop reason, so an old
    // reason never shows in this statement's error. Only the address is kept, so the bounds must
    // outlive this guard. The destructor empties the slot, so the progress callback leaves later
    // unbounded statements alone.
    Bounded(const StatementBounds*& slot, const char*& stopped, const StatementBounds& bounds)
        : slot_(slot) {
        slot_ = &bounds;
        stopped = nullptr;
    }
    ~Bounded() { slot_ = nullptr; }
    Bounded(const Bounded&) = delete;
    Bounded& operator=(const Bounded&) = delete;

private:
    const StatementBounds*& slot_;
};

}  // namespace

Store::Store(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK)
        throw std::runtime_error("cannot open database " + path);
    char* err = nullptr;
    if (sqlite3_exec(db_, kSchema, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "schema";
        sqlite3_free(err);
        throw std::runtime_error(msg);
    }
    QueryResult r = query("SELECT count(*) FROM agencia");
    // Demo rows go in only when agencia has no rows, so a restart never adds them twice.
    if (r.ok && !r.rows.empty() && r.rows[0][0] == "0") createDemoData();
    // Installed after setup so that the schema and demo inserts are not checked by the authorizer.
    sqlite3_set_authorizer(db_, authorize, nullptr);
    // The callback receives this store and runs every kProgressSteps VM steps of any statement on
    // db_.
    sqlite3_progress_handler(db_, kProgressSteps, progress, this);
}

int Store::progress(void* self) {
    Store& s = *static_cast<Store*>(self);
    const StatementBounds* b = s.bounds_;
    // The lookups run with the slot empty, so they are never interrupted.
    if (!b) return 0;
    // The deadline is checked first, so a statement past both bounds reports the time limit. A
    // nonzero return makes SQLite abort the running statement with an interrupt.
    if (b->deadline && std::chrono::steady_clock::now() >= *b->deadline)
        s.stopped_ = "statement stopped: time limit";
    else if (b->clientGone && b->clientGone())
        s.stopped_ = "statement stopped: client gone";
    // Once stopped_ is set it stays set while the bounds are in force, so every later call keeps
    // stopping the statement.
    return s.stopped_ ? 1 : 0;
}

// stopped_ only ever points at string literals, so its text stays valid after the callback
// returns.
std::string Store::failure() const { return stopped_ ? stopped_ : sqlite3_errmsg(db_); }

Store::~Store() { sqlite3_close(db_); }

// Throws so the store's construction fails rather than serving with empty tables.
void Store::createDemoData() {
    std::string error;
    if (!execute({kDemoData}, error)) throw std::runtime_error("demo data: " + error);
}

// The mutex serializes all use of the single connection. bounded is declared after lock, so it is
// destroyed, and the slot emptied, before the lock is released.
QueryResult Store::query(const std::string& sql, const StatementBounds& bounds) {
    std::lock_guard<std::mutex> lock(mutex_);
    Bounded bounded(bounds_, stopped_, bounds);
    QueryResult r;
    sqlite3_stmt* st = nullptr;
    // Only the first statement in the text is prepared, and any text after it is not run. Text
    // with no statement in it gives a null handle and is answered as a failure as well.
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) !=
            SQLITE_OK ||
        !st) {
        r.error = failure();
        sqlite3_finalize(st);
        return r;
    }
    int n = sqlite3_column_count(st);
    r.columns.resize(n);
    // For each column, storage keeps the storage class of the first non-NULL value seen. It
    // decides the type of a column with no declared type and marks real-valued columns for two
    // decimals.
    std::vector<int> storage(n, SQLITE_NULL);
    for (int i = 0; i < n; ++i) {
        r.columns[i].name = upperText(sqlite3_column_name(st, i));
        const char* decl = sqlite3_column_decltype(st, i);
        std::string d = decl ? upperText(decl) : "";
        // Declared types are matched by substring in this order, so BOOLEAN gives L before INT is
        // looked at and DATETIME gives D. BIGINT gives N and TEXT gives C, while an expression
        // with no declared type stays 0 until its values decide.
        char type = 0;
        if (d.find("BOOL") != std::string::npos) type = 'L';
        else if (d.find("DATE") != std::string::npos) type = 'D';
        else if (d.find("INT") != std::string::npos || d.find("REAL") != std::string::npos ||
                 d.find("NUM") != std::string::npos || d.find("DEC") != std::string::npos)
            type = 'N';
        else if (!d.empty()) type = 'C';
        r.columns[i].type = type;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<std::string> row(n);
        for (int i = 0; i < n; ++i) {
            int t = sqlite3_column_type(st, i);
            if (storage[i] == SQLITE_NULL) storage[i] = t;
            // Text is fetched before its byte count, so the length matches the converted text of a
            // numeric value.
            const unsigned char* txt = sqlite3_column_text(st, i);
            row[i] = txt ? std::string(reinterpret_cast<const char*>(txt),
                                       static_cast<size_t>(sqlite3_column_bytes(st, i)))
                         : std::string();
            // A real value is replaced by two-decimal text, for example 3.14159 becomes 3.14, in
            // step with the decimals set later.
            if (t == SQLITE_FLOAT) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.2f", sqlite3_column_double(st, i));
                row[i] = buf;
            }
            // Each field costs its string object plus its characters in the running estimate.
            r.bytes += sizeof(std::string) + row[i].size();
        }
        r.rows.push_back(std::move(row));
        // The result counts against the budget as it grows.
        if (bounds.hold && !bounds.hold(r.bytes + r.rows.capacity() * sizeof(std::vector<std::string>))) {
            // The rows gathered so far stay in r, but ok stays false.
            r.error = kOverBudget;
            sqlite3_finalize(st);
            return r;
        }
    }
    // The row vector's capacity is added once here; during the loop it only went into the value
    // passed to hold.
    r.bytes += r.rows.capacity() * sizeof(std::vector<std::string>);
    // A stop by the progress handler ends the stepping with an error code, and failure turns it
    // into the stop reason.
    if (rc != SQLITE_DONE) {
        r.error = failure();
        sqlite3_finalize(st);
        return r;
    }
    sqlite3_finalize(st);
    // Once all rows are in, fixes each column's type, converts dates and logicals, and takes the
    // width from the longest value.
    for (int i = 0; i < n; ++i) {
        Column& c = r.columns[i];
        if (!c.type) {
            // An undeclared column is numeric only when its first non-NULL value was an integer or
            // a real; an all-NULL column becomes C.
            c.type = (storage[i] == SQLITE_INTEGER || storage[i] == SQLITE_FLOAT) ? 'N' : 'C';
        }
        if (storage[i] == SQLITE_FLOAT) c.decimals = 2;
        size_t width = 1;
        for (auto& row : r.rows) {
            if (c.type == 'D') row[i] = wireDate(row[i]);
            // A logical becomes "1" for 1 or for TRUE in any case; anything else, NULL included,
            // becomes "0".
            if (c.type == 'L') row[i] = (row[i] == "1" || upperText(row[i]) == "TRUE") ? "1" : "0";
            width = std::max(width, row[i].size());
        }
        // Widths are at least 1 and at most 32767, to fit the 16-bit descriptor. A date is always
        // 10 wide and a logical 1.
        c.width = c.type == 'D' ? 10 : c.type == 'L' ? 1 : static_cast<int>(std::min<size_t>(width, 32767));
    }
    r.ok = true;
    return r;
}

bool Store::execute(const std::vector<std::string>& statements, std::string& error,
                    const StatementBounds& bounds) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Kept in an optional so rollBack can end it early; with the slot empty, progress returns 0.
    std::optional<Bounded> bounded(std::in_place, bounds_, stopped_, bounds);
    auto run = [&](const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
        // The stop reason comes before SQLite's own message, which would say only that the
        // statement was interrupted.
        error = stopped_ ? stopped_ : err ? err : "failed";
        sqlite3_free(err);
        return false;
    };
    // The rollback of a statement stopped is not itself stopped.
    auto rollBack = [&] {
        bounded.reset();
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    };
    if (!run("BEGIN")) return false;
    // Each string may hold several statements, and sqlite3_exec runs them in turn inside the one
    // transaction.
    for (const std::string& s : statements)
        if (!run(s.c_str())) return rollBack();
    // A failed COMMIT is rolled back too, so the transaction is not left open. A failed BEGIN
    // needs no rollback.
    if (!run("COMMIT")) return rollBack();
    return true;
}

namespace {
// Binds text parameters and gives the rows of a prepared query (internal lookups only).
std::vector<std::vector<std::string>> select(sqlite3* db, const char* sql,
                                             const std::vector<std::string>& params) {
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* st = nullptr;
    // A prepare failure gives no rows, which the callers answer as unknown.
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return rows;
    // Parameters are numbered from 1. SQLITE_TRANSIENT makes SQLite copy each text.
    for (size_t i = 0; i < params.size(); ++i)
        sqlite3_bind_text(st, static_cast<int>(i + 1), params[i].c_str(),
                          static_cast<int>(params[i].size()), SQLITE_TRANSIENT);
    int n = sqlite3_column_count(st);
    // A step error ends the loop just as completion does, keeping the rows gathered so far.
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < n; ++i) {
            const unsigned char* t = sqlite3_column_text(st, i);
            // NULL becomes an empty string, and the text is read up to its first zero byte.
            row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return rows;
}
}  // namespace

std::optional<std::string> Store::stationRecords(const std::string& deviceKey) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto rows = select(db_,
                       // The margins and columns are those the printer dialog saves, so a
                       // save reaches the record served at the station's next start.
                       "SELECT idtaquilla, agencia, modelo, superior, inferior, prn_izq, columnas, "
                       "prn_back, direct, prn_port, ticket FROM taquilla WHERE dev = ?1",
                       {deviceKey});
    // An unknown device key gives nothing rather than an empty string.
    if (rows.empty()) return std::nullopt;
    std::string out;
    // Each row becomes one record with 43 fixed bytes: station 3, agency 6, six values of 3, four
    // blanks, direct 1, port 1, two blanks and an 8-place ticket length. The ticket text follows,
    // so a 12-byte ticket makes a 55-byte record.
    for (const auto& r : rows) {
        // atoll turns empty or non-numeric text, as a NULL column gives, into 0.
        out += num(std::atoll(r[0].c_str()), 3);
        out += pad(r[1], 6);
        for (int i = 2; i <= 7; ++i) out += num(std::atoll(r[i].c_str()), 3);
        out += "    ";
        out += pad(r[8], 1);
        out += num(std::atoll(r[9].c_str()), 1);
        out += "  ";
        out += num(static_cast<long long>(r[10].size()), 8);
        out += r[10];
    }
    return out;
}

std::optional<std::string> Store::agencyReply(const std::string& agency,
                                              const std::string& station) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto rows = select(db_,
                       "SELECT a.nombre, a.caducan, a.sid, a.nombre_interno FROM agencia a "
                       "JOIN taquilla t ON t.agencia = a.codigo "
                       "WHERE a.codigo = ?1 AND t.idtaquilla = CAST(?2 AS INTEGER)",
                       {agency, station});
    // (agencia, idtaquilla) is the taquilla key, so the join gives at most one row, and only the
    // first row is used.
    if (rows.empty()) return std::nullopt;
    const auto& r = rows[0];
    // The layout is "0000", the name in 40, 40 blanks, caducan in 3, 83 blanks, the sid at its
    // stored length, then the internal name in 40. A 13-byte sid makes 4+40+40+3+83+13+40 = 223
    // bytes.
    return "0000" + pad(r[0], 40) + std::string(40, ' ') + pad(r[1], 3) + std::string(83, ' ') +
           r[2] + pad(r[3], 40);
}

std::optional<std::string> Store::loginInfo(const std::string& login,
                                            const std::string& password) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto rows = select(db_,
                       "SELECT printlogo, printqr, modelSport FROM usuario "
                       "WHERE substring(login, 1, 15) = ?1 AND substring(passwd, 1, 10) = ?2",
                       {login, password});
    // Of several matching users, only the first is used.
    if (rows.empty()) return std::nullopt;
    const auto& r = rows[0];
    nlohmann::json info = {
        {"modelSport", r[2]}, {"printlogo", r[0] == "1"}, {"printqr", r[1] == "1"}};
    // Stored bytes that are not UTF-8 are replaced rather than failing the reply.
    return info.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace server
