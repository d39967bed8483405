/*
 * Starts the Python loopback servers as child processes and reads back what they leave behind.
 * SmtpSink makes a private temporary folder and passes it to the sink script, with optional
 * credentials and certificate. It reads its port from the child's first output line and removes
 * the folder only after the child is gone. message() polls that folder for files named by message
 * number. HttpEcho builds its base URL from the child's port line, and makeSelfSignedCertificate
 * runs openssl through the shell.
 */
#include "support/loopback_servers.h"

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "rt/json.h"
#include "rt/text.h"

namespace test {

namespace fs = std::filesystem;

namespace {

std::string newTempDir() {
    char tmpl[] = "/tmp/tarvelino-smtp-XXXXXX";
    // mkdtemp fills in the XXXXXX part in place. On failure the empty string makes the SmtpSink
    // constructor start no child, so ready() stays false.
    return mkdtemp(tmpl) ? std::string(tmpl) : std::string();
}

std::vector<std::string> sinkArgs(const std::string& dir, const std::string& user,
                                  const std::string& password, const std::string& cert,
                                  const std::string& key) {
    std::vector<std::string> argv = {"/usr/bin/python3", supportDir() + "/servers/smtp_sink.py", dir};
    // The arguments are positional. With a certificate but no user, both credential slots hold "-"
    // so that cert and key keep their places: dir - - cert key.
    if (!user.empty() || !cert.empty()) {
        argv.push_back(user.empty() ? "-" : user);
        argv.push_back(user.empty() ? "-" : password);
    }
    if (!cert.empty()) {
        argv.push_back(cert);
        argv.push_back(key);
    }
    return argv;
}

std::vector<std::string> echoArgs(const std::string& cert, const std::string& key) {
    std::vector<std::string> argv = {"/usr/bin/python3", supportDir() + "/servers/http_echo.py"};
    if (!cert.empty()) {
        argv.push_back(cert);
        argv.push_back(key);
    }
    return argv;
}

}  // namespace

SmtpSink::SmtpSink(const std::string& user, const std::string& password, const std::string& cert,
                   const std::string& key)
    : dir_(newTempDir()) {
    if (dir_.empty()) return;
    child_ = std::make_unique<ChildProcess>(sinkArgs(dir_, user, password, cert, key));
    // port_ stays 0 unless the child reported ready, which is what ready() tests.
    if (child_->ready()) port_ = std::stoi(child_->line());
}

SmtpSink::~SmtpSink() {
    // The child is stopped before its folder is deleted, so the script is no longer writing into
    // it.
    child_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
}

rt::Value SmtpSink::message(int n, int waitMs) const {
    fs::path file = fs::path(dir_) / (std::to_string(n) + ".json");
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // Polls every 20 ms. A file still missing at the deadline gives an empty value rather than an
    // error.
    while (!fs::exists(file) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!fs::exists(file)) return {};
    return rt::jsonDecode(rt::readFile(file.string()));
}

HttpEcho::HttpEcho(const std::string& cert, const std::string& key)
    : tls_(!cert.empty()), child_(echoArgs(cert, key)) {
    // A proxy set for the machine must not stand between the client and the loopback server.
    setenv("no_proxy", "127.0.0.1", 1);
}

std::string HttpEcho::base() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + child_.line();
}

bool makeSelfSignedCertificate(const std::string& dir) {
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                      "-addext subjectAltName=IP:127.0.0.1 -keyout '" + dir + "/key.pem' -out '" +
                      dir + "/cert.pem' >/dev/null 2>&1";
    // Only a zero exit status of the whole shell command counts as success, and any output is
    // discarded.
    return std::system(cmd.c_str()) == 0;
}

}  // namespace test
