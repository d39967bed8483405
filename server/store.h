// The reference server's tables in SQLite: stations, agencies, users and the betting limits,
// created with demo data on first start.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "result_block.h"

struct sqlite3;

namespace server {

struct QueryResult {
    bool ok = false;
    std::string error;
    std::vector<Column> columns;
    std::vector<std::vector<std::string>> rows;
};

class Store {
public:
    explicit Store(const std::string& path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Runs a query; columns take their type and width from the declared types and the values.
    QueryResult query(const std::string& sql);
    // Runs statements in one transaction; false (and the reason) when any fails.
    bool execute(const std::vector<std::string>& statements, std::string& error);

    // The station records for a device key, back to back; nothing for an unknown key.
    std::optional<std::string> stationRecords(const std::string& deviceKey);
    // The agency reply for an agency code and station number; nothing when unknown.
    std::optional<std::string> agencyReply(const std::string& agency, const std::string& station);
    // The options of a user whose login and password match; nothing otherwise.
    std::optional<std::string> loginInfo(const std::string& login, const std::string& password);

private:
    void createDemoData();
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

}  // namespace server
