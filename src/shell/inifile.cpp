#include "shell/inifile.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "rt/text.h"

namespace shell {

namespace {

namespace fs = std::filesystem;

// A compiled pattern over byte strings (no UTF mode: texts carry no encoding).
class Pattern {
public:
    explicit Pattern(const char* source) {
        int err = 0;
        PCRE2_SIZE at = 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source), PCRE2_ZERO_TERMINATED,
                              PCRE2_DOTALL, &err, &at, nullptr);
        if (!code_) throw std::logic_error("bad settings pattern");
        data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
    }
    ~Pattern() {
        pcre2_match_data_free(data_);
        pcre2_code_free(code_);
    }
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    // Matches `s`; on success gives the start and end offsets of group `group`.
    bool match(std::string_view s, int group, size_t& begin, size_t& end) const {
        int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), 0, 0,
                             data_, nullptr);
        if (rc <= group) return false;
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data_);
        begin = ov[2 * group];
        end = ov[2 * group + 1];
        return true;
    }

private:
    pcre2_code* code_ = nullptr;
    pcre2_match_data* data_ = nullptr;
};

// A header: from the first "[" to the last "]" after it.
const Pattern& headerPattern() {
    static const Pattern p(R"(\[(.*)\])");
    return p;
}

// A key line: the key up to the first "=" or ":".
const Pattern& keyPattern() {
    static const Pattern p(R"(^([^=:]*)[=:])");
    return p;
}

// The next line from `pos`, which moves past its line end. A line ends at the first LF among
// the next 256 bytes (a CR right before it belongs to the line end), else at the first CR
// among them. A longer line runs on to its own line end, found the same way, so that no part
// of it turns into a line of its own.
std::string nextLine(const std::string& text, size_t& pos) {
    const size_t start = pos;
    auto endAt = [&](size_t end, size_t skip) {
        size_t stop = end;
        if (text[end] == '\n' && end > start && text[end - 1] == '\r') --stop;
        pos = end + skip;
        return text.substr(start, stop - start);
    };
    const size_t window = std::min<size_t>(256, text.size() - start);
    const std::string_view head(text.data() + start, window);
    if (size_t lf = head.find('\n'); lf != std::string_view::npos) return endAt(start + lf, 1);
    if (size_t cr = head.find('\r'); cr != std::string_view::npos) return endAt(start + cr, 1);
    if (size_t lf = text.find('\n', start); lf != std::string::npos) return endAt(lf, 1);
    if (size_t cr = text.find('\r', start); cr != std::string::npos) return endAt(cr, 1);
    pos = text.size();
    return text.substr(start);
}

bool endsWithBars(const std::string& line) {
    return line.size() > 3 && line.compare(line.size() - 3, 3, " ||") == 0;
}

std::optional<fs::path> firstExisting(std::string_view names) {
    size_t from = 0;
    for (;;) {
        size_t semi = names.find(';', from);
        std::string name(names.substr(from, semi == std::string_view::npos ? semi : semi - from));
        std::error_code ec;
        if (!name.empty() && fs::is_regular_file(name, ec)) return fs::path(name);
        if (semi == std::string_view::npos) return std::nullopt;
        from = semi + 1;
    }
}

// The most files one read may open, includes counted each time they are read. Includes that
// fan out (each file including the next twice) would otherwise double the work per level.
constexpr size_t kMaxFileReads = 1000;

// The most bytes one read may take from its files, includes counted each time they are read:
// 4 MB, some thousand times a real settings file. Large included files would otherwise cost
// seconds of parsing before the read gives up at kMaxFileReads.
constexpr size_t kMaxBytesRead = size_t{4} << 20;

enum class FileRead { Ok, Failed, TooLong };

// Reads the whole file into `text`, but never more than `limit` bytes: a longer file is
// TooLong once limit + 1 bytes are in.
FileRead readAtMost(const std::string& path, size_t limit, std::string& text) {
    text.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FileRead::Failed;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return FileRead::Failed;
    }
    FileRead result = FileRead::Ok;
    char buf[65536];
    for (;;) {
        const size_t want = std::min(sizeof buf, limit + 1 - text.size());
        const ssize_t n = ::read(fd, buf, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = FileRead::Failed;
            break;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
        if (text.size() > limit) {
            result = FileRead::TooLong;
            break;
        }
    }
    ::close(fd);
    return result;
}

class Reader {
public:
    explicit Reader(IniSections& out) : out_(out) {}

    // Whether the read went past kMaxFileReads or kMaxBytesRead; it then counts as a file that
    // cannot be read.
    bool overLimit() const { return overLimit_; }

    // Reads the first existing file of `names` into the sections; false when none was read.
    bool readList(std::string_view names) {
        if (overLimit_) return false;
        auto path = firstExisting(names);
        if (!path) return false;
        if (++reads_ > kMaxFileReads) {
            overLimit_ = true;
            return false;
        }
        std::error_code ec;
        fs::path id = fs::weakly_canonical(*path, ec);
        if (ec) id = fs::absolute(*path, ec);
        // A file that includes itself, directly or through others, adds nothing the second time.
        for (const auto& open : chain_)
            if (open == id) return true;
        std::string text;
        switch (readAtMost(path->string(), kMaxBytesRead - bytes_, text)) {
            case FileRead::Ok: break;
            case FileRead::Failed: return false;
            case FileRead::TooLong: overLimit_ = true; return false;
        }
        bytes_ += text.size();
        if (!text.empty() && text.back() == '\x1A') text.pop_back();
        chain_.push_back(id);
        parse(text);
        chain_.pop_back();
        return true;
    }

private:
    void parse(const std::string& text) {
        std::string section = "MAIN";
        size_t pos = 0;
        while (pos < text.size() && !overLimit_) {
            std::string line = rt::trim(nextLine(text, pos));
            while (endsWithBars(line)) {
                line.resize(line.size() - 2);
                if (pos >= text.size()) break;
                line += rt::trim(nextLine(text, pos));
            }
            process(line, section);
        }
    }

    void process(std::string line, std::string& section) {
        if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] == ';') return;
        line = rt::trim(line);
        if (line.empty()) return;

        if (size_t inc = line.find("include "); inc != std::string::npos) {
            std::string names = rt::trim(std::string_view(line).substr(inc + 8));
            if (!names.empty()) readList(names);
            return;
        }

        size_t b = 0, e = 0;
        if (headerPattern().match(line, 1, b, e)) {
            std::string name = rt::trim(std::string_view(line).substr(b, e - b));
            if (!name.empty()) {
                out_[name] = IniSection{};
                section = name;
            }
            return;
        }
        if (keyPattern().match(line, 1, b, e)) {
            std::string_view all(line);
            out_[section][rt::trim(all.substr(b, e - b))] = rt::trim(all.substr(e + 1));
        }
    }

    IniSections& out_;
    std::vector<fs::path> chain_;
    size_t reads_ = 0;
    size_t bytes_ = 0;
    bool overLimit_ = false;
};

}  // namespace

std::optional<IniSections> readIniFile(std::string_view names) {
    IniSections sections;
    sections["MAIN"];
    Reader reader(sections);
    if (!reader.readList(names) || reader.overLimit()) return std::nullopt;
    return sections;
}

}  // namespace shell
