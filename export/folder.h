// Exports to a folder, one file per entry, as address-book and calendar folders hold
// them and sync tools read them. Each file is written as ".<name>.tmp" beside it and
// renamed over its name, so that nobody reads half a file; a file that would change in
// nothing but its DTSTAMP lines is not written at all, so that an unchanged entry keeps
// its file, inode and time. Files of other names are left alone.
#pragma once

#include <string>
#include <string_view>

// Notes what the folder (Settings.folder) holds already.
void folder_begin();
// Forgets the folder of the run before (export_reset calls it).
void folder_reset();

// Writes `content` (LF line ends; with `crlf` stored as CR LF) as the entry `name` (UTF-8)
// unless the entry holds it already, lines beginning "DTSTAMP:" aside. A file that cannot
// be written is reported, its temporary removed, and folder_failed turns true.
void folder_write(const std::string& name, std::string_view content, bool crlf);

// The note file name for the memo `uid` whose name would be `base`: `base`.md, else
// `base 2`.md, `base 3`.md, ...; a name coincides with another that differs only in ASCII
// case, and one is free when this run has not used it and it is no file, or a note of
// the same UID (its front matter).
std::string folder_note_name(const std::string& base, std::string_view uid);

// The UID in the front matter of a note ("---", "uid: X", "---"), or "".
std::string note_front_matter_uid(std::string_view text);

// True once a file of the folder could not be written.
bool folder_failed();
