// The version reports: programs of which the catalogue holds several versions
// (New Version Report, MYQUARN.NEW), and newer versions of catalogued programs
// among the files of the file table (BBS Version Report, MYQUARN.BBS). Both read
// "bbscatfn" and group its names by their stem, the name without the version
// number at its end.
//
// Stem length of a name of n characters (positions from 0; a position past the
// name holds no digit):
//   1. i = n - 1, but at least 3;
//   2. a digit at i: i moves left over the digits; the stem is i + 1;
//   3. else a digit at i - 1: i = i - 1 and moves left over the digits; the stem
//      is i + 1;
//   4. else the stem is i + 1;
//   5. floor: New Version, a stem under 3 becomes 2; BBS Version, under 4 becomes 3.
// PKZ110 and PKZ204: PKZ; GAME12A: GAME; README: README.
//
// Groups: a record whose name begins with the group's first s characters
// (ignoring case) belongs to it; any other starts a new group and s is its
// name's stem length.
//
//   | Report      | Header                             | Lines                                   |
//   |-------------|------------------------------------|-----------------------------------------|
//   | New Version | "Quarn New Version Report\n"       | a group of two or more records: the     |
//   |             |                                    | file line of each with "\n", then "\n"  |
//   | BBS Version | "Quarn BBS New Version Report\n"   | per group, its last name found in       |
//   |             |                                    | "bbsfiles": the file records after it   |
//   |             |                                    | that share the stem (and, when that     |
//   |             |                                    | name has more than one character after  |
//   |             |                                    | the stem, have a digit right after it): |
//   |             |                                    | "\n", the catalogued file's line, "\n", |
//   |             |                                    | then each one's file line with its      |
//   |             |                                    | source list text and "\n"               |
//
// Status texts: "Creating new version report" / "New version report created";
// "Creating BBS new version report" / "BBS new version report created"; "No
// filenames cataloged" for an empty catalogue.
#pragma once

enum : int { VERSION_STEM_NEW = 0, VERSION_STEM_BBS = 1 };

// The stem length of a stored name under one of the two floors.
int version_stem_length(const char* name, int floor_rule);

void new_version_report();
void bbs_version_report();
