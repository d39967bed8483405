// The settings-file reader: line ends, comments, continuation, includes, headers, key lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "shell/inifile.h"
#include "startup_support.h"

namespace {

using startup_test::WorkDir;
using startup_test::writeFile;

// "[section]{key=value,...}" for every section in order.
std::string dump(const std::optional<shell::IniSections>& s) {
    // A failed read prints "nothing", which sets it apart from an empty file's "[MAIN]{}".
    if (!s) return "nothing";
    std::string out;
    for (const auto& [name, keys] : *s) {
        out += "[" + name + "]{";
        bool first = true;
        // Keys print in the container's order, which the expected strings show to be sorted by key
        // rather than by file order.
        for (const auto& [k, v] : keys) {
            out += (first ? "" : ",") + k + "=" + v;
            first = false;
        }
        out += "}";
    }
    return out;
}

// files are name and content pairs written into a fresh directory. names is the ';'-separated list
// passed to readIniFile.
struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    const char* names;
    std::string expected;
};

TEST(IniFile, ReadsSectionsAndKeysByTheFileRules) {
    const std::string longValue(300, 'x');
    // The CR after "a=1" is followed by an LF only 296 bytes in, past the reach tested below, so
    // the CR alone ends the first line.
    const std::string shortFirst = "a=1\r" + std::string("b=") + std::string(290, 'y') + "\nc=3";
    const Case cases[] = {
        {"keys before the first header go to MAIN", {{"s.ini", "a=1\n[srv]\nb=2\n"}}, "s.ini",
         "[MAIN]{a=1}[srv]{b=2}"},
        {"an empty file still gives MAIN", {{"s.ini", ""}}, "s.ini", "[MAIN]{}"},
        {"key and value trimmed, remark cut", {{"s.ini", "  ip = 10.0.0.5 # remark\n"}}, "s.ini",
         "[MAIN]{ip=10.0.0.5}"},
        {"a # inside a value cuts it", {{"s.ini", "pw=ab#cd\n"}}, "s.ini", "[MAIN]{pw=ab}"},
        {"a line starting with ; is skipped, ; inside a value stays",
         {{"s.ini", " \t;port=1\nlist=1;2\n"}}, "s.ini", "[MAIN]{list=1;2}"},
        {"colon separates like =", {{"s.ini", "timeout: 3000\n"}}, "s.ini",
         "[MAIN]{timeout=3000}"},
        {"the first of = and : separates", {{"s.ini", "url=http://h\nk:v=w\n"}}, "s.ini",
         "[MAIN]{k=v=w,url=http://h}"},
        {"a line without separator is ignored", {{"s.ini", "lonely\nb=\n"}}, "s.ini",
         "[MAIN]{b=}"},
        {"keys are case-sensitive", {{"s.ini", "IP=1\nip=2\n"}}, "s.ini", "[MAIN]{IP=1,ip=2}"},
        {"a later value of a key replaces the earlier", {{"s.ini", "a=1\na=2\n"}}, "s.ini",
         "[MAIN]{a=2}"},
        {"continuation keeps the blank before the bars",
         {{"s.ini", "user=ab ||\n  cd\nnext=1\n"}}, "s.ini", "[MAIN]{next=1,user=ab cd}"},
        {"continuation over several lines", {{"s.ini", "k=a ||\nb ||\n\tc\n"}}, "s.ini",
         "[MAIN]{k=a b c}"},
        {"bars without a blank are text", {{"s.ini", "k=a||\nb=2\n"}}, "s.ini",
         "[MAIN]{b=2,k=a||}"},
        {"continuation at the end of the file", {{"s.ini", "k=a ||"}}, "s.ini", "[MAIN]{k=a}"},
        {"a continued remark is cut after joining", {{"s.ini", "k=a # x ||\nb=2\n"}}, "s.ini",
         "[MAIN]{k=a}"},
        {"a second header drops the section's keys", {{"s.ini", "[s]\na=1\n[s]\nb=2\n"}},
         "s.ini", "[MAIN]{}[s]{b=2}"},
        {"a MAIN header drops the keys before it", {{"s.ini", "a=1\n[MAIN]\nb=2\n"}}, "s.ini",
         "[MAIN]{b=2}"},
        {"header from the first [ to the last ], trimmed", {{"s.ini", "x [ a]b ] y\nk=v\n"}},
         "s.ini", "[MAIN]{}[a]b]{k=v}"},
        {"an empty header changes nothing", {{"s.ini", "[s]\n[  ]\nk=v\n"}}, "s.ini",
         "[MAIN]{}[s]{k=v}"},
        {"a ] before the [ is no header", {{"s.ini", "a]b[c=1\n"}}, "s.ini", "[MAIN]{a]b[c=1}"},
        {"CR LF line ends", {{"s.ini", "a=1\r\nb=2\r\n"}}, "s.ini", "[MAIN]{a=1,b=2}"},
        {"CR alone ends a line when no LF is near", {{"s.ini", "a=1\rb=2"}}, "s.ini",
         "[MAIN]{a=1,b=2}"},
        {"an LF within reach wins over an earlier CR", {{"s.ini", "a=1\rb=2\nc=3"}}, "s.ini",
         "[MAIN]{a=1\rb=2,c=3}"},
        {"a CR ends the line when the LF is out of reach", {{"s.ini", shortFirst}}, "s.ini",
         "[MAIN]{a=1,b=" + std::string(290, 'y') + ",c=3}"},
        {"a line longer than 255 characters stays whole", {{"s.ini", "k=" + longValue + "\nb=2"}},
         "s.ini", "[MAIN]{b=2,k=" + longValue + "}"},
        {"a final end-of-file byte is dropped", {{"s.ini", "a=1\x1a"}}, "s.ini", "[MAIN]{a=1}"},
        {"the first existing name of a list is read",
         {{"b.ini", "from=b\n"}, {"c.ini", "from=c\n"}}, "a.ini;b.ini;c.ini", "[MAIN]{from=b}"},
        {"a directory is not a settings file", {{"d.ini/x", ""}, {"e.ini", "from=e\n"}},
         "d.ini;e.ini", "[MAIN]{from=e}"},
        {"no existing name gives nothing", {}, "a.ini;b.ini", "nothing"},
        {"an empty name gives nothing", {}, "", "nothing"},
        {"an include is read in place, its first keys into MAIN",
         {{"s.ini", "a=1\n[s]\ninclude  o.ini \nb=2\n"}, {"o.ini", "x=9\n[t]\ny=8\n"}}, "s.ini",
         "[MAIN]{a=1,x=9}[s]{b=2}[t]{y=8}"},
        {"an include takes a list of names",
         {{"s.ini", "include nope.ini;o.ini\n"}, {"o.ini", "x=9\n"}}, "s.ini", "[MAIN]{x=9}"},
        {"an include of a missing file adds nothing", {{"s.ini", "a=1\ninclude nope.ini\n"}},
         "s.ini", "[MAIN]{a=1}"},
        {"include anywhere in a line makes it an include",
         {{"s.ini", "path=/usr/include o.ini\n"}, {"o.ini", "x=9\n"}}, "s.ini", "[MAIN]{x=9}"},
        {"the including file goes on in its section, even when the include replaced it",
         {{"s.ini", "[s]\na=1\ninclude o.ini\nb=2\n"}, {"o.ini", "[s]\nz=1\n"}}, "s.ini",
         "[MAIN]{}[s]{b=2,z=1}"},
        {"a file that includes itself is read once", {{"s.ini", "a=1\ninclude s.ini\nb=2\n"}},
         "s.ini", "[MAIN]{a=1,b=2}"},
        {"includes in a circle end", {{"s.ini", "include o.ini\na=1\n"}, {"o.ini", "include s.ini\nb=2\n"}},
         "s.ini", "[MAIN]{a=1,b=2}"},
    };
    // A fresh working directory per case, so no file from one case is seen by the next.
    for (const Case& c : cases) {
        WorkDir dir;
        for (const auto& [name, content] : c.files) {
            std::filesystem::path p(name);
            // A name with a directory part, such as "d.ini/x", creates the directory, which turns
            // "d.ini" into a directory.
            if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
            writeFile(name, content);
        }
        EXPECT_EQ(dump(shell::readIniFile(c.names)), c.expected) << c.what;
    }
}

TEST(IniFile, IncludesThatFanOutPastTheBoundAreAFileThatCannotBeRead) {
    // Each file includes the next twice: `levels` files make 2^levels - 1 reads.
    auto fanOut = [](int levels) {
        // File i includes file i+1 twice. The last file holds the one key.
        for (int i = 0; i < levels; ++i) {
            const std::string next = "f" + std::to_string(i + 1) + ".ini";
            writeFile("f" + std::to_string(i) + ".ini",
                      i + 1 < levels ? "include " + next + "\ninclude " + next + "\n" : "k=v\n");
        }
    };
    {
        WorkDir dir;
        fanOut(9);  // 511 reads
        // 511 reads are still within the bound, and the key is read.
        EXPECT_EQ(dump(shell::readIniFile("f0.ini")), "[MAIN]{k=v}");
    }
    {
        WorkDir dir;
        fanOut(11);  // 2047 reads
        // 2047 reads pass the bound, and the whole read fails with no partial result.
        EXPECT_EQ(dump(shell::readIniFile("f0.ini")), "nothing");
    }
}

// Comment lines of 64 bytes up to `bytes` in all.
std::string padding(size_t bytes) {
    // '#', 61 x's and CR LF make a 64-byte comment line. Blanks fill the rest up to exactly bytes:
    // for 100 that is one line and 36 blanks.
    std::string line = "#" + std::string(61, 'x') + "\r\n";
    std::string out;
    while (out.size() + line.size() <= bytes) out += line;
    return out + std::string(bytes - out.size(), ' ');
}

TEST(IniFile, ReadsPastFourMegabytesInAllAreAFileThatCannotBeRead) {
    constexpr size_t MB = size_t{1} << 20;
    struct BytesCase {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        const char* expected;
    };
    const BytesCase cases[] = {
        {"a chain of four files just under the bound",
         {{"f0.ini", "include f1.ini\n" + padding(MB)}, {"f1.ini", "include f2.ini\n" + padding(MB)},
          {"f2.ini", "include f3.ini\n" + padding(MB)}, {"f3.ini", "k=v\n" + padding(MB - 100)}},
         "[MAIN]{k=v}"},
        {"one file past the bound", {{"f0.ini", "k=v\n" + padding(4 * MB)}}, "nothing"},
        {"an include counted each time it is read",
         {{"f0.ini", "include f1.ini\ninclude f1.ini\n"}, {"f1.ini", "k=v\n" + padding(3 * MB)}},
         "nothing"},
    };
    for (const BytesCase& c : cases) {
        WorkDir dir;
        for (const auto& [name, content] : c.files) writeFile(name, content);
        EXPECT_EQ(dump(shell::readIniFile("f0.ini")), c.expected) << c.what;
    }
    // Ten levels of 1 MB files, each including the next twice, stop at the bound.
    WorkDir dir;
    // Reads go f0, f1, f2 and so on in depth, each about 1 MB, so the byte count passes 4 MB
    // within the first five files.
    for (int i = 0; i < 10; ++i) {
        const std::string next = "f" + std::to_string(i + 1) + ".ini";
        writeFile("f" + std::to_string(i) + ".ini",
                  (i < 9 ? "include " + next + "\ninclude " + next + "\n" : "k=v\n") + padding(MB));
    }
    EXPECT_EQ(dump(shell::readIniFile("f0.ini")), "nothing");
}

}  // namespace
