// Text and file-name readers: readstr, readstrd, readfn, readfn2, rdfiln,
// rdfilnd.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/console.h"
#include "common/devices.h"
#include "common/textfield.h"
#include "common/inputs.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

const std::string kErr = std::string(kInputError) + "\n";
const std::string kIllegal = "   ***** illegal character in name *****\n";
const std::string kZero = "   *** zero length name NOT allowed ****\n";

// n3 is the limit already set in its three-column field, such as " 14" or "  4", so the expected
// line matches the printed one character for character.
std::string too_long(const char* n3) { return std::string("   ***** NAME too long (max") + n3 + " characters)******\n"; }

// readstr writes the answer over the first lstr characters of str, padded with blanks, and leaves
// the rest. An lstr below 1 (0 or -4) acts as 1, and an lstr past the end grows str: 12 columns
// give "abc" followed by nine blanks. readstrd differs only in keeping str when the columns it
// reads are blank. "   x" with lstr 3 reads only the three blanks, so the default stands.
TEST(Readstr, TakesFirstCharacters) {
    struct Case {
        int lstr;
        const char* input;
        bool keep_default;  // readstrd
        int outcome;
        std::string result;  // str starts as "0123456789"
    } cases[] = {
        {5, "ab\n", false, kReadDone, "ab   56789"},
        {5, "abcdefgh\n", false, kReadDone, "abcde56789"},
        {5, "\n", false, kReadDone, "     56789"},  // blank: no default
        {0, "xyz\n", false, kReadDone, "x123456789"},
        {-4, "\n", false, kReadDone, " 123456789"},
        {12, "abc\n", false, kReadDone, "abc         "},
        {5, "", false, kReadEof, "0123456789"},
        {5, "ab\n", true, kReadDone, "ab   56789"},
        {5, "\n", true, kReadDone, "0123456789"},    // blank: the default stands
        {3, "   x\n", true, kReadDone, "0123456789"},  // blank in the columns read
        {5, "", true, kReadEof, "0123456789"},
    };
    for (const auto& c : cases) {
        xovtest::ConsoleCapture cap(c.input);
        std::string s = "0123456789";
        EXPECT_EQ(c.keep_default ? readstrd(c.lstr, s) : readstr(c.lstr, s), c.outcome) << c.lstr << ": " << c.input;
        EXPECT_EQ(s, c.result) << c.lstr << ": " << c.input;
        // A successful read, and the end of input, both print nothing.
        EXPECT_EQ(cap.output(), "");
    }
}

// Even with lstr 130, at most 120 characters are kept. The answer's 119 a's and its "b" fill
// those, and "cd" is dropped, so an empty str grows to exactly 120 characters.
TEST(Readstr, KeepsAtMost120Characters) {
    const std::string answer = std::string(119, 'a') + "bcd";
    for (bool keep : {false, true}) {
        xovtest::ConsoleCapture cap(answer + "\n");
        std::string s;
        EXPECT_EQ(keep ? readstrd(130, s) : readstr(130, s), kReadDone);
        EXPECT_EQ(s, std::string(119, 'a') + "b");
    }
}

TEST(Readstr, ReadErrorPrintsMessage) {
    for (bool keep : {false, true}) {
        // Opening "/" makes every read report an error, unlike an empty input, which gives
        // kReadEof. The tmpfile collects what the reader prints.
        std::FILE* in = std::fopen("/", "r");  // a directory: every read fails
        std::FILE* out = std::tmpfile();
        console_reset_for_test(in, out);
        std::string s = "abc";
        EXPECT_EQ(keep ? readstrd(5, s) : readstr(5, s), kReadError);
        EXPECT_EQ(s, "abc");
        // The console is reset before out is read back, so nothing of the reader's output is still
        // held.
        console_reset_for_test(nullptr, nullptr);
        std::rewind(out);
        char buf[100] = {};
        const std::size_t n = std::fread(buf, 1, sizeof buf - 1, out);
        EXPECT_EQ(std::string(buf, n), kErr);
        std::fclose(in);
        std::fclose(out);
    }
}

TEST(Readfn, NameFromCommandLine) {
    struct Case {
        const char* fnint;
        const char* app;
        int len;
        int outcome;
        const char* fnout;  // "" when not set
        std::string out;
    } cases[] = {
        {"abc", "pos", 14, kFnDone, "abc.pos", ""},
        {"abc.", "pos", 14, kFnDone, "abc.pos", ""},
        {"abc.txt", "pos", 14, kFnDone, "abc.txt", ""},
        {"abc.txt   ", "pos", 14, kFnDone, "abc.txt", ""},
        {"abc", "   ", 14, kFnDone, "abc.dat", ""},
        {"abc", "", 14, kFnDone, "abc.dat", ""},
        {"n", "pos", 14, kFnDone, "n", ""},
        {"no", "pos", 14, kFnDone, "no.pos", ""},
        {"$abc", "pos", 14, kFnError, "", kIllegal},
        {"abcdefghijklmn", "pos", 14, kFnDone, "abcdefghijklmn.pos", ""},
        {"abcdefghijklmn.", "pos", 14, kFnDone, "abcdefghijklmn.pos", ""},
        {"abcdefghijklmn.x", "pos", 14, kFnDone, "abcdefghijklmn.x", ""},
        {"abcdefghijklmno", "pos", 14, kFnError, "", too_long(" 14")},
        {"abcdefghijklmno", "pos", 30, kFnError, "", too_long(" 14")},  // len clipped to 14
        {"abcde", "pos", 4, kFnError, "", too_long("  4")},
        {"a", "pos", 0, kFnDone, "a.pos", ""},                           // len clipped to 1
        {"ab", "pos", -5, kFnError, "", too_long("  1")},
        {"abcdefghijkl.fits.gz", "pos", 14, kFnDone, "abcdefghijkl.fits.", ""},  // the 18-character field
    };
    for (const auto& c : cases) {
        xovtest::ConsoleCapture cap("");
        // fnin starts as "dflt" to show that a command-line name replaces the default. On an
        // error, fnout stays empty and only the message line is printed.
        std::string fnin = "dflt", fnout;
        EXPECT_EQ(readfn(fnin, c.fnint, fnout, c.app, 'o', c.len), c.outcome) << c.fnint;
        EXPECT_EQ(fnout, c.fnout) << c.fnint;
        EXPECT_EQ(cap.output(), c.out) << c.fnint;
        EXPECT_EQ(trimr(fnin), trimr(std::string(c.fnint).substr(0, 18))) << c.fnint;
    }
}

// No command-line name is given, so the question is asked and the blank answer takes the default.
// An inout of 'o' asks for an output name and offers "n=no save"; 'i' and any other letter, such
// as 'x', ask for an input name. The default is padded to len columns ("dflt" plus ten blanks for
// 14), and app to three columns ("fi "), with a blank app shown as ".dat".
TEST(Readfn, Questions) {
    struct Case {
        char inout;
        const char* app;
        int len;
        const char* question;
    } cases[] = {
        {'o', "pos", 14, "  Enter output .pos file name, n=no save (dflt: dflt              ): "},
        {'i', "pos", 14, "  Enter input .pos file name [dflt              ]: "},
        {'x', "   ", 14, "  Enter input .dat file name [dflt              ]: "},
        {'o', "fi", 5, "  Enter output .fi  file name, n=no save (dflt: dflt     ): "},
        {'i', "pos", 4, "  Enter input .pos file name [dflt    ]: "},
    };
    for (const auto& c : cases) {
        xovtest::ConsoleCapture cap("\n");
        std::string fnin = "dflt", fnout;
        EXPECT_EQ(readfn(fnin, "", fnout, c.app, c.inout, c.len), kFnDone) << c.question;
        EXPECT_EQ(fnout, "dflt." + std::string(trimr(c.app).empty() ? "dat" : trimr(c.app))) << c.question;
        EXPECT_EQ(fnin, "dflt") << c.question;
        EXPECT_EQ(cap.output(), c.question);
    }
}

// Answers are read from 18 columns, so "abcdefghij.klmnopqrst" keeps "abcdefghij.klmnopq". A
// refused answer still replaces fnin. ".pos" has nothing before its point: kZero is printed and
// the question is asked again, offering ".pos" as its default. The end of input leaves fnin at
// "dflt" and fnout empty.
TEST(Readfn, Answers) {
    const std::string q = "  Enter input .pos file name [dflt              ]: ";
    struct Case {
        const char* input;
        int outcome;
        const char* fnout;
        const char* fnin;  // trailing blanks left out
        std::string out;
    } cases[] = {
        {"\n", kFnDone, "dflt.pos", "dflt", q},
        {"abc\n", kFnDone, "abc.pos", "abc", q},
        {"abc.\n", kFnDone, "abc.pos", "abc.", q},
        {"abc.txt\n", kFnDone, "abc.txt", "abc.txt", q},
        {"abcdefghij.klmnopqrst\n", kFnDone, "abcdefghij.klmnopq", "abcdefghij.klmnopq", q},  // 18 columns read
        {"n\n", kFnDone, "n", "n", q},
        {"$x\n", kFnError, "", "$x", q + kIllegal},
        {"abcdefghijklmno\n", kFnError, "", "abcdefghijklmno", q + too_long(" 14")},
        {".pos\nabc\n", kFnDone, "abc.pos", "abc",
         q + kZero + "  Enter input .pos file name [.pos              ]: "},
        {"", kFnEof, "", "dflt", q},
    };
    for (const auto& c : cases) {
        xovtest::ConsoleCapture cap(c.input);
        std::string fnin = "dflt", fnout;
        EXPECT_EQ(readfn(fnin, "  ", fnout, "pos", 'i', 14), c.outcome) << c.input;
        EXPECT_EQ(fnout, c.fnout) << c.input;
        EXPECT_EQ(trimr(fnin), c.fnin) << c.input;
        EXPECT_EQ(cap.output(), c.out) << c.input;
    }
}

// The command-line name ".x" is refused at once with kZero, and the question then offers ".x". A
// blank answer cannot fall back to it: a second kZero and the kNoUsableAnswer line end the
// question with kFnEof, and "img" stays unread.
TEST(Readfn, ZeroLengthNameAsksAgain) {
    // From the command line too; the zero-length name is no default, so a
    // blank answer ends the question instead of asking again.
    const std::string q1 = "  Enter output .fit file name, n=no save (dflt: .x                ): ";
    {
        xovtest::ConsoleCapture cap("img\n");
        std::string fnin, fnout;
        EXPECT_EQ(readfn(fnin, ".x", fnout, "fit", 'o', 14), kFnDone);
        EXPECT_EQ(fnout, "img.fit");
        EXPECT_EQ(cap.output(), kZero + q1);
    }
    {
        xovtest::ConsoleCapture cap("\nimg\n");
        std::string fnin, fnout;
        EXPECT_EQ(readfn(fnin, ".x", fnout, "fit", 'o', 14), kFnEof);
        EXPECT_EQ(cap.output(), kZero + q1 + kZero + kNoUsableAnswer + "\n");
    }
}

// readfn2 allows names of up to 24 characters before the point, clipping any larger len to 24. Its
// answers are read from 28 columns, and its question shows the default in a 28-column field: "d"
// plus 27 blanks.
TEST(Readfn2, WiderFields) {
    struct Case {
        const char* fnint;
        const char* input;
        int len;
        int outcome;
        const char* fnout;
        std::string out;
    } cases[] = {
        {"abcdefghijklmnopqrstuvwx", "", 24, kFnDone, "abcdefghijklmnopqrstuvwx.pos", ""},
        {"abcdefghijklmnopqrstuvwxy", "", 24, kFnError, "", too_long(" 24")},
        {"abcdefghijklmnopqrstuvwxy", "", 99, kFnError, "", too_long(" 24")},
        {"abcdefghijklmnop", "", 14, kFnError, "", too_long(" 14")},
        {"", "abcdefghijklmnopqrst.uvwxyz1234\n", 24, kFnDone, "abcdefghijklmnopqrst.uvwxyz1",  // 28 columns read
         "  Enter input .pos file name [d                           ]: "},
    };
    for (const auto& c : cases) {
        xovtest::ConsoleCapture cap(c.input);
        std::string fnin = "d", fnout;
        EXPECT_EQ(readfn2(fnin, c.fnint, fnout, "pos", 'i', c.len), c.outcome) << c.fnint;
        EXPECT_EQ(fnout, c.fnout) << c.fnint;
        EXPECT_EQ(cap.output(), c.out) << c.fnint;
    }
}

// nc is the length of the name up to its first blank or point. rdfiln sets ip to 1 when a point
// ends that length, but "abc. x" gives 0, because a point directly before a blank counts as a
// blank. rdfilnd counts points as part of the name and always gives ip 0 here. A name with no
// blank within 20 columns prints retry and reads a new line. The end of input, or a blank answer,
// gives nc -1 and ip -999; the blank answer also prints kNoUsableAnswer.
TEST(Rdfiln, LengthAndExtension) {
    const std::string retry = "    ***** NAME too long ******, try again\n";
    struct Case {
        bool dots;  // rdfiln; else rdfilnd
        const char* filen;
        const char* input;
        int nc;
        int ip;
        std::string out;
    } cases[] = {
        {true, "abc.fits", "", 3, 1, ""},
        {true, "abcdef", "", 6, 0, ""},
        {true, "abc. x", "", 3, 0, ""},      // a point before a blank counts as a blank
        {true, "abc def", "", 3, 0, ""},
        {true, "abcdefghijklmnopqrs", "", 19, 0, ""},
        {true, "abcdefghijklmnopqrs.fits", "", 19, 1, ""},
        {true, "", "image.fit\n", 5, 1, ""},
        {true, "   ", "image\n", 5, 0, ""},
        {true, "abcdefghijklmnopqrst", "ok\n", 2, 0, retry},  // no blank within 20 columns
        {true, "", "abcdefghijklmnopqrstu\nok.x\n", 2, 1, retry},
        {true, "", "", -1, -999, ""},
        {true, "", "\nimage\n", -1, -999, std::string(kNoUsableAnswer) + "\n"},  // a blank name ends, unread on
        {false, "abc.fits", "", 8, 0, ""},
        {false, "a.b c", "", 3, 0, ""},
        {false, "", "x.y\n", 3, 0, ""},
        {false, "abcdefghijklmnopqrst", "q\n", 1, 0, retry},
        {false, "", "", -1, -999, ""},
    };
    for (const auto& c : cases) {
        xovtest::ConsoleCapture cap(c.input);
        std::string filen = c.filen;
        // nc and ip both start at -1, so each expected value shows what the reader set.
        int nc = -1, ip = -1;
        if (c.dots)
            rdfiln(filen, nc, ip);
        else
            rdfilnd(filen, nc, ip);
        EXPECT_EQ(nc, c.nc) << c.filen << " / " << c.input;
        EXPECT_EQ(ip, c.ip) << c.filen << " / " << c.input;
        EXPECT_EQ(cap.output(), c.out) << c.filen << " / " << c.input;
    }
}

// A read answer is kept in filen at its first 24 columns, so "XYZ" is dropped. nc counts the 19
// characters before the point.
TEST(Rdfiln, ReadNameIsKept) {
    xovtest::ConsoleCapture cap("abcdefghijklmnopqrs.fitsXYZ\n");
    std::string filen;
    int nc = 0, ip = 0;
    rdfiln(filen, nc, ip);
    EXPECT_EQ(filen, "abcdefghijklmnopqrs.fits");  // 24 columns read
    EXPECT_EQ(nc, 19);
    EXPECT_EQ(ip, 1);
    EXPECT_EQ(cap.output(), "");
}

// With iodev.idhis set to 77, every answer is written to fort.77 in the current directory at the
// width its reader reads: 5 for readstr, 3 for readstrd, 18 for readfn, 28 for readfn2 and 24 for
// rdfiln. Blank answers are written too, as blanks, even where the default stands. hist_close ends
// the file before it is read, and the working directory is restored first so the temporary
// directory can be checked and removed.
TEST(TextReaders, AnswersReachHistoryFile) {
    xovtest::TempDir dir;
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    iodev.idhis = 77;
    {
        xovtest::ConsoleCapture cap("ab\n\nxyz\n\nfile.fit\n");
        std::string s, fnin = "d", fnout, filen;
        int nc = 0, ip = 0;
        readstr(5, s);
        readstrd(3, s);
        readfn(fnin, "", fnout, "pos", 'o', 14);
        readfn2(fnin, "", fnout, "pos", 'o', 14);
        rdfiln(filen, nc, ip);
    }
    hist_close();
    iodev.idhis = 0;
    std::filesystem::current_path(here);
    EXPECT_EQ(dir.read("fort.77"), "ab   \n   \nxyz" + std::string(15, ' ') + "\n" + std::string(28, ' ') + "\n" +
                                       "file.fit" + std::string(16, ' ') + "\n");
}

}  // namespace
