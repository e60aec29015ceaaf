// The picture operations of the "mfo" sub-level: each works on a list of
// picture directory entries, reading every listed picture into frame 1,
// changing it and writing it back over its own file (with an optional
// backup copy), its directory entry updated.
#pragma once

#include <string_view>
#include <vector>

#include "common/store.h"

namespace xov {

// Every routine takes the list text of the mfo line (blank: asked), a mode
// where shown, and the store; all report done.
bool mtrim(std::string_view list, const Pics& p);
bool mbpfix(std::string_view list, const Pics& p);
bool mscbc(std::string_view list, int mode, const Pics& p);     // 1, 3 scale; -1, -3 fill
bool mrot90(std::string_view list, int mode, const Pics& p);    // 0, 1, 2
bool mmir(std::string_view list, int mode, const Pics& p);      // 0 columns, 1 rows
bool mflatrc(std::string_view list, int mode, const Pics& p);   // 0 rfla, 1 cfla, 2 prfl, 3 pcfl
bool mcubflat(std::string_view list, int mode, const Pics& p);  // 1 lflt, 0 pflt
bool mfixp(std::string_view list, const Pics& p);
bool mpdiv(std::string_view list, int mode, const Pics& p);     // 0 pdiv, 1 fdiv
bool mpsub(std::string_view list, const Pics& p);
bool mbiasub(std::string_view list, const Pics& p);
bool maver(std::string_view list, int mode, const Pics& p);     // 0 aver, 1 wave
bool mmatch(std::string_view list, const Pics& p);

// The backup copy of entry name's picture file (name.fits to name.fits.B
// in the image directory, an older copy replaced) when ibackup is 1.
// False (with a message) when the copy failed: the picture must then not
// be overwritten.
bool autopurge(int ibackup, std::string_view name);

// The list of entry numbers of a list text (asked when blank, printed,
// at most 300); numbers that name no directory entry are left out with a
// message.  Empty when nothing is to be done.
std::vector<int> mfo_list(std::string_view list);

// A directory entry's fields that an operation may change, to put back
// when its picture is not written after all.
struct EntrySnapshot {
    int n, nid, njd;
    int flags[5];
    explicit EntrySnapshot(int e);
    void restore() const;
};

// Reads entry n's picture into frame 1 (its changed flag cleared); false
// when the reader delivered none.
bool mfo_read(int n, const Pics& p);

// The backup copy and the write-back of frame 1 over entry n's file;
// false when the picture was not written.
bool mfo_write(int n, const Pics& p);

}  // namespace xov
