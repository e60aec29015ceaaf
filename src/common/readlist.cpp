// List-directed records read from the command input over as many lines as
// they need.
#include "common/console.h"
#include "common/inputs.h"
#include "common/textread.h"

namespace xov {

int readlist(int n, std::vector<std::string>& words, const ListCheck& check, bool history) {
    words.clear();
    for (;;) {
        std::string line;
        const ReadStatus st = history ? read_answer(line, 80) : read_raw(line, 80);
        if (st != ReadStatus::ok) return kReadEof;
        // A blank line gives nothing: at the start of the record it ends
        // the command (no value is shown to be kept, and reading on would
        // take the script's next lines for the values); after some values
        // it ends the record.
        if (line.find_first_not_of(' ') == std::string::npos) {
            if (!words.empty()) return kReadDone;
            no_usable_answer();
            return kReadEof;
        }
        for (std::string& w : list_values(line)) {
            if (static_cast<int>(words.size()) >= n) break;
            if (!w.empty() && !check(static_cast<int>(words.size()) + 1, w)) return kReadError;
            words.push_back(std::move(w));
        }
        if (static_cast<int>(words.size()) >= n || line.find('/') != std::string::npos) return kReadDone;
    }
}

}  // namespace xov
