// Without libFuzzer (a g++ build): runs a fuzz target once over every file of the folders or
// files named on the command line, so the kept corpus is a regression test.
#include <dirent.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static int run_file(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  fclose(f);
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 1;
}

int main(int argc, char **argv) {
  int ran = 0;
  for (int i = 1; i < argc; ++i) {
    struct stat st;
    if (stat(argv[i], &st) != 0) continue;
    if (!S_ISDIR(st.st_mode)) {
      ran += run_file(argv[i]);
      continue;
    }
    DIR *d = opendir(argv[i]);
    while (struct dirent *e = d ? readdir(d) : nullptr)
      if (e->d_name[0] != '.') ran += run_file(std::string(argv[i]) + "/" + e->d_name);
    if (d) closedir(d);
  }
  printf("ran %d inputs\n", ran);
  return ran > 0 ? 0 : 1;
}
