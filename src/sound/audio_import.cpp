// Adding a sound file to the project as an audio track at the playhead. A file from outside
// is first copied into the project's Audio folder as a one-track movie, so the project never
// depends on where the user keeps their sounds; a file already there is used as it is.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "document/document.h"
#include "media/reader.h"
#include "project/project.h"
#include "project/project_files.h"
#include "project/project_import.h"

int TAVDocument_importAudio(TAVDocument *document, const char *path) {
  return TAVDocument_importAudioAt(document, path, document ? document->timeline.currentTime : 0);
}

int TAVDocument_importAudioAt(TAVDocument *document, const char *path, int32_t startTime) {
  TAVProject *project = document ? document->project : nullptr;
  if (!project || !path || !*path) return 0;

  char folder[1024], fileName[TAV_NAME_LEN];
  const char *slash = strrchr(path, '/');
  if (slash) {
    snprintf(folder, sizeof folder, "%.*s", (int)(slash - path), path);
    snprintf(fileName, sizeof fileName, "%s", slash + 1);
  } else {
    folder[0] = '\0';
    snprintf(fileName, sizeof fileName, "%s", path);
  }
  fprintf(stderr, "import file directory: %s\nimport file name: %s\n", folder, fileName);
  char audioFolder[1024];
  snprintf(audioFolder, sizeof audioFolder, "%s%c%s", project->path, '/', "Audio");
  fprintf(stderr, "Project audio directory: %s\n", audioFolder);

  // A file named inside the project's Audio folder is the project's own: it is read only if
  // it is a regular file whose real path stays inside the project.
  const bool inProject = strcmp(folder, audioFolder) == 0;
  char source[4096];
  char rel[TAV_NAME_LEN + 8];
  snprintf(rel, sizeof rel, "Audio/%s", fileName);
  if (inProject && !TAVProjectFile_realPath(project->path, rel, source, sizeof source)) {
    fprintf(stderr, "audio: %s is not a file of the project\n", path);
    return 0;
  }
  MEDIA_MovieReader *movie = MEDIA_openMovie(inProject ? source : path);
  if (!movie) {
    fprintf(stderr, "Couldn't open movie file\n");
    return 0;
  }
  if (MEDIA_movieSoundTrackCount(movie) < 1 || MEDIA_movieHasVideo(movie)) {
    MEDIA_closeMovie(movie);
    return 0;
  }
  // The movie's own time scale is milliseconds already.
  const float duration = (float)MEDIA_movieDuration(movie);
  if (!(duration > 0)) {
    MEDIA_closeMovie(movie);
    return 1;
  }

  char trackName[TAV_NAME_LEN];
  if (!inProject) {
    project->audioCount += 1;
    snprintf(trackName, sizeof trackName, "Audio%08lx%d%d.mov", (unsigned long)time(nullptr),
             project->audioCount, rand());
    // The writer puts a temporary file beside the target and renames it over the name, so
    // the target must be a plain name in a folder that really is the project's.
    char destRel[TAV_NAME_LEN + 8], dest[4096];
    snprintf(destRel, sizeof destRel, "Audio/%s", trackName);
    if (!TAVProjectFile_writeTarget(project->path, destRel, dest, sizeof dest)) {
      fprintf(stderr, "audio: cannot write into the project's Audio folder\n");
      MEDIA_closeMovie(movie);
      return 0;
    }
    if (!MEDIA_movieExtractSound(movie, 0, dest)) {
      fprintf(stderr, "audio: cannot copy %s into the project\n", path);
      TAVProjectFile_remove(project->path, destRel);
      MEDIA_closeMovie(movie);
      return 0;
    }
  } else {
    snprintf(trackName, sizeof trackName, "%s", fileName);
  }
  MEDIA_closeMovie(movie);

  TAVProject_appendAudioTrack(project, trackName, 0, (float)startTime, duration,
                              256, 0, 0);
  document->timeline.visibleTimeRange =
      (int)((float)project->runtime * document->timelineScale.percentVisible);
  // The strip divides by its visible span; an empty project still shows one millisecond.
  if (document->timeline.visibleTimeRange <= 0) document->timeline.visibleTimeRange = 1;
  document->timeline.visibleTimeStart =
      document->timeline.currentTime - document->timeline.visibleTimeRange;
  if (document->timeline.visibleTimeStart < 0) document->timeline.visibleTimeStart = 0;
  project->modified = 1;
  return 1;
}
