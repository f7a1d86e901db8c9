// Entry point of the studio. Batch use (--info, --export, --help, --version) needs no
// window, camera or display; everything else is the application shell's launch sequence,
// which opens the PROJECT argument, when there is one, once the window is up.
#include <csignal>

#include "project/project.h"
#include "shell/AppDelegate.h"

int main(int argc, char **argv) {
  // Under a file-size limit a write fails with EFBIG and takes the usual failure path
  // (message, partial file removed, old file kept) instead of killing the studio.
  signal(SIGXFSZ, SIG_IGN);
  int handled = 0;
  const char *project = nullptr;
  int status = TAV_runCommandLine(argc, argv, &handled, &project);
  if (handled) return status;
  return AppDelegate_run(argc, argv, project);
}
