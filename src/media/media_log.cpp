/*
 * Sends FFmpeg's messages up to the chosen level to standard error; an atomic flag records whether
 * a level was chosen, so the quiet default gives way to an earlier choice.
 */
#include "media/media_log.h"

extern "C" {
#include <libavutil/log.h>
}
#include <atomic>
#include <cstdio>

static std::atomic<bool> g_chosen{false};

static void media_log_cb(void *avcl, int level, const char *fmt, va_list vl) {
  // FFmpeg's levels grow with verbosity, and a custom callback must do this filtering itself.
  if (level > av_log_get_level()) return;
  vfprintf(stderr, fmt, vl);
}

void MEDIA_initLogging(int verbose) {
  av_log_set_level(verbose ? AV_LOG_WARNING : AV_LOG_ERROR);
  av_log_set_callback(media_log_cb);
  g_chosen = true;
}

void MEDIA_ensureLogging(void) {
  if (!g_chosen.exchange(true)) {
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(media_log_cb);
  }
}
