// Recording files in a project's Audio folder: the drawn five-character names, the move that
// never replaces a file, and the unfinished recording a crash left behind. Apart from the
// sound engine, so that opening a project needs nothing of the microphone.
#include "sound/recording_files.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "media/reader.h"
#include "project/project.h"
#include "project/project_files.h"

namespace {
const int kMaxDraws = 1000;  // a full Audio folder ends the drawing
}

void TAV_drawName(std::mt19937 &names, int count, char *out) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uniform_int_distribution<int> pick(0, 35);
  for (int i = 0; i < count; i++) out[i] = kAlphabet[pick(names)];
  out[count] = '\0';
}

// Moves from to a new name that must not exist yet: a hard link fails on an existing name
// instead of replacing it. Where links are not supported, rename after a check.
static bool move_no_replace(const char *from, const char *to) {
  if (link(from, to) == 0) {
    if (unlink(from) != 0) fprintf(stderr, "sound: cannot remove %s\n", from);
    return true;
  }
  if (errno == EEXIST) return false;
  if (access(to, F_OK) == 0) return false;
  return rename(from, to) == 0;
}

int TAV_keepUnderDrawnName(std::mt19937 &names, const char *path, const char *folder, char *name) {
  for (int i = 0; i < kMaxDraws; i++) {
    char drawn[6];
    TAV_drawName(names, 5, drawn);
    char candidate[16], target[512];
    snprintf(candidate, sizeof candidate, "%s.mov", drawn);
    snprintf(target, sizeof target, "%s%c%s", folder, '/', candidate);
    // A file under the drawn name may belong to a track: draw again rather than replace it.
    if (access(target, F_OK) == 0) continue;
    if (!move_no_replace(path, target)) {
      if (access(target, F_OK) == 0) continue;  // taken between the check and the move
      fprintf(stderr, "sound: cannot move %s to %s: %s\n", path, target, strerror(errno));
      return 0;
    }
    printf("AUDIOSAVEPATH: %s\n", target);
    snprintf(name, 16, "%s", candidate);
    return 1;
  }
  fprintf(stderr, "sound: no free name for %s\n", path);
  return 0;
}

int TAVProject_adoptUnfinishedRecording(TAVProject *project) {
  if (!project) return 0;
  char temp[1024], folder[1024], name[16];
  if (!TAVProjectFile_realPath(project->path, "Audio/record_temp.mov", temp, sizeof temp)) return 0;
  snprintf(folder, sizeof folder, "%s/Audio/", project->path);
  std::mt19937 names{std::random_device{}()};
  if (!TAV_keepUnderDrawnName(names, temp, folder, name)) return 0;
  char path[1100];
  snprintf(path, sizeof path, "%s%s", folder, name);
  const int32_t ms = MEDIA_audioFileDuration(path);
  // Too short to hold a fragment: the file stays under its new name, out of the way.
  if (ms <= 0) return 0;
  fprintf(stderr, "sound: the unfinished recording %s (%d ms) is added as a track\n", name, (int)ms);
  TAVProject_appendAudioTrack(project, name, 0, 0.0f, (float)ms, 256, 0, 0);
  project->modified = 1;
  return 1;
}
