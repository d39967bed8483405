#include "results/permutations.h"

#include <unordered_set>

#include "results/args.h"
#include "rt/registry.h"

namespace results {

namespace {

// A list that keeps the order of first insertion and takes no text twice.
class OrderedSet {
public:
    void add(std::string s) {
        if (seen_.insert(s).second) items_.push_back(std::move(s));
    }
    std::vector<std::string>& items() { return items_; }

private:
    std::unordered_set<std::string> seen_;
    std::vector<std::string> items_;
};

}  // namespace

std::vector<std::string> getPermuta(std::string_view text, bool fourDigits) {
    // A text is first formed at the earliest positions that give it, and those are always
    // among the first three (four) occurrences of each digit: later occurrences add nothing
    // and are left out, which keeps a long text from taking n^4 steps.
    const int keep = fourDigits ? 4 : 3;
    int seen[10] = {};
    std::string d;
    for (char c : text)
        if (c >= '0' && c <= '9' && seen[c - '0']++ < keep) d += c;
    const size_t n = d.size();
    OrderedSet out;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            for (size_t k = 0; k < n; ++k) {
                if (k == i || k == j) continue;
                if (!fourDigits) {
                    out.add({d[i], d[j], d[k]});
                    continue;
                }
                for (size_t l = 0; l < n; ++l)
                    if (l != i && l != j && l != k) out.add({d[i], d[j], d[k], d[l]});
            }
        }
    return std::move(out.items());
}

std::vector<std::string> afillNumeros(std::string_view text) {
    OrderedSet work;
    work.add(std::string(text));
    // The list grows while it is walked: index, not iterators.
    for (size_t w = 0; w < work.items().size(); ++w) {
        const std::string item = work.items()[w];
        for (size_t pos = 0; pos < 4 && pos < item.size(); ++pos) {
            if (item[pos] != '*') continue;
            for (char digit = '0'; digit <= '9'; ++digit) {
                std::string next = item;
                next[pos] = digit;
                work.add(std::move(next));
            }
        }
    }
    std::vector<std::string> out;
    for (std::string& item : work.items())
        if (item.find('*') == std::string::npos) out.push_back(std::move(item));
    return out;
}

namespace {

using rt::Args;
using rt::Value;


void registerPermutations() {
    rt::defineFunction("GETPERMUTA", [](Args& a) -> Value {
        if (!isTextArg(a, 0) || !optLogical(a, 1)) return argFailure("GETPERMUTA", a);
        return textArray(getPermuta(a[0].text(), arg(a, 1).logical()));
    });
    rt::defineFunction("AFILLNUMEROS", [](Args& a) -> Value {
        if (!isTextArg(a, 0)) return argFailure("AFILLNUMEROS", a);
        return textArray(afillNumeros(a[0].text()));
    });
}

const rt::SurfaceRegistrar registrar(registerPermutations);

}  // namespace

}  // namespace results
