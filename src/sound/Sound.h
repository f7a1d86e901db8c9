// The sound engine: the two interface sound effects, the microphone, its level, and the
// recordings it makes into the open project's Audio folder. One object for the whole run,
// reached by the document only through the eleven operations of its sound table.
#pragma once

#include <stdint.h>

struct TAVDocument;
struct Sound;
struct MEDIA_AudioDevice;

// Makes the object on SDL's device (the stub table when no output opens), clears the
// sound flags and installs the eleven operations with the object as reference.
struct Sound *Sound_install(struct TAVDocument *document);
// The same on a given device table (tests: a scripted input).
struct Sound *Sound_installWithDevice(struct TAVDocument *document, struct MEDIA_AudioDevice *device);
// Waits (at most 2 s) for a recording still being written, then frees the object.
void Sound_destroy(struct Sound *sound);

// Effects loaded so far, and how many times any effect was started (for checks).
int Sound_effectCount(struct Sound *sound);
int Sound_playCount(struct Sound *sound);

// count characters drawn uniformly from A-Z and 0-9, into out (count + 1 bytes).
void Sound_genRandStringLength(struct Sound *sound, int count, char *out);
// Restarts the drawing of names from seed, so a test can know the names to come.
void Sound_seedNames(struct Sound *sound, uint32_t seed);

// The level of interleaved samples: per channel the RMS in dBFS, then
// 120 x 10^(0.05 x their mean); -1000000 with no channels.
float Sound_levelOf(const float *samples, int64_t frames, int channels);
