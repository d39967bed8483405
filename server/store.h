// The reference server's tables in SQLite: stations, agencies, users and the betting limits,
// created with demo data on first start.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "result_block.h"

struct sqlite3;

namespace server {

// How far a station's statement may go: it is stopped past its deadline, or once its client has
// gone, and its result stops growing when `hold` refuses the bytes it would hold.
struct StatementBounds {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::function<bool()> clientGone;  // asked now and then while the statement runs
    std::function<bool(size_t)> hold;  // the bytes the result holds so far; false past the budget
};

// The error of a query whose result would pass the memory budget.
inline constexpr const char* kOverBudget = "server busy";

struct QueryResult {
    bool ok = false;
    std::string error;
    std::vector<Column> columns;
    std::vector<std::vector<std::string>> rows;
    size_t bytes = 0;  // what the rows hold
};

class Store {
public:
    explicit Store(const std::string& path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Runs a query; columns take their type and width from the declared types and the values.
    QueryResult query(const std::string& sql, const StatementBounds& bounds = {});
    // Runs statements in one transaction; false (and the reason) when any fails.
    bool execute(const std::vector<std::string>& statements, std::string& error,
                 const StatementBounds& bounds = {});
    // Statements may read and change the store's tables and nothing else: ATTACH, DETACH (and
    // so VACUUM, which attaches), loading extensions and every pragma but those that describe
    // a table are refused with the error "not authorized".

    // The station records for a device key, back to back; nothing for an unknown key.
    std::optional<std::string> stationRecords(const std::string& deviceKey);
    // The agency reply for an agency code and station number; nothing when unknown.
    std::optional<std::string> agencyReply(const std::string& agency, const std::string& station);
    // The options of a user whose login and password match; nothing otherwise.
    std::optional<std::string> loginInfo(const std::string& login, const std::string& password);

private:
    void createDemoData();
    static int progress(void* self);
    // The error of a statement that failed: why it was stopped, when it was.
    std::string failure() const;
    sqlite3* db_ = nullptr;
    // Under mutex_: the bounds of the statement running, and why it was stopped.
    const StatementBounds* bounds_ = nullptr;
    const char* stopped_ = nullptr;
    std::mutex mutex_;
};

}  // namespace server
