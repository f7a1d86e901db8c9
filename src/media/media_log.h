// Diagnostics of the media libraries. FFmpeg and SDL messages always go to the
// standard error stream, so standard output stays free for the command line's JSON.
#pragma once

// Quiet: only errors. Verbose: FFmpeg's warnings too. Safe to call more than once.
void MEDIA_initLogging(int verbose);
// Installs the quiet setting unless MEDIA_initLogging already chose one; the layer calls it
// before any FFmpeg work, so a caller's choice is never overridden.
void MEDIA_ensureLogging(void);
