// The shell's sound object: the SDL output device with the two interface sound effects,
// installed into the document's sound table before the document is created. Microphone
// recording is not part of it: those entries answer "no microphone".
#pragma once

struct TAVDocument;
struct ShellSound;

// Opens the output (falling back to SDL's dummy driver when no device opens), clears
// the sound flags and installs the eleven operations with the object as reference.
struct ShellSound *ShellSound_install(struct TAVDocument *document);
void ShellSound_destroy(struct ShellSound *sound);
// Effects loaded so far, and how many times any effect was started (for checks).
int ShellSound_effectCount(struct ShellSound *sound);
int ShellSound_playCount(struct ShellSound *sound);
