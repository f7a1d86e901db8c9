// Reading the exported movie for an upload.
#include "share/ShareFiles.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include "project/project_files.h"

// Opens a movie, records its size and feeds its bytes to libcurl. The TAVShareFile must be
// initialised beforehand, because opening first closes what it holds; a failed open leaves it
// closed.
int TAVShare_openMovie(const TAVShareMovie &where, TAVShareFile *movie) {
  TAVShareFile_close(movie);
  movie->file = TAVProjectFile_fopenRead(where.folder.c_str(), where.name.c_str());
  struct stat st;
  if (!movie->file || fstat(fileno(movie->file), &st) != 0) {
    fprintf(stderr, "share: cannot open the movie %s\n", where.name.c_str());
    TAVShareFile_close(movie);
    return 0;
  }
  movie->size = (uint64_t)st.st_size;
  return 1;
}

int TAVShareFile_seek(TAVShareFile *movie, uint64_t offset) {
  // An offset equal to the size is allowed and means the end of the file.
  if (!movie->file || offset > movie->size) return 0;
  return fseeko(movie->file, (off_t)offset, SEEK_SET) == 0;
}

void TAVShareFile_close(TAVShareFile *movie) {
  if (movie->file) fclose(movie->file);
  movie->file = nullptr;
  movie->size = 0;
}

size_t TAVShareFile_read(char *buffer, size_t size, size_t nitems, void *user) {
  TAVShareFile *movie = (TAVShareFile *)user;
  if (!movie->file) return CURL_READFUNC_ABORT;
  size_t n = fread(buffer, 1, size * nitems, movie->file);
  // libcurl takes 0 as the end of the data, so a read error has to abort instead.
  if (n == 0 && ferror(movie->file)) return CURL_READFUNC_ABORT;
  return n;
}
