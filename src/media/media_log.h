// Diagnostics of the media libraries. FFmpeg and SDL messages always go to the
// standard error stream, so standard output stays free for the command line's JSON.
#pragma once

// Quiet: only errors. Verbose: FFmpeg's warnings too. Safe to call more than once.
void MEDIA_initLogging(int verbose);
