// The exported movie as the uploads read it: opened once, read in order from any offset
// (a resumed upload starts where the service says it stopped).
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>

struct TAVShareFile {
  FILE *file = nullptr;   // open for reading
  uint64_t size = 0;      // bytes in the file when opened
};

// The movie to upload: a file of the project folder, named relative to it.
struct TAVShareMovie {
  std::string folder;  // the project folder
  std::string name;    // the movie's path inside it ("<project>.mov")
};
// Opens it for reading through the project-file rules (a regular file inside the project,
// never through a link out of it). 0 when it cannot be opened.
int TAVShare_openMovie(const TAVShareMovie &where, TAVShareFile *movie);
// Positions the next read. 0 when the offset is past the end or the seek fails.
int TAVShareFile_seek(TAVShareFile *movie, uint64_t offset);
void TAVShareFile_close(TAVShareFile *movie);
// libcurl read callback over a TAVShareFile.
size_t TAVShareFile_read(char *buffer, size_t size, size_t nitems, void *movie);
