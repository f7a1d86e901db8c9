// Recording files in a project's Audio folder (see recording_files.cpp).
#pragma once

#include <random>

struct TAVProject;

// count characters drawn uniformly from A-Z and 0-9, into out (count + 1 bytes).
void TAV_drawName(std::mt19937 &names, int count, char *out);
// Moves path into folder (with its trailing slash) under a drawn name "XXXXX.mov" that no
// file there has yet, never replacing a file; drawn again while taken. The bare name goes to
// name (16 bytes). 1 on success.
int TAV_keepUnderDrawnName(std::mt19937 &names, const char *path, const char *folder, char *name);
// A recording the studio never finished (it stopped or was killed while recording) left
// Audio/record_temp.mov: it is kept under a drawn name and added as a track at 0. 1 when a
// track was added. Called when a project opens.
int TAVProject_adoptUnfinishedRecording(struct TAVProject *project);
