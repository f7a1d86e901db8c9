// Entry point of the studio. Batch use (--info, --export) needs no window, camera or
// display; everything else is the application shell's launch sequence.
#include "project/project.h"
#include "shell/AppDelegate.h"

int main(int argc, char **argv) {
  int handled = 0;
  int status = TAV_runCommandLine(argc, argv, &handled);
  if (handled) return status;
  return AppDelegate_run(argc, argv);
}
