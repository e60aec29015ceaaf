// The record of the temporary files the writers make.  A file that replaces
// another is written under a name of its own beside it (name.XXXXXX) and
// renamed when whole; a run killed in between leaves that file behind.  A
// name alone does not tell such a leftover from a user's own file named
// alike (a copy kept as x9.phm.Keep01), so every temporary is recorded, when
// it has been made, in the hidden file .xovtemps of its folder: the run
// that made it (process number and start time) and the file's device and
// inode.  A leftover is a recorded file whose run has ended and that is
// still the file recorded (same name, same inode); only such files are
// ever removed.  Two runs in one folder share the record under a lock, and
// neither touches the other's files while it runs.  The record begins
// with a line of its own: a file of its name that does not (a user's
// file, a link) is left alone, and the record is kept as .xovtemps.xov
// (where that name is not xov's either, no record is kept).
#pragma once

#include <string>

namespace xov {

// Records that this run is about to make the temporary `path` (a name
// not taken): where the run is killed before the file itself is recorded,
// the file it made is still empty, and it is cleared as a leftover only
// while it is.
void record_temp_to_come(const std::string& path);
// Records the temporary `path`, just made with the open descriptor fd.
// Nothing is printed; a record that cannot be written only means that a
// kill of this run would leave the file behind.
void record_temp(const std::string& path, int fd);
// The same for a temporary whose file was replaced under its name (another
// file renamed to it, or the file made anew by a library).
void record_temp(const std::string& path);
// Records the file now named `file` as the temporary `path` it is about to
// be renamed to (a file set aside), so that a kill after the rename leaves
// it recorded.
void record_temp_as(const std::string& path, const std::string& file);

// What ended runs left in the folder of `path` (the working folder for a
// bare name): their temporaries are removed, and a sixth backup they had
// set aside (name.BBBBBB.XXXXXX) gets its name back when name.BBBBBB is
// missing (else it is removed); the record keeps only the entries of runs
// still going.  Files of this run and of other runs still going are never
// touched.
void clear_recorded_leftovers(const std::string& path);

// The name of the record file in every folder, and the name it takes where
// a file of the user's (or a link) bears the first.
inline constexpr const char* kTempRecord = ".xovtemps";
inline constexpr const char* kTempRecordAside = ".xovtemps.xov";

}  // namespace xov
