#include "print/spooler.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "rt/regular_file.h"

namespace print {

namespace {

// "queue/instance" in its two parts.
std::pair<std::string, std::string> splitName(const std::string& printer) {
    size_t slash = printer.find('/');
    if (slash == std::string::npos) return {printer, ""};
    return {printer.substr(0, slash), printer.substr(slash + 1)};
}

std::string destName(const cups_dest_t* d) {
    std::string n = d->name;
    if (d->instance) n += std::string("/") + d->instance;
    return n;
}

struct Collected {
    std::vector<std::pair<std::string, bool>> dests;  // name, is default
};

int collect(void* user, unsigned flags, cups_dest_t* dest) {
    auto* c = static_cast<Collected*>(user);
    if (!(flags & CUPS_DEST_FLAGS_REMOVED)) c->dests.emplace_back(destName(dest), dest->is_default != 0);
    return 1;
}

// Reads up to `want` bytes; short only at the end of the file or on an error.
ssize_t readFull(int fd, char* buf, size_t want) {
    size_t got = 0;
    while (got < want) {
        ssize_t n = ::read(fd, buf + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return got > 0 ? ssize_t(got) : -1;
        if (n == 0) break;
        got += size_t(n);
    }
    return ssize_t(got);
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

bool unreachableOrUnknown(ipp_status_t s) {
    return s == IPP_STATUS_ERROR_NOT_FOUND || s == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE ||
           s == IPP_STATUS_ERROR_INTERNAL;
}

}  // namespace

PrinterList listPrinters() {
    Collected c;
    // The scheduler's destinations only: printers merely seen on the network (DNS-SD) are not
    // installed printers, and looking for them would make every ticket wait.
    cupsEnumDests(CUPS_DEST_FLAGS_NONE, 0, nullptr, 0, CUPS_PRINTER_DISCOVERED, collect, &c);
    std::stable_sort(c.dests.begin(), c.dests.end(), [](const auto& a, const auto& b) {
        return ::strcasecmp(a.first.c_str(), b.first.c_str()) < 0;
    });
    PrinterList out;
    for (auto& [name, isDefault] : c.dests) {
        if (isDefault && out.defaultName.empty()) out.defaultName = name;
        out.names.push_back(std::move(name));
    }
    return out;
}

std::vector<std::string> printerNames() { return listPrinters().names; }
std::string defaultPrinter() { return listPrinters().defaultName; }

long choosePrinter(const std::vector<std::string>& names, std::string_view defaultName) {
    if (names.empty()) return -1;
    for (size_t i = 0; i < names.size(); ++i)
        if (std::string_view(names[i]).substr(0, defaultName.size()) == defaultName) return long(i);
    return 0;
}

int printFileRaw(const std::string& printer, const std::string& file, const std::string& docName) {
    auto [queue, instance] = splitName(printer);
    if (queue.empty()) return kRawOpenFailed;
    Fd in{rt::openRegularFile(file, O_RDONLY)};
    if (in.fd < 0) {
        // The printer comes first: an unknown printer is reported as such.
        cups_dest_t* d = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(),
                                          instance.empty() ? nullptr : instance.c_str());
        if (!d) return kRawOpenFailed;
        cupsFreeDests(1, d);
        return kRawFileFailed;
    }

    int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.c_str(), docName.c_str(), 0, nullptr);
    if (job <= 0) return unreachableOrUnknown(cupsLastError()) ? kRawOpenFailed : kRawDocFailed;

    // Each block is written once the next one is known, so that only the file's final byte is
    // looked at for the end byte.
    std::string cur(kRawBlock, '\0'), next(kRawBlock, '\0');
    ssize_t curLen = readFull(in.fd, cur.data(), kRawBlock);
    ssize_t nextLen = size_t(curLen) == kRawBlock ? readFull(in.fd, next.data(), kRawBlock) : 0;
    if (curLen <= 0 || (curLen == 1 && nextLen <= 0 && cur[0] == '\x1a')) {
        // Nothing to print: the scheduler refuses an empty document and would keep the job
        // waiting for one ahead of the next tickets, so the job is withdrawn. Printing nothing
        // is done.
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 1);
        return kRawDone;
    }
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.c_str(), job, docName.c_str(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 1);
        return kRawPageFailed;
    }
    while (curLen > 0) {
        size_t len = size_t(curLen);
        if (nextLen <= 0 && cur[len - 1] == '\x1a') --len;
        if (len > 0) cupsWriteRequestData(CUPS_HTTP_DEFAULT, cur.data(), len);
        cur.swap(next);
        curLen = nextLen;
        nextLen = size_t(curLen) == kRawBlock ? readFull(in.fd, next.data(), kRawBlock) : 0;
    }
    cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str());
    return kRawDone;
}

std::optional<DriverTarget> openDriverPrinter(const std::string& printer) {
    auto [queue, instance] = splitName(printer);
    if (queue.empty()) return std::nullopt;
    cups_dest_t* dest =
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), instance.empty() ? nullptr : instance.c_str());
    if (!dest) return std::nullopt;

    DriverTarget t;
    t.queue = queue;
    t.instance = instance;
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        if (ipp_attribute_t* res = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution")) {
            ipp_res_t units;
            int y = 0;
            int x = ippGetResolution(res, 0, &y, &units);
            if (units == IPP_RES_PER_CM) x = int(x * 2.54), y = int(y * 2.54);
            if (x > 0 && y > 0) t.xdpi = x, t.ydpi = y;
        }
        cups_size_t size{};
        if (cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, dest, info, "iso_a4_210x297mm", CUPS_MEDIA_FLAGS_DEFAULT,
                                   &size) ||
            cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size)) {
            t.offsetXIn = size.left / 2540.0;  // hundredths of millimetres
            t.offsetYIn = size.top / 2540.0;
            t.marginRightIn = size.right / 2540.0;
        }
        cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    // A printer that names no unprintable border (a queue without a driver) is given the usual
    // quarter inch, so the first line, which stands on the start position, is on the page.
    if (t.offsetXIn <= 0) t.offsetXIn = 0.25;
    if (t.offsetYIn <= 0) t.offsetYIn = 0.25;
    if (t.marginRightIn <= 0) t.marginRightIn = 0.25;
    return t;
}

DriverJob::DriverJob(const DriverTarget& target, const std::string& docName) : queue_(target.queue) {
    cups_option_t* opts = nullptr;
    int n = 0;
    if (!target.instance.empty()) {
        // An instance's saved options apply to its jobs.
        if (cups_dest_t* d = cupsGetNamedDest(CUPS_HTTP_DEFAULT, target.queue.c_str(), target.instance.c_str())) {
            for (int i = 0; i < d->num_options; ++i)
                n = cupsAddOption(d->options[i].name, d->options[i].value, n, &opts);
            cupsFreeDests(1, d);
        }
    }
    // A4 portrait, one copy, drawn to scale.
    n = cupsAddOption("media", "iso_a4_210x297mm", n, &opts);
    n = cupsAddOption("orientation-requested", "3", n, &opts);
    n = cupsAddOption("copies", "1", n, &opts);
    n = cupsAddOption("print-scaling", "none", n, &opts);
    id_ = cupsCreateJob(CUPS_HTTP_DEFAULT, queue_.c_str(), docName.c_str(), n, opts);
    cupsFreeOptions(n, opts);
    docName_ = docName;
}

DriverJob::~DriverJob() {
    if (started() && !sent_) cancel();
}

bool DriverJob::sendPdf(std::string_view pdf) {
    if (!started() || sent_) return false;
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue_.c_str(), id_, docName_.c_str(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE) {
        cancel();
        return false;
    }
    for (size_t at = 0; at < pdf.size(); at += kRawBlock) {
        size_t len = std::min(kRawBlock, pdf.size() - at);
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.data() + at, len);
    }
    cupsFinishDocument(CUPS_HTTP_DEFAULT, queue_.c_str());
    sent_ = true;
    return true;
}

void DriverJob::cancel() {
    if (!started() || sent_) return;
    cupsCancelJob2(CUPS_HTTP_DEFAULT, queue_.c_str(), id_, 1);
    sent_ = true;  // nothing more goes to this job
}

}  // namespace print
