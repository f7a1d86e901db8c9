// Still-picture decoding through FFmpeg: the whole file is handed to the format's image decoder
// as one packet, and swscale converts and stretches the first picture into A,R,G,B pixels.
#include "media/still_image.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}
#include <cstdint>
#include <cstdio>
#include <cstring>

int STILLIMAGE_sniff(const void *head, size_t size) {
  const unsigned char *b = (const unsigned char *)head;
  if (!b) return STILLIMAGE_UNKNOWN;
  if (size >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return STILLIMAGE_JPEG;
  static const unsigned char png_sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (size >= 8 && memcmp(b, png_sig, 8) == 0) return STILLIMAGE_PNG;
  if (size >= 6 && (memcmp(b, "GIF87a", 6) == 0 || memcmp(b, "GIF89a", 6) == 0))
    return STILLIMAGE_GIF;
  if (size >= 12 && memcmp(b, "RIFF", 4) == 0 && memcmp(b + 8, "WEBP", 4) == 0)
    return STILLIMAGE_WEBP;
  if (size >= 4 && ((b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
                    (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42)))
    return STILLIMAGE_TIFF;
  // "BM" alone is too weak a mark: also ask for the reserved words to be zero and a plausible
  // header size, so that a text file starting with "BM" is not taken for a bitmap.
  if (size >= 18 && b[0] == 'B' && b[1] == 'M' && b[6] == 0 && b[7] == 0 && b[8] == 0 &&
      b[9] == 0) {
    unsigned hdr = b[14] | (b[15] << 8) | (b[16] << 16) | ((unsigned)b[17] << 24);
    if (hdr == 12 || hdr == 16 || hdr == 40 || hdr == 52 || hdr == 56 || hdr == 64 ||
        hdr == 108 || hdr == 124)
      return STILLIMAGE_BMP;
  }
  return STILLIMAGE_UNKNOWN;
}

const char *STILLIMAGE_formatName(int format) {
  switch (format) {
    case STILLIMAGE_PNG: return "PNG";
    case STILLIMAGE_BMP: return "BMP";
    case STILLIMAGE_TIFF: return "TIFF";
    case STILLIMAGE_GIF: return "GIF";
    case STILLIMAGE_WEBP: return "WebP";
    case STILLIMAGE_JPEG: return "JPEG";
    default: return "unknown";
  }
}

static enum AVCodecID codec_for(int format) {
  switch (format) {
    case STILLIMAGE_PNG: return AV_CODEC_ID_PNG;
    case STILLIMAGE_BMP: return AV_CODEC_ID_BMP;
    case STILLIMAGE_TIFF: return AV_CODEC_ID_TIFF;
    case STILLIMAGE_GIF: return AV_CODEC_ID_GIF;
    case STILLIMAGE_WEBP: return AV_CODEC_ID_WEBP;
    case STILLIMAGE_JPEG: return AV_CODEC_ID_MJPEG;
    default: return AV_CODEC_ID_NONE;
  }
}

// Decodes the first picture of the file into a new frame. NULL on failure. Quiet when probing:
// a file that is no picture is an answer there, not an error worth a line.
static AVFrame *decode_first(const void *data, size_t size, int *formatOut, int quiet) {
  int format = STILLIMAGE_sniff(data, size);
  enum AVCodecID id = codec_for(format);
  if (id == AV_CODEC_ID_NONE || size > (size_t)(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) {
    if (!quiet) fprintf(stderr, "still_image: not a picture this decoder knows\n");
    return nullptr;
  }
  const AVCodec *codec = avcodec_find_decoder(id);
  AVCodecContext *ctx = nullptr;
  AVPacket *pkt = nullptr;
  AVFrame *frame = nullptr;
  int ok = 0;
  if (!codec || !(ctx = avcodec_alloc_context3(codec))) goto done;
  ctx->thread_count = 1;  // one picture: threads would cost more than they give
  ctx->max_pixels = STILLIMAGE_MAX_PIXELS;
  // The decoders' own complaints about damaged data would add lines of their own to ours.
  ctx->log_level_offset = AV_LOG_TRACE;
  if (avcodec_open2(ctx, codec, nullptr) < 0) goto done;
  if (!(pkt = av_packet_alloc()) || av_new_packet(pkt, (int)size) < 0) goto done;
  memcpy(pkt->data, data, size);  // decoders want their zeroed padding behind the bytes
  pkt->flags |= AV_PKT_FLAG_KEY;
  if (!(frame = av_frame_alloc())) goto done;
  if (avcodec_send_packet(ctx, pkt) >= 0) {
    int r = avcodec_receive_frame(ctx, frame);
    if (r == AVERROR(EAGAIN)) {  // decoders that hold the picture back until the end
      avcodec_send_packet(ctx, nullptr);
      r = avcodec_receive_frame(ctx, frame);
    }
    ok = (r >= 0 && frame->width > 0 && frame->height > 0);
  }
done:
  if (!ok) {
    if (!quiet)
      fprintf(stderr, "still_image: cannot decode %s picture\n", STILLIMAGE_formatName(format));
    av_frame_free(&frame);
  }
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  if (formatOut) *formatOut = format;
  return frame;
}

static int frame_has_alpha(const AVFrame *f) {
  const AVPixFmtDescriptor *d = av_pix_fmt_desc_get((enum AVPixelFormat)f->format);
  if (!d) return 0;
  if (d->flags & AV_PIX_FMT_FLAG_ALPHA) return 1;
  if (d->flags & AV_PIX_FMT_FLAG_PAL) {
    const uint32_t *pal = (const uint32_t *)f->data[1];
    for (int i = 0; pal && i < 256; i++)
      if ((pal[i] >> 24) != 0xff) return 1;
  }
  return 0;
}

static uint32_t be32(const unsigned char *p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

// PNG states its size and alpha in the chunks before the pixel data, so the common import
// case needs no decode just to be described. 1 when the header reads.
static int probe_png_header(const unsigned char *b, size_t size, STILLIMAGE_Info *info) {
  if (size < 33 || be32(b + 8) != 13 || memcmp(b + 12, "IHDR", 4) != 0) return 0;
  uint32_t w = be32(b + 16), h = be32(b + 20);
  int depth = b[24], colour = b[25];
  if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX) return 0;
  if (colour != 0 && colour != 2 && colour != 3 && colour != 4 && colour != 6) return 0;
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return 0;
  int alpha = colour == 4 || colour == 6;
  for (size_t pos = 33; !alpha && pos + 12 <= size;) {
    uint32_t len = be32(b + pos);
    if (memcmp(b + pos + 4, "IDAT", 4) == 0 || len > size) break;
    if (memcmp(b + pos + 4, "tRNS", 4) == 0) alpha = 1;
    pos += 12 + (size_t)len;
  }
  if ((double)w * h > (double)STILLIMAGE_MAX_PIXELS) return 0;
  info->format = STILLIMAGE_PNG;
  info->width = (int)w;
  info->height = (int)h;
  info->hasAlpha = alpha;
  return 1;
}

int STILLIMAGE_probe(const void *data, size_t size, STILLIMAGE_Info *info) {
  STILLIMAGE_Info tmp;
  if (!info) info = &tmp;
  if (STILLIMAGE_sniff(data, size) == STILLIMAGE_PNG)
    return probe_png_header((const unsigned char *)data, size, info) ? 0 : 1;
  int format = STILLIMAGE_UNKNOWN;
  AVFrame *f = decode_first(data, size, &format, 1);
  if (!f) return 1;
  info->format = format;
  info->width = f->width;
  info->height = f->height;
  info->hasAlpha = frame_has_alpha(f);
  av_frame_free(&f);
  return 0;
}

int STILLIMAGE_decodeARGB(const void *data, size_t size, unsigned char *dst, long dstRowBytes,
                          int dstWidth, int dstHeight) {
  if (!dst || dstWidth <= 0 || dstHeight <= 0 || dstRowBytes < 4L * dstWidth) return 1;
  AVFrame *f = decode_first(data, size, nullptr, 0);
  if (!f) return 1;
  // Area averaging when shrinking keeps thin lines from vanishing; bilinear when enlarging.
  int shrink = dstWidth < f->width || dstHeight < f->height;
  int flags = (shrink ? SWS_AREA : SWS_BILINEAR) | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
  struct SwsContext *sws = sws_getContext(f->width, f->height, (enum AVPixelFormat)f->format,
                                          dstWidth, dstHeight, AV_PIX_FMT_ARGB, flags, nullptr,
                                          nullptr, nullptr);
  int result = 1;
  if (sws) {
    // The frame says whether its YUV uses the full 0-255 range (JPEG-style) or the video
    // range; the pixel format alone does not, and guessing wrong shifts every colour.
    int *invTable = nullptr, *table = nullptr, srcRange = 0, dstRange = 0, bri = 0, con = 0, sat = 0;
    if (sws_getColorspaceDetails(sws, &invTable, &srcRange, &table, &dstRange, &bri, &con, &sat) >= 0) {
      srcRange = f->color_range == AVCOL_RANGE_JPEG ? 1 : srcRange;
      const int *coeffs = sws_getCoefficients(f->colorspace != AVCOL_SPC_UNSPECIFIED
                                                  ? (int)f->colorspace
                                                  : SWS_CS_DEFAULT);
      sws_setColorspaceDetails(sws, coeffs, srcRange, table, dstRange, bri, con, sat);
    }
    uint8_t *planes[4] = {dst, nullptr, nullptr, nullptr};
    int strides[4] = {(int)dstRowBytes, 0, 0, 0};
    if (sws_scale(sws, f->data, f->linesize, 0, f->height, planes, strides) == dstHeight)
      result = 0;
    sws_freeContext(sws);
  }
  if (result) fprintf(stderr, "still_image: cannot convert %dx%d picture\n", f->width, f->height);
  // A CMYK file's fourth plane is ink, not coverage: a JPEG is always opaque.
  if (!result && STILLIMAGE_sniff(data, size) == STILLIMAGE_JPEG)
    for (int y = 0; y < dstHeight; y++)
      for (int x = 0; x < dstWidth; x++) dst[(size_t)y * dstRowBytes + 4 * (size_t)x] = 255;
  av_frame_free(&f);
  return result;
}
