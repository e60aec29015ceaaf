#include "pipeline/catquery.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "common/console.h"
#include "common/platform.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"

namespace xov {

namespace {

namespace fs = std::filesystem;
using fmt::F;

// The catalogue service's hosts when the environment names none.
constexpr const char* kCatHostDefault = "http://vizier.cadc-ccda.hia-iha.nrc-cnrc.gc.ca";
constexpr const char* kCatMirrorDefault = "http://vizier.cds.unistra.fr";

constexpr int kLineWidth = 133;
constexpr int kMaxTychoLines = 10000;
const char* const kEndOfFile = "  --- end of file reached --";
const char* const kMirror = " +++ CADC network down, using Strasbg mirror";

std::string env_or(const char* name, const char* dflt) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::string(v) : std::string(dflt);
}

// The probe for wget, in redirections every shell takes.
bool have_wget() { return shell_run("wget --version >/dev/null 2>&1") == 0; }

// The first word of an answer line: its first 8 characters, without
// trailing blanks.
std::string word8(std::string_view line) { return std::string(trimr(padto(line, 8))); }

// The Tycho-2 header ends at the line whose first word (after any blanks
// or tabs) is made of dashes, whatever follows it: "----", or a group of
// dashes per column, separated by blanks or tabs ("---- ---- ---",
// "--------- ----").  A lone dash is not taken for it.
bool dash_line(std::string_view line) {
    const std::size_t b = line.find_first_not_of(" \t");
    if (b == std::string_view::npos) return false;
    const std::size_t e = std::min(line.find_first_of(" \t", b), line.size());
    return e - b >= 2 && line.substr(b, e - b).find_first_not_of('-') == std::string_view::npos;
}

// A host that cannot answer puts three asterisks in characters 2 to 4 of
// its first word.
bool host_error(std::string_view line) { return padto(line, 8).substr(1, 3) == "***"; }

bool next_line(std::ifstream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = padto(line, kLineWidth);
    return true;
}

// The first value of a free-format field: false when it does not read;
// a blank field reads as 0.
template <class T>
bool field(std::string_view text, T& v) {
    const std::vector<std::string> w = list_values(text);
    if (w.empty() || w[0].empty()) {
        v = 0;
        return true;
    }
    if constexpr (std::is_same_v<T, double>)
        return read_double(w[0], v);
    else
        return read_real(w[0], v);
}

// The lines of a Tycho-2 answer file that read as stars: something in the
// first five columns, and a position (columns 51-62 and 64-75) that reads.
int tycho_data_lines(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    int n = 0;
    while (next_line(in, line)) {
        double ra = 0.0, dec = 0.0;
        n += !isblank_text(line.substr(0, 5)) && !isblank_text(line.substr(50, 12)) && !isblank_text(line.substr(63, 12)) &&
             field(line.substr(50, 12), ra) && field(line.substr(63, 12), dec);
    }
    return n;
}

// Appends a star, keeping the first kMaxCatStars with one notice.
void keep(CatStars& st, double ra, double dec, float m) {
    if (st.nstars >= kMaxCatStars) {
        if (st.nstars == kMaxCatStars)
            outln(ff("  +++ more than", kMaxCatStars, "catalogue stars, only the first", kMaxCatStars, "kept"));
        // Counted once past the limit, so that the notice is given once.
        st.nstars = kMaxCatStars + 1;
        return;
    }
    st.sra.push_back(ra);
    st.sdec.push_back(dec);
    st.smag.push_back(m);
    ++st.nstars;
}

enum class Answer { data, down, eof };

// Runs wget for one query into `file`, opens the answer and reads its
// header up to the line that `headend` takes for its end.  A failed wget
// or an error line of the host counts as the host being down.
template <class HeadEnd>
Answer ask(const std::string& query, const std::string& file, HeadEnd headend, std::ifstream& in) {
    outln(query);
    if (in.is_open()) in.close();
    in.clear();
    const int st = shell_run("wget --tries=2 --timeout=30 " + shquote(query) + " -O " + shquote(file));
    if (st != 0) return Answer::down;
    in.open(file);
    if (!in.is_open()) return Answer::eof;
    std::string line;
    while (next_line(in, line)) {
        if (host_error(line)) return Answer::down;
        if (headend(line)) return Answer::data;
    }
    return Answer::eof;
}

// The primary host, then the mirror when the primary is down.  `fresh`
// empties the answer file before each query, so that a failed download
// never reads as an earlier answer.  False when no answer is to be read
// (the messages given).
template <class HeadEnd, class Fresh>
bool ask_hosts(const char* const paths[2], const std::string& tail, const std::string& file, HeadEnd headend,
               const char* bothdown, Fresh fresh, std::ifstream& in) {
    for (int k = 0; k < 2; ++k) {
        fresh();
        const std::string host = k == 0 ? cathost() : catmirror();
        const Answer a = ask(host + paths[k] + tail, file, headend, in);
        if (a == Answer::data) return true;
        if (a == Answer::eof) {
            outln(kEndOfFile);
            return false;
        }
        outln(k == 0 ? kMirror : bothdown);
    }
    return false;
}

// The search centre and radius as the query and the report give them.
struct QueryText {
    std::string ra, dec, rm;
};
// Empties the result and probes for wget; the texts of the search, or
// false (with the message) when there is no wget.
bool start_query(float ra, float dec, float radius, CatStars& st, QueryText& q) {
    st = CatStars{};
    if (!have_wget()) {
        outln(" ++ you do not have wget installed, search aborted");
        return false;
    }
    q = QueryText{F(ra, 8, 4), F(dec, 8, 4), F(radius, 5, 2)};
    outln(" RA: " + q.ra + "  Dec " + q.dec + "  radius(arcmin): " + q.rm);
    return true;
}

}  // namespace

std::string cathost() { return env_or("XOV_CATHOST", kCatHostDefault); }
std::string catmirror() { return env_or("XOV_CATMIRROR", kCatMirrorDefault); }

void querytycho(float ra, float dec, float radius, float m1, float m2, CatStars& st) {
    QueryText q;
    if (!start_query(ra, dec, radius, st, q)) return;
    static const char* const paths[2] = {"/cgi-bin/asu-tsv/?-source=I/259/TYC2", "/viz-bin/asu-tsv/?-source=I/259/TYC2"};
    const std::string tail = "&-c.ra=" + q.ra + "&-c.dec=" + std::string(trimr(q.dec)) + "&-c.rm=" + q.rm +
                             "&-out.max=10000";
    const std::string file = "temp.TAB";
    std::ifstream in;
    auto fresh = [&] {
        std::error_code ec;
        fs::remove(file, ec);
    };
    if (!ask_hosts(paths, tail, file, dash_line, " *** Both Tycho servers down, should abort!!", fresh, in)) {
        // An answer whose header never ended: its stars would be lost
        // without a word.
        const int n = tycho_data_lines(file);
        if (n > 0)
            outln("  *** catalogue answer without a line of dashes before its " + std::to_string(n) +
                  " data lines: no stars read");
        return;
    }

    std::vector<float> kbt, kvt;
    std::string line;
    for (int nline = 1; nline <= kMaxTychoLines; ++nline) {
        if (!next_line(in, line)) {
            outln(kEndOfFile);
            st.nstars = static_cast<int>(st.sra.size());
            return;
        }
        if (isblank_text(line.substr(0, 5))) break;
        outln(trimr(line));
        outln(ff(line.substr(5, 5), line.substr(28, 7), line.substr(36, 6), line.substr(50, 12), line.substr(63, 12)));
        const std::string name = line.substr(5, 12);
        float bt = 0.0f, vt = 0.0f;
        double sra = 0.0, sdec = 0.0;
        if (!field(line.substr(28, 7), bt) || !field(line.substr(36, 6), vt) || !field(line.substr(50, 12), sra) ||
            !field(line.substr(63, 12), sdec)) {
            outln(ff("  --- read ERROR ", nline, trimr(line)));
            st.nstars = static_cast<int>(st.sra.size());
            return;
        }
        // A missing VT reads as 0: it takes the value of BT.
        if (vt < 0.1f) vt = bt;
        const float m = vt - 0.49f * (bt - vt) + 0.14f;
        if (m1 <= m && m <= m2) {
            const std::size_t before = st.sra.size();
            keep(st, sra, sdec, m);
            if (st.sra.size() > before) {
                kbt.push_back(bt);
                kvt.push_back(vt);
            }
        } else {
            outln(ff("rejecting ", nline, trimr(name), bt, vt, m));
        }
    }
    st.nstars = static_cast<int>(st.sra.size());
    for (int k = 0; k < st.nstars; ++k) {
        const auto u = static_cast<std::size_t>(k);
        outln(ff(k + 1, st.sra[u], st.sdec[u], kvt[u], kbt[u], st.smag[u]));
    }
}

void queryusnob1(float ra, float dec, float radius, float m1, float m2, CatStars& st) {
    QueryText q;
    if (!start_query(ra, dec, radius, st, q)) return;
    static const char* const paths[2] = {"/viz-bin/asu-acl?-source=USNO-B1.0", "/viz-bin/asu-acl?-source=USNO-B1"};
    const std::string tail = "&-c.ra=" + q.ra + "&-c.dec=" + q.dec + "&-c.rm=" + q.rm + "&-out.max=10000";

    // The answer goes to a private file of the temporary folder (made
    // afresh, under a name nobody can foresee) and is removed after reading.
    // A temporary folder that is not there (TMPDIR naming nothing) gives no
    // file, as a folder that refuses one does.
    std::error_code ec;
    const fs::path tmpdir = fs::temp_directory_path(ec);
    std::string tmpl = (tmpdir / "xovusnoXXXXXX").string();
    const int fd = ec ? -1 : mkstemp(tmpl.data());
    if (fd < 0) {
        outln(" *** no temporary file for the catalogue answer, search aborted");
        return;
    }
    close(fd);
    const std::string file = tmpl;
    struct Remove {
        std::string f;
        ~Remove() {
            std::error_code ec;
            fs::remove(f, ec);
        }
    } remove_at_end{file};
    std::ifstream in;
    auto fresh = [&] { std::ofstream(file, std::ios::trunc).close(); };
    auto headend = [](std::string_view line) { return word8(line) == "--------"; };
    if (!ask_hosts(paths, tail, file, headend, "  **** Both USNO servers down, should abort!!", fresh, in)) return;

    std::string line;
    for (int nline = 1;; ++nline) {
        if (!next_line(in, line)) {
            outln(kEndOfFile);
            st.nstars = static_cast<int>(st.sra.size());
            return;
        }
        if (line.compare(0, 5, "[EOD]") == 0) break;
        double sra = 0.0, sdec = 0.0;
        if (isblank_text(line.substr(13, 10)) || isblank_text(line.substr(24, 10)) ||
            !field(line.substr(13, 10), sra) || !field(line.substr(24, 10), sdec)) {
            outln(ff("  --- read ERROR ", nline, trimr(line)));
            continue;
        }
        // First red, second red, first blue, second blue: the first above
        // 0.01; a field that does not read counts as 0.
        float m = 0.0f;
        bool have = false;
        for (const std::size_t col : {72u, 84u, 78u, 90u}) {
            float v = 0.0f;
            if (!field(line.substr(col, 5), v)) v = 0.0f;
            if (v > 0.01f) {
                m = v;
                have = true;
                break;
            }
        }
        // A star without any magnitude is left out.
        if (have && m1 <= m && m <= m2) keep(st, sra, sdec, m);
    }
    st.nstars = static_cast<int>(st.sra.size());
    for (int k = 0; k < st.nstars; ++k) {
        const auto u = static_cast<std::size_t>(k);
        outln(ff(k + 1, st.sra[u], st.sdec[u], st.smag[u]));
    }
}

}  // namespace xov
