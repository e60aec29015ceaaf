// The picture directory on disk: looking up, adding and deleting entries,
// reading and writing xovdir.dat, and the commands "dir", "dirp" and "del".
#pragma once

#include <string>
#include <string_view>

namespace xov {

inline constexpr const char* kDirFile = "xovdir.dat";
inline constexpr const char* kDirBackup = "xovdir.dat.bk";

// Modes of direc.
enum : int { kDirDelete = 0, kDirLookup = 1, kDirAddAsk = 2, kDirAddFrame = 3, kDirAddCaller = 4 };

// Searches, adds or deletes the entry `name` (see the modes).  nfr is the
// frame whose data fill a new entry; file the file on disk to delete.
// ip receives the result: delete 1 deleted / 0 not listed; lookup 1 found /
// 0 not listed; add 1 already listed / 0 added / 2 directory full / -1 end of
// input at the comment question.  i receives the entry number.
void direc(std::string_view name, std::string_view file, int nfr, int& ip, int it, int& i);

// Removes entry i (1..nof) from the table: the later entries move up one
// place, and the frames' directory indices follow (a frame read from entry
// i keeps none).  The file xovdir.dat is not rewritten.
void remove_entry(int i);

// The entry i (1..nof) deleted from the table with the lines of a
// deleted entry; its file and xovdir.dat are left to the caller (a picture
// written over keeps its file, and the directory file is rewritten once
// the entry is made anew).
void forget_entry(int i);

// np <= -1 reads xovdir.dat (creating it when missing); 0 rewrites it; > 0
// writes the copy xovdir.dat.bk.
void rwdir(int np);

// "del": deletes a picture file and its entry.  Always done.
bool deldir(int nf, std::string_view name);

// "dir" (device "TT", the terminal) and "dirp" ("LP", the print file
// fort.8): lists entries first to last and the frames 1 to kf.  Always done.
bool wdirec(std::string_view device, int first, int last, int kf);

// The path of a file of the image directory.
std::string imdir_path(std::string_view name);

// Removes from the part of `name` before `end` its typed ending: ".fits",
// or the whole ending of a name typed as the packed file is called
// (dss.fits.gz, dss.fits.Z, dss.fz, dss.fits.fz), so that the search finds
// the file as it finds "dss".  Other dots of the name stay wherever they
// stand (archive names such as dss.14.29.56-62.41.05.fits or m31.v.2.fits).
void drop_typed_ending(std::string& name, std::size_t end);

// The picture's name without its typed ending (drop_typed_ending), trimmed.
std::string picture_base(std::string_view name);

// The forms a FITS picture `base` (its typed ending dropped) is kept in,
// in the order of the search: name.fits, name.fits.gz, name.fz,
// name.fits.fz (fpack's own name for the tile-compressed file),
// name.fits.Z.
enum class PictureForm { fits, gz, fz, fits_fz, z, none };

// The first of those forms that lies in the image directory (`form` says
// which), or an empty name and PictureForm::none.  Nothing is unpacked or
// printed.
std::string packed_picture(const std::string& base, PictureForm& form);

// The entry of the picture `name`, typed or listed with or without its
// ending: the entry of that very name, else the first entry of the same
// picture (the same name once the typed endings are dropped); 0 when the
// picture is not listed.
int picture_entry(std::string_view name);

// The file that holds the picture `name` in the image directory, as the
// picture reader finds it: the name itself when it carries a picture
// ending, else name.fits, name.fits.gz, name.fz, name.fits.fz, name.fits.Z
// (name without its ending), and the older forms name.pic, name.pic.Z;
// empty when none is there.
std::string picture_file(std::string_view name);

}  // namespace xov
