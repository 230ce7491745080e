// Toolkit strings beside std::string (copy, append, find), narrow-to-wide conversion beside the
// runtime library's mbstowcs and a bulk iconv, all under a UTF-8 character locale, and wildcard
// matching beside fnmatch(3).
#include "platform/codepage.h"
#include "vbase/toolkit/btkString.h"

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>
#include <fnmatch.h>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

// Repeats a 22-byte phrase of one- and two-byte UTF-8 characters until it holds n bytes, cuts it
// to n, then trims the end so that no character is left split. The result can be slightly shorter
// than n: 64 gives 63 bytes and 4096 gives 4095.
std::string Text(size_t n) {
    std::string s;
    while (s.size() < n)
        s += "caf\xC3\xA9 na\xC3\xAFve r\xC3\xA9sum\xC3\xA9 ";
    s.resize(n);
    // Drops trailing continuation bytes, and the line after drops their lead byte. A complete
    // accented character at the cut goes too: n = 16 ends in a whole \xC3\xA9 and comes back as 14
    // bytes.
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80)
        s.pop_back();
    if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0) s.pop_back();
    return s;
}

void Utf8() {
    // The static's initialiser runs once however many benchmarks call this. The C library's locale
    // and the one behind vbp are set separately, so each side of a pair needs its own call.
    static bool done = [] {
        std::setlocale(LC_CTYPE, "C.UTF-8"); // the benchmark program's own locale, for mbstowcs
        vbp::RuntimeLocaleSet("C.UTF-8");
        return true;
    }();
    (void)done;
}

void BM_StringCopy_btk(benchmark::State& st) {
    btkString s(Text(size_t(st.range(0))).c_str());
    for (auto _ : st) {
        btkString c(s);
        benchmark::DoNotOptimize(c.Text());
    }
}
void BM_StringCopy_stdBaseline(benchmark::State& st) {
    std::string s = Text(size_t(st.range(0)));
    for (auto _ : st) {
        std::string c(s);
        benchmark::DoNotOptimize(c.data());
    }
}

void BM_StringAppend_btk(benchmark::State& st) {
    for (auto _ : st) {
        // Starts empty in each pass, so the growth of the buffer is part of the time: 100 appends
        // of 5 bytes end at 500.
        btkString s;
        for (int i = 0; i < st.range(0); ++i)
            s += "word ";
        benchmark::DoNotOptimize(s.Text());
    }
}
void BM_StringAppend_stdBaseline(benchmark::State& st) {
    for (auto _ : st) {
        std::string s;
        for (int i = 0; i < st.range(0); ++i)
            s += "word ";
        benchmark::DoNotOptimize(s.data());
    }
}

void BM_StringFind_btk(benchmark::State& st) {
    Utf8();
    // The needle stands only at the very end, so a search has to cross the whole text, with a
    // false start at the n of each "na\xC3\xAFve".
    btkString s((Text(size_t(st.range(0))) + "needle").c_str());
    for (auto _ : st)
        benchmark::DoNotOptimize(s.Find("needle"));
}
void BM_StringFind_stdBaseline(benchmark::State& st) {
    std::string s = Text(size_t(st.range(0))) + "needle";
    for (auto _ : st)
        benchmark::DoNotOptimize(s.find("needle"));
}

void BM_ToWide_btk(benchmark::State& st) {
    Utf8();
    std::string s = Text(size_t(st.range(0)));
    for (auto _ : st) {
        btkWString w(s.c_str());
        benchmark::DoNotOptimize(w.Text());
    }
    // Counts the bytes Text really returned, not the requested size, so the rates stay right after
    // its trimming.
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(s.size()));
}
void BM_ToWide_mbstowcsBaseline(benchmark::State& st) {
    Utf8();
    std::string s = Text(size_t(st.range(0)));
    // A UTF-8 character takes at least one byte and gives one wchar_t here, so one element per
    // byte plus the terminator is enough.
    std::vector<wchar_t> w(s.size() + 1);
    for (auto _ : st)
        benchmark::DoNotOptimize(std::mbstowcs(w.data(), s.c_str(), w.size()));
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(s.size()));
}
void BM_ToWide_iconvBaseline(benchmark::State& st) {
    std::string s = Text(size_t(st.range(0)));
    std::vector<wchar_t> w(s.size() + 1);
    // Both encodings are named outright, so this benchmark does not depend on Utf8(). One
    // descriptor serves all passes, which keeps the cost of opening it out of the loop.
    iconv_t cd = iconv_open("WCHAR_T", "UTF-8");
    for (auto _ : st) {
        // iconv advances both pointers and lowers both counts, so all four are set afresh in each
        // pass. ol is in bytes, not wide characters.
        char* in = s.data();
        size_t il = s.size(), ol = w.size() * sizeof(wchar_t);
        char* out = reinterpret_cast<char*>(w.data());
        // The call with null buffers puts the descriptor back into its initial state before it is
        // used again.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(iconv(cd, &in, &il, &out, &ol));
    }
    iconv_close(cd);
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(s.size()));
}

// Wildcard matching, one pattern over a listing of names, both matchers under the UTF-8 character
// locale: 0 a suffix pattern, 1 sets and a range, 2 a run of a thousand stars (one recursion level
// per star in a backtracking matcher).
struct MatchWork {
    std::string pattern;
    std::vector<std::string> names;
};

// Names run file_0.dat, file_37.txt, file_74.txt, file_111.dat and so on: every third is .dat, 22
// of the 64. Pattern 0 thus matches 42 names, pattern 1 matches 22, and pattern 2 matches all,
// since both suffixes end in t.
MatchWork Work(int which) {
    MatchWork w;
    for (int i = 0; i < 64; ++i)
        w.names.push_back("file_" + std::to_string(i * 37) + (i % 3 ? ".txt" : ".dat"));
    if (which == 0) w.pattern = "*.txt";
    if (which == 1) w.pattern = "[a-f]ile_*[0-9].dat";
    if (which == 2) w.pattern = std::string(1000, '*') + "t";
    return w;
}

void BM_Match_btk(benchmark::State& st) {
    Utf8();
    MatchWork w = Work(int(st.range(0)));
    // The names are converted ahead of the loop, so only Match is timed.
    std::vector<btkString> names;
    for (const std::string& n : w.names)
        names.emplace_back(n.c_str());
    for (auto _ : st)
        for (const btkString& n : names)
            benchmark::DoNotOptimize(n.Match(w.pattern.c_str()));
    // One item is one name matched, so a pass counts 64.
    st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(names.size()));
}
void BM_Match_fnmatchBaseline(benchmark::State& st) {
    Utf8();
    MatchWork w = Work(int(st.range(0)));
    for (auto _ : st)
        for (const std::string& n : w.names)
            benchmark::DoNotOptimize(fnmatch(w.pattern.c_str(), n.c_str(), 0));
    st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(w.names.size()));
}

} // namespace

BENCHMARK(BM_StringCopy_btk)->Arg(16)->Arg(4096);
BENCHMARK(BM_StringCopy_stdBaseline)->Arg(16)->Arg(4096);
BENCHMARK(BM_StringAppend_btk)->Arg(100);
BENCHMARK(BM_StringAppend_stdBaseline)->Arg(100);
BENCHMARK(BM_StringFind_btk)->Arg(16)->Arg(4096);
BENCHMARK(BM_StringFind_stdBaseline)->Arg(16)->Arg(4096);
BENCHMARK(BM_ToWide_btk)->Arg(64)->Arg(4096);
BENCHMARK(BM_ToWide_mbstowcsBaseline)->Arg(64)->Arg(4096);
BENCHMARK(BM_ToWide_iconvBaseline)->Arg(64)->Arg(4096);
// These arguments are the pattern numbers that Work takes, not sizes.
BENCHMARK(BM_Match_btk)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_Match_fnmatchBaseline)->Arg(0)->Arg(1)->Arg(2);

BENCHMARK_MAIN();
