// The command table: every command word reaches its routine with its mode,
// in the fixed order, on its side of the frame guard; and the words that
// behave specially through the real program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/cmdtable.h"
#include "interp/command.h"

namespace {

using namespace xov;

// One expected entry: the command word, the name of the routine its row names, the mode the word
// is called with, and which side of the frame guard row its row stands on.
struct Expect {
    const char* word;
    const char* handler;
    // The mode for the word's place in its row; lookup gives 0 when the row lists fewer modes than
    // words, so a word with no mode of its own expects 0.
    int mode;
    // True for the guard row itself and every row after it, since lookup raises its flag before it
    // scans a row's words.
    bool after_guard;
};

// Every word of the table in the order in which it is tested.
const Expect kWords[] = {
        {"parm", "setparm", 1, false},
        {"set", "setparm", 1, false},
        {"pset", "settqspipe", 1, false},
        {"gset", "setgalfit", 1, false},
        {"pltf", "plotfile", 1, false},
        {"help", "help", 0, false},
        {"phel", "help", 0, false},
        {"end", "endmacro", 0, false},
        {"mac1", "gomacro", 1, false},
        {"mac2", "gomacro", 2, false},
        {"mac3", "gomacro", 3, false},
        {"macr", "gomacro", 0, false},
        {"hist", "tycomm", 0, false},
        {"savh", "comfil", 0, false},
        {"msiz", "maxsize", 0, false},
        {"cc", "arithm", 0, false},
        {"gran", "genrandoms", 1, false},
        {"uran", "genrandoms", 0, false},
        {"crbp", "crbpix", 0, false},
        {"+crb", "crbpix", -1, false},
        {"crbd", "crbpix", 1, false},
        {"cmas", "mkmask", 0, false},
        {"mkhd", "kelvsdr", 0, false},
        {"mkms", "kelvsdr", 1, false},
        {"kelv", "kelvsdr", 2, false},
        {"bldm", "bleedmap", 1, false},
        {"+bld", "bleedmap", 0, false},
        {"saoc", "saocrbp", 0, false},
        {"saop", "saocrbp", 1, false},
        {"mbdi", "bpborder", 0, false},
        {"mbdo", "bpborder", 1, false},
        {"dir", "wdirec", 0, false},
        {"dirp", "wdirec", 1, false},
        {"del", "deldir", 0, false},
        {"box", "makebox", 0, false},
        {"boxa", "makebox", 1, false},
        {"boxc", "makebox", 2, false},
        {"boxe", "makebox", 3, false},
        {"posf", "posfil", 0, false},
        {"mfo", "mulfil", 0, false},
        {"par", "parith", 0, false},
        {"pdiv", "pdiv", 0, false},
        {"medp", "smedian", 0, false},
        {"head", "headout", 0, false},
        {"pipe", "tqspipe", 3, false},
        {"pipf", "tqspipe", 1, false},
        {"piph", "tqspipe", 2, false},
        {"pmk0", "maskpipe", 0, false},
        {"pout", "polywrt", 0, false},
        {"pmk1", "maskpipe", 1, false},
        {"pmf0", "maskpipe", 0, false},
        {"pmf1", "maskpipe", 1, false},
        {"pstm", "frstdri", 0, false},
        {"rdgh", "rdghostpoly", 0, false},
        {"pipa", "tqspipeadd", 0, false},
        {"cshi", "mulshdri", 0, false},
        {"galf", "galfitdri", 0, false},
        {"get*", "usnodri", 0, false},
        {"tty", "printz", 1, true},
        {"rdis", "rdkfits", 1, true},
        {"rdf", "rdirfil", 0, true},
        {"fkey", "fitsvals", 0, true},
        {"lkey", "fitsvals", 0, true},
        {"pkey", "fitsvals", 0, true},
        {"wdis", "wdkfits", 0, true},
        {"nega", "searchpix", 3, true},
        {"posi", "searchpix", 4, true},
        {"rple", "searchpix", 1, true},
        {"rpge", "searchpix", 2, true},
        {"rpbd", "repborder", 0, true},
        {"rpsa", "fixsatpix", 0, true},
        {"sdis", "scrdis", 0, true},
        {"curp", "curpos", 1, true},
        {"hard", "pghard", 0, true},
        {"nhar", "pghard", 1, true},
        {"nplt", "pghard", 2, true},
        {"rand", "randomcheck", 0, true},
        {"make", "make", 0, true},
        {"makd", "gendri", 1, true},
        {"makl", "gendri", -1, true},
        {"gend", "gendri", 2, true},
        {"genl", "gendri", -2, true},
        {"gcld", "gendri", 3, true},
        {"gcll", "gendri", -3, true},
        {"gcbd", "gendri", 4, true},
        {"gcbl", "gendri", -4, true},
        {"mcbd", "gendri", 5, true},
        {"mcbl", "gendri", -5, true},
        {"addn", "addnoise", 0, true},
        {"rpof", "rpof", 0, true},
        {"pfli", "pfbound", 0, true},
        {"rejp", "rchkpos", 0, true},
        {"rejc", "rchkpos", 0, true},
        {"rejh", "chalopos", 0, true},
        {"rpau", "rpof", -1, true},
        {"rrpa", "rpof", -2, true},
        {"rpsm", "simposf", 0, true},
        {"objn", "objnum", 0, true},
        {"medf", "medfil", 0, true},
        {"mdfi", "medfil2", 0, true},
        {"mfbf", "medfil3", 0, true},
        {"smat", "simposmat", 0, true},
        {"smap", "simposmat", 1, true},
        {"matp", "posmatch", 0, true},
        {"matc", "posmatch", 1, true},
        {"mttp", "posmatch", 2, true},
        {"mttc", "posmatch", 3, true},
        {"ftra", "transfdri", 1, true},
        {"ftrs", "transfdri", 2, true},
        {"ftpa", "transfdri", -1, true},
        {"ftps", "transfdri", -2, true},
        {"tran", "tposdri", 0, true},
        {"lmed", "cubflat", 2, true},
        {"pflt", "cubflat", 0, true},
        {"lflt", "cubflat", 1, true},
        {"rrpo", "rpof", 1, true},
        {"bpfi", "bpfix", 0, true},
        {"bpfx", "bpfix", 1, true},
        {"bpfy", "bpfix", 2, true},
        {"fixz", "fixzerord", 0, true},
        {"crm1", "cosraymap", 0, true},
        {"crmo", "cosraymap", 1, true},
        {"crms", "cosraymap", 2, true},
        {"spma", "spectromask", 0, true},
        {"skma", "skymask", 1, true},
        {"objm", "objmask", 0, true},
        {"scbc", "scbc", 1, true},
        {"scbr", "scbc", 3, true},
        {"flbc", "scbc", -1, true},
        {"flbr", "scbc", -3, true},
        {"size", "size", 0, true},
        {"colp", "cscut", 1, true},
        {"rowp", "cscut", 0, true},
        {"ptsp", "p2ptcut", 0, true},
        {"nass", "nodshuf", 0, true},
        {"move", "retired", 0, true},
        {"comm", "retired", 0, true},
        {"hop", "retired", 0, true},
        {"cmsi", "retired", 0, true},
        {"csim", "retired", 0, true},
        {"wind", "retired", 0, true},
        {"cwin", "retired", 0, true},
        {"cplt", "contourpg", 0, true},
        {"pend", "pgclose", 0, true},
        {"cpl", "contourpg", 1, true},
        {"pgim", "pgshow", 0, true},
        {"pgsh", "pgshow2", 0, true},
        {"npgi", "pgshow", 1, true},
        {"find", "finobd", 0, true},
        {"qfin", "finobd", 2, true},
        {"qfnd", "finobd", 7, true},
        {"fins", "finobd", 3, true},
        {"afin", "finobd", 1, true},
        {"afim", "finobd", -1, true},
        {"satf", "finobd", -2, true},
        {"sfin", "finobd", 4, true},
        {"cfin", "finobd", 6, true},
        {"ccen", "chckcn", 1, true},
        {"acen", "ccenter", 1, true},
        {"phot", "phodri", 0, true},
        {"1pho", "phodri", 1, true},
        {"lpho", "phodri", 2, true},
        {"auph", "apdri", 0, true},
        {"1aup", "apdri", 1, true},
        {"laup", "apdri", 2, true},
        {"aucp", "acpdri", 0, true},
        {"xovh", "xovdri", 0, true},
        {"apph", "xovdri", 1, true},
        {"appg", "xovdri", 2, true},
        {"psph", "sapdri", 1, true},
        {"morp", "morphdri", 0, true},
        {"see", "apdri", 3, true},
        {"mskf", "nmaskfile", 0, true},
        {"aref", "autoref", 1, true},
        {"arf", "autoref", 0, true},
        {"fhdr", "fixhdr", 1, true},
        {"hfhd", "fixhdr", -1, true},
        {"cent", "dpcent", 1, true},
        {"csli", "centslit", 0, true},
        {"spho", "surpho", 0, true},
        {"ssph", "surpho", 1, true},
        {"isop", "isophot", 1, true},
        {"car", "carith", 0, true},
        {"sfla", "selflat", 0, true},
        {"shr", "shrink", 0, true},
        {"shk", "shrinki", 0, true},
        {"mirj", "mirror", 0, true},
        {"miri", "mirror", 1, true},
        {"r90", "rot90", 0, true},
        {"r90c", "rot90", 1, true},
        {"r180", "rot90", 2, true},
        {"shif", "shiftp", 0, true},
        {"shtr", "shiftp", 1, true},
        {"isht", "shiftp", 2, true},
        {"sshi", "sincshif", 0, true},
        {"fudg", "fudge", 0, true},
        {"rot", "rotate", 0, true},
        {"smoo", "smooth", 1, true},
        {"tsmo", "smooth", 0, true},
        {"amag", "magn", 1, true},
        {"dmag", "magn", 0, true},
        {"trim", "trimp", 0, true},
        {"rfla", "flatrow", 0, true},
        {"cfla", "flatcol", 0, true},
        {"prfl", "flatrow", 1, true},
        {"pcfl", "flatcol", 1, true},
        {"lmap", "linmap", 0, true},
        {"lsub", "linsub", 0, true},
        {"psfs", "psfsub", 0, true},
        {"psfa", "psfadd", 0, true},
        {"smps", "smopsfd", 0, true},
        {"mpsf", "mpsfsub", 0, true},
        {"psfm", "matpsf", 0, true},
        {"cpsf", "cenpsf", 0, true},
        {"sky", "csky", 0, true},
        {"rbst", "bstarlis", 0, true},
        {"ssca", "ssscale", 0, true},
        {"cut", "cutpic", 0, true},
        {"past", "paste", 0, true},
        {"xspx", "specext", 0, true},
        {"xspy", "specext", 1, true},
        {"sksx", "spskysub", 0, true},
        {"sksy", "spskysub", 1, true},
        {"csmo", "scbc", 0, true},
        {"rsmo", "scbc", 2, true},
        {"psta", "pstat", 0, true},
        {"pmod", "pstat", 1, true},
        {"gsky", "stripmode", 0, true},
        {"csta", "pstat", 2, true},
        {"rsta", "pstat", 4, true},
        {"cmod", "pstat", 3, true},
        {"rmod", "pstat", 5, true},
        {"sum", "sumpic", 0, true},
        {"aver", "sumpic", 1, true},
        {"wtav", "combine2", 0, true},
        {"conv", "convolve", 0, true},
        {"ssum", "shifsum", 1, true},
        {"ssub", "shifsum", -1, true},
        {"clcr", "clcos", 0, true},
        {"crm2", "clcosb", 0, true},
        {"cr2o", "clcosa", 0, true},
        {"padm", "padmap", -1, true},
        {"spbx", "pickspecbox", 0, true},
        {"cona", "conarea", 0, true},
        {"csee", "conseed", 0, true},
        {"rppr", "ratrepix", 0, true},
        {"rppi", "repix", 0, true},
        {"rppo", "repix", 1, true},
        {"copy", "move", 0, true},
};

// What lookup reports for the first row holding a word; row stays -1 when no row holds it, and the
// other fields then keep these defaults.
struct Found {
    int row = -1;
    // Counted from 0 over the words of every row in table order, so two words of one row get
    // consecutive numbers.
    int order = -1;  // position of the word among all words
    int mode = 0;
    std::string handler;
    bool after_guard = false;
};

// Scans the whole table once and keeps the first row that holds the word; later duplicates are
// passed over but still counted, so order is the word's rank in table order. Example: if the first
// row holds two words and the word sought is the first word of the second row, order is 2.
Found lookup(const std::string& word) {
    Found f;
    bool guard = false;
    int order = 0;
    const auto& table = cmdtable();
    for (std::size_t r = 0; r < table.size(); ++r) {
        const CmdRow& row = table[r];
        // The flag is never lowered, so once the guard row is met every later row counts as after
        // the guard.
        if (row.kind == RowKind::guard) guard = true;
        // order rises in the loop step, so it also counts the words that the continue below skips.
        for (std::size_t k = 0; k < row.words.size(); ++k, ++order) {
            // f.row >= 0 after the first match keeps a later duplicate from replacing it.
            if (row.words[k] != word || f.row >= 0) continue;
            f.row = static_cast<int>(r);
            f.order = order;
            // A word past the end of its row's mode list gets mode 0.
            f.mode = k < row.modes.size() ? row.modes[k] : 0;
            f.handler = std::string(row.handler);
            f.after_guard = guard;
        }
    }
    return f;
}

// Checks each expected word against the real table: its routine, its mode and its side of the
// guard, and that its order is strictly greater than the previous word's, so kWords must follow
// table order and no word may appear in it twice.
TEST(CommandTable, EveryWordReachesItsRoutine) {
    int last = -1;
    for (const Expect& e : kWords) {
        const Found f = lookup(e.word);
        // ASSERT stops the test at the first word that no row holds, since the checks after it
        // would only compare defaults.
        ASSERT_GE(f.row, 0) << e.word;
        EXPECT_EQ(f.handler, e.handler) << e.word;
        EXPECT_EQ(f.mode, e.mode) << e.word;
        EXPECT_EQ(f.after_guard, e.after_guard) << e.word;
        // last starts at -1 so that a word at order 0 passes.
        EXPECT_GT(f.order, last) << e.word << " out of order";
        last = f.order;
    }
}

// Pins where the two level rows and the guard row stand: each is found by its handler name and
// must sit directly after the row whose only word is the one listed just before it in kWords.
TEST(CommandTable, LevelsStandInTheirPlaces) {
    const auto& table = cmdtable();
    // Returns the first row whose handler equals the name, or -1 when none does.
    auto index_of = [&](std::string_view handler) {
        for (std::size_t r = 0; r < table.size(); ++r)
            if (table[r].handler == handler) return static_cast<int>(r);
        return -1;
    };
    const int display = index_of("xovcomtv");
    const int guard = index_of("frameguard");
    const int section = index_of("mosaicom");
    ASSERT_GE(display, 0);
    // The display row must be a level row, not a row of words.
    EXPECT_EQ(table[static_cast<std::size_t>(display)].kind, RowKind::level);
    // The display level follows the row of "medp"; since "head" has a greater order than "medp",
    // its row stands after the display level.
    EXPECT_EQ(table[static_cast<std::size_t>(display) - 1].words, std::vector<std::string_view>{"medp"});
    // The guard row follows the row of "get*", the last word in kWords whose after_guard is false.
    EXPECT_EQ(table[static_cast<std::size_t>(guard) - 1].words, std::vector<std::string_view>{"get*"});
    EXPECT_EQ(table[static_cast<std::size_t>(section)].kind, RowKind::level);
    // The section level must be the last row of the table, directly after the row whose only word
    // is "copy".
    EXPECT_EQ(static_cast<std::size_t>(section), table.size() - 1);
    EXPECT_EQ(table[static_cast<std::size_t>(section) - 1].words, std::vector<std::string_view>{"copy"});
}

// Dispatches parsed lines through a three-row table of its own; the cases expect a match only when
// the line's first four characters equal a word exactly, case included: "photometry" reaches
// "phot" and "hop" reaches "hop", while "hops", "ho", "RDIS" and "Phot" reach no row.
TEST(CommandTable, MatchingUsesFourCharactersExactly) {
    // A row that records what it was reached with.
    static std::string seen;
    // The row function is a captureless lambda turned into a plain function pointer by the unary
    // +, so what it sees has to go out through these statics rather than through captures.
    static int seen_mode;
    auto record = +[](MainState& m, int mode) {
        // Keeps the command word as parse_command left it in m.cmd.mnd.
        seen = std::string(m.cmd.mnd);
        seen_mode = mode;
        return true;
    };
    // Each row has one word and a mode unlike the others', so the recorded mode shows which row
    // was reached.
    const std::vector<CmdRow> table = {
        {RowKind::words, {"hop"}, {7}, record, "retired"},
        {RowKind::words, {"phot"}, {1}, record, "phodri"},
        {RowKind::words, {"rdis"}, {2}, record, "rdkfits"},
    };
    struct Case {
        const char* line;
        bool done;
        int mode;
    } cases[] = {
        {"hop", true, 7}, {"hops", false, 0}, {"ho", false, 0}, {"photometry", true, 1},
        {"rdisk 1 a", true, 2}, {"RDIS", false, 0}, {"Phot", false, 0},
    };
    for (const Case& c : cases) {
        MainState m;
        m.kf = 5;
        parse_command(c.line, m.cmd);
        // Reset before each dispatch so that a mode from an earlier case cannot pass for this one.
        seen_mode = 0;
        // done is whether some row should take the line; the mode is checked only for the lines
        // that match.
        EXPECT_EQ(dispatch(m, table), c.done) << c.line;
        if (c.done) {
            EXPECT_EQ(seen_mode, c.mode) << c.line;
        }
    }
}

}  // namespace
