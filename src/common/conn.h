// The state of a connected-area fill `conn`: what the fill has added, how
// deep it is and the peak it has met.
#pragma once

namespace xov {

struct conn_t {
    int ipt = 0;     // pixels added to the current area besides the seed
    int ipix1 = 0;   // pixels of the open levels on the position list
    int iturn = 0;   // current nesting level
    int maxpix = 0;  // peak value so far
    int imax = 0;    // I of the peak
    int jmax = 0;    // J of the peak
    int iptmax = 0;  // nesting limit
};
extern conn_t conn;

}  // namespace xov
