// A printer on loopback for the demo: the AppSocket end of a CUPS queue. Every job it receives
// is saved in a folder as printed-NNN.prn (printed-NNN.pdf when it is a PDF document).
//
//   print-sink FOLDER    listens on a free port of 127.0.0.1 and names it on its first line
//                        ("listening on 127.0.0.1:PORT"); runs until it is ended.
//   print-sink --help    prints the usage. Any other argument beginning with "-" is refused.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr const char* kUsage =
    "usage: print-sink FOLDER\n"
    "A printer on loopback for a CUPS queue (socket://127.0.0.1:PORT): saves every job it\n"
    "receives in FOLDER as printed-NNN.prn, or printed-NNN.pdf for a PDF document. Its first\n"
    "line names the port: \"listening on 127.0.0.1:PORT\". Runs until it is ended.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        if (argc == 2) std::fprintf(stderr, "print-sink: unknown option %s\n", argv[1]);
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string folder = argv[1];
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        std::perror("print-sink");
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", ntohs(a.sin_port));
    std::fflush(stdout);
    for (unsigned n = 1;; ++n) {
        int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        std::string data;
        char buf[65536];
        for (ssize_t got; (got = ::read(c, buf, sizeof buf)) > 0;) data.append(buf, size_t(got));
        ::close(c);
        char name[32];
        std::snprintf(name, sizeof name, "printed-%03u.%s", n, data.rfind("%PDF-", 0) == 0 ? "pdf" : "prn");
        std::ofstream(folder + "/" + name, std::ios::binary) << data;
        std::printf("received %zu bytes: %s\n", data.size(), name);
        std::fflush(stdout);
    }
}
