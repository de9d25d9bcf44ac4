// Copies, for one run of a child program, of the files it is given that have no
// host path of their own: files inside a disk-image drive (platform/dos/fat_image.h).
// A child reads them as host files; each copy bears the file's DOS name, in a
// folder of its own inside a private temporary folder that goes with the run.
// What a child writes to a copy does not reach the disk, and a directory inside
// an image is not copied: a child cannot unpack into an image.
#pragma once

#include <string>

struct StagedFiles {
  std::string dir;  // the run's private folder; "" until the first copy
  int count = 0;    // copies made

  StagedFiles() = default;
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;
  ~StagedFiles();  // removes the folder and every copy
};

// A host copy of the file dos_path names, when DOS can read it and the host
// cannot reach it itself: true with *host the copy's path. False (nothing made)
// for a path that is not such a file, or when the copy cannot be made.
bool stage_dos_file(StagedFiles* staged, const char* dos_path, std::string* host);
