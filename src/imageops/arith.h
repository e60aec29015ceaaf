// Frame arithmetic: a constant applied to a frame ("car"), the sum and mean
// of two frames ("sum", "aver") and their scaled ratio ("pdiv").
#pragma once

#include <string_view>

#include "common/store.h"

namespace xov {

// "car": frame nfr (0: ask) changed by an operator (+ - * /) and a
// constant.  ifl 0 reads both from the operation text (blank: ask) and
// leaves them in op and cons; ifl 1 uses them as passed.  The box text
// chooses the region.  Results are rounded half away from zero and held
// within 32 bits; blank pixels stay blank and are never counted as held.
// Always done.
bool carith(int nfr, char& op, float& cons, std::string_view optext, std::string_view boxtext, int ifl,
            const Pics& p);

// Reads an operation text: the operator in column 1, the constant in the
// next 15 columns (blanks ignored).  False when the constant does not read.
bool read_operation(std::string_view text, char& op, float& cons);

// "sum" (mode 0) and "aver" (mode 1) of frames f1 and f2 (0: ask) into
// frame fres (outside 1..kf: ask), blank where either frame is blank.
// Always done.
bool sumpic(int f1, int f2, int fres, int mode, const Pics& p);

// "pdiv": frame fres = cons * frame f1 / frame f2, 0 where frame f2 is 0,
// blank where either frame is blank.  Always done.
bool pdiv(int f1, int f2, int fres, float cons, const Pics& p);

}  // namespace xov
