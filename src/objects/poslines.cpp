#include "objects/poslines.h"

#include "common/textfield.h"
#include "common/textfmt.h"

namespace xov {

void pos_save_header(Line& l, int count, std::string_view comment) {
    l.put_I(count, 6);
    l += ' ';
    l += padto(comment, 60);
}

void pos_save_line(Line& l, int i, int j, int code, int value, int num) {
    // Positions come from any file a list was read from: a J that fills its
    // field would run into the I before it, and a wider number would be
    // lost to asterisks.  Each keeps a blank before it and grows the line
    // instead, as the reader splits at blanks.
    l += ' ';
    l.put_I_wide(i, 6);
    l.put_I_wide(j, 6);
    l += ' ';
    l.put_I_wide(code, 4);
    l += "  ";
    l.put_I_wide(value, 7);
    l += "  ";
    l.put_I_wide(num, 5);
}

void pos_finder_header(Line& l, int count, float threshold, std::string_view comment) {
    l += ' ';
    l.put_I_wide(count, 5);
    l += " TH=";
    // A threshold in ADU (the difference form of the finder) keeps the
    // field with fewer decimals.
    int d = 4;
    while (d > 0 && fmt::F(threshold, 6, d)[0] == '*') --d;
    l.put_F(threshold, 6, d);
    l += ' ';
    l += padto(comment, 60);
}

void pos_finder_line(Line& l, int i, int j, int code, int value, int num) {
    l += ' ';
    l.put_I(i, 6);
    l.put_I(j, 6);
    l += ' ';
    l.put_I(code, 2);
    l += ' ';
    l.put_I_wide(value, 6);
    l += ' ';
    l.put_I_wide(num, 5);
}

void pos_cfin_header(Line& l, int count, std::string_view comment, int seed, int limit, int minpix) {
    l += ' ';
    l.put_I_wide(count, 4);
    l.append(10, ' ');
    l += padto(comment, 60);
    l += " min. peak";
    l.put_I(seed, 5);
    l += " limit";
    l.put_I(limit, 5);
    l += " min pix";
    l.put_I(minpix, 3);
}

void pos_cfin_line(Line& l, int i, int j, int value, int size, int num) {
    l += ' ';
    l.put_I(i, 7);
    l.put_I(j, 7);
    l += ' ';
    l.put_I(0, 2);
    l += ' ';
    l.put_I_wide(value, 6);
    l.append(4, ' ');
    l.put_I_wide(size, 6);
    l += ' ';
    l.put_I_wide(num, 5);
}

void pos_reject_header(Line& l, int count) {
    l.put_I(count, 6);
    l += " Post-verification rejects ";
}

void pos_secinfo(Line& l, int nsecpos, int i1, int j1, int i2, int j2, int nedge) {
    // The numbers are read back at blanks: each keeps one before it.
    l += "#secinfo:sect ";
    l.put_I_wide(nsecpos, 2);
    l.append(10, ' ');
    for (const int v : {i1, j1, i2, j2}) l.put_I_wide(v, 6);
    l.append(9, ' ');
    l.put_I_wide(nedge, 4);
}

void pos_posinfo(Line& l, int ilpos, int jlpos, int iupos, int jupos, int wi1, int wj1, int wi2, int wj2) {
    // Limits set by hand may be as wide as the positions: each keeps a
    // blank before it, as the reader splits at blanks.
    l += "#posinfo";
    for (const int v : {ilpos, jlpos, iupos, jupos}) l.put_I_wide(v, 6);
    l.append(5, ' ');
    for (const int v : {wi1, wj1, wi2, wj2}) l.put_I_wide(v, 6);
}

}  // namespace xov
