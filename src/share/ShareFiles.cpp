// Reading the exported movie for an upload.
#include "share/ShareFiles.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int TAVShare_openMovie(const std::string &path, TAVShareFile *movie) {
  TAVShareFile_close(movie);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    fprintf(stderr, "share: cannot open the movie %s\n", path.c_str());
    return 0;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    fprintf(stderr, "share: the movie %s is not a regular file\n", path.c_str());
    close(fd);
    return 0;
  }
  movie->file = fdopen(fd, "rb");
  if (!movie->file) {
    close(fd);
    return 0;
  }
  movie->size = (uint64_t)st.st_size;
  return 1;
}

int TAVShareFile_seek(TAVShareFile *movie, uint64_t offset) {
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
  if (n == 0 && ferror(movie->file)) return CURL_READFUNC_ABORT;
  return n;
}
