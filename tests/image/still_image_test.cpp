// Still formats other than JPEG, read through the same compressed-image calls: files made by
// the ffmpeg tool from our own PPM pictures, and a PNG with transparency written by Cairo.
#include <cairo.h>
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

#include "image/image.h"
#include "image_fixtures.h"
#include "media/still_image.h"
#include "support/test_util.h"

using imgtest::pixelAt;

namespace {

// One row drives a whole run of the parameterised test. The encoder options come after the input
// in the command, so they apply to the output file. The two tolerances serve different
// comparisons: tolerance for the stretched decode against the drawn colours, refTolerance for the
// decode at its own size against the ffmpeg tool.
struct Format {
  const char *name;
  const char *ext;
  const char *ffmpegArgs;  // encoder options
  OSType codec;
  int tolerance;           // how far the file's colours may lie from the drawn ones
  int depth;               // 24: reported opaque; 0: not checked (decoders that always give alpha)
  int refTolerance;        // against the ffmpeg tool's decode: 0, or a little for YUV formats
};

// Both WebP rows expect the same codec, since lossless and lossy files differ only in encoder
// options and in how exact the colours must be.
const Format kFormats[] = {
    {"PNG", "png", "", TAV_CODEC_PNG, 0, 24, 0},
    {"BMP", "bmp", "", TAV_CODEC_BMP, 0, 24, 0},
    {"TIFF", "tiff", "", TAV_CODEC_TIFF, 0, 24, 0},
    {"GIF", "gif", "", TAV_CODEC_GIF, 4, 0, 0},  // the encoder's 3-bit red and green give 252
    {"WebP", "webp", "-c:v libwebp -lossless 1", TAV_CODEC_WEBP, 0, 0, 0},
    // Lossy WebP is YUV inside: colours drift a little, chroma is shared by pixel pairs.
    {"WebPLossy", "webp", "-c:v libwebp -quality 95", TAV_CODEC_WEBP, 12, 0, 6},
};

// Each format gets its own temporary directory, holding a four-colour picture encoded freshly in
// that format. The test body only reads path.
class StillFormat : public testing::TestWithParam<Format> {
protected:
  daxtest::TempDir dir;
  std::string path;
  void SetUp() override {
    // The test body repeats this size as the literals 96 and 64, so change them together.
    const int w = 96, h = 64;
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test reads a file that
    // was never made.
    ASSERT_TRUE(imgtest::writePPM(dir.file("q.ppm"), w, h, imgtest::rgbImage(w, h, imgtest::quadrant)));
    path = dir.file(std::string("q.") + GetParam().ext);
    std::string cmd = "ffmpeg -v error -y -i '" + dir.file("q.ppm") + "' " + GetParam().ffmpegArgs +
                      " -frames:v 1 '" + path + "'";
    ASSERT_EQ(daxtest::run(cmd), 0) << cmd;
  }
};

TEST_P(StillFormat, IsDescribedAndDecodesAtItsSizeAndStretched) {
  // One opened image serves both decodes below, so decoding must not use it up. It is destroyed
  // only after the second.
  TAVCompressedImage img;
  ASSERT_EQ(TAVCompressedImage_fromFile(&img, path.c_str()), 0);
  EXPECT_EQ(img.description->cType, GetParam().codec);
  EXPECT_EQ(img.description->width, 96);
  EXPECT_EQ(img.description->height, 64);
  if (GetParam().depth) EXPECT_EQ(img.description->depth, GetParam().depth);
  std::string bytes;
  ASSERT_TRUE(daxtest::readFile(path, bytes));
  // The description counts the whole file, headers included, not just the pixel data.
  EXPECT_EQ(img.description->dataSize, (int32_t)bytes.size());

  // At its own size the picture must match, pixel for pixel, what the ffmpeg tool decodes.
  std::string ref;
  ASSERT_EQ(daxtest::run("ffmpeg -v error -y -i '" + path + "' -f rawvideo -pix_fmt rgba '" +
                         dir.file("ref.rgba") + "'"),
            0);
  ASSERT_TRUE(daxtest::readFile(dir.file("ref.rgba"), ref));
  ASSERT_EQ(ref.size(), 96u * 64 * 4);
  {
    GWorldPtr g = nullptr;
    TAV_createGWorldWithSize(&g, 96, 64);
    ASSERT_NE(g, nullptr);
    // With alpha cleared, a pixel the decoder never writes shows up as 0 against the reference's
    // 255.
    imgtest::fillBytes(g, 0);
    ASSERT_EQ(TAVCompressedImage_toGWorld(&img, &g), 0);
    int wrong = 0;
    for (int y = 0; y < 64; y++)
      for (int x = 0; x < 96; x++) {
        const uint8_t *p = pixelAt(g, x, y);
        // The reference is tightly packed, four bytes a pixel: x = 2, y = 1 starts at (96 + 2) * 4
        // = 392.
        const unsigned char *r = (const unsigned char *)&ref[((size_t)y * 96 + x) * 4];
        const int t = GetParam().refTolerance;
        // Doubling the coordinates keeps the distance from the middle in whole numbers. The band
        // covers columns 46 to 50 and rows 30 to 34, and is left out only when the format has a
        // reference tolerance.
        bool nearEdge = std::abs(2 * x - 96) <= 4 || std::abs(2 * y - 64) <= 4;
        if (t && nearEdge) continue;  // where chroma is shared across the colour border
        // The GWorld holds alpha first and the reference holds it last, hence the shifted indexes.
        // A pixel counts once however many of its channels differ.
        wrong += std::abs(p[0] - r[3]) > t || std::abs(p[1] - r[0]) > t ||
                 std::abs(p[2] - r[1]) > t || std::abs(p[3] - r[2]) > t;
      }
    EXPECT_EQ(wrong, 0);
    TAV_deleteGWorld(&g);
  }
  // Stretched to another shape: the quadrants fill it, checked away from their borders.
  {
    // The 3:2 picture goes to 16:9, so width grows by 5/3 and height by about 1.41. A decoder that
    // kept the proportions would leave part of the buffer unfilled or put the borders elsewhere.
    const int w = 160, h = 90;
    GWorldPtr g = nullptr;
    TAV_createGWorldWithSize(&g, w, h);
    ASSERT_NE(g, nullptr);
    imgtest::fillBytes(g, 0);
    ASSERT_EQ(TAVCompressedImage_toGWorld(&img, &g), 0);
    int wrong = 0;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        // Skips columns 76 to 84 and rows 41 to 49, where scaling may mix neighbouring colours.
        if (std::abs(2 * x - w) <= 8 || std::abs(2 * y - h) <= 8) continue;
        // The expected colour is computed at the target size, so no second scaler is needed for
        // comparison.
        imgtest::RGB c = imgtest::quadrant(x, y, w, h);
        const uint8_t *p = pixelAt(g, x, y);
        wrong += p[0] != 255 || std::abs(p[1] - c.r) > GetParam().tolerance ||
                 std::abs(p[2] - c.g) > GetParam().tolerance ||
                 std::abs(p[3] - c.b) > GetParam().tolerance;
      }
    EXPECT_EQ(wrong, 0);
    TAV_deleteGWorld(&g);
  }
  TAVCompressedImage_destroy(&img);

  GWorldPtr natural = nullptr;
  // Success is 1 here, unlike the compressed-image calls, which return 0. The GWorld takes the
  // picture's own size.
  ASSERT_EQ(TAV_createGWorldFromFile(path.c_str(), &natural), 1);
  EXPECT_EQ(TAV_getGWorldWidth(natural), 96);
  EXPECT_EQ(TAV_getGWorldHeight(natural), 64);
  TAV_deleteGWorld(&natural);
}

// The row's name becomes the test's suffix, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Formats, StillFormat, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<Format> &i) { return i.param.name; });

// Left third fully transparent, middle third half-covered red, right third opaque blue.
TEST(StillImage, PngTransparencyComesThroughAsStraightAlpha) {
  daxtest::TempDir dir;
  const int w = 90, h = 30;
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t *cr = cairo_create(s);
  // The source operator stores colour and alpha as given instead of blending, so painting with
  // zero alpha really sets the pixels transparent.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  // Cairo keeps this premultiplied, with red at 128 beside alpha 128. Its PNG writer divides the
  // alpha back out, so the file holds red 255.
  cairo_set_source_rgba(cr, 1, 0, 0, 128 / 255.0);
  cairo_rectangle(cr, 30, 0, 30, h);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 0, 0, 1, 1);
  cairo_rectangle(cr, 60, 0, 30, h);
  cairo_fill(cr);
  cairo_destroy(cr);
  std::string path = dir.file("alpha.png");
  ASSERT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);

  TAVCompressedImage img;
  ASSERT_EQ(TAVCompressedImage_fromFile(&img, path.c_str()), 0);
  EXPECT_EQ(img.description->cType, TAV_CODEC_PNG);
  EXPECT_EQ(img.description->depth, 32);
  GWorldPtr g = nullptr;
  TAV_createGWorldWithSize(&g, w, h);
  // A filler that is none of the expected values proves that even the transparent third is
  // written: alpha there must become 0, not stay 0x77.
  imgtest::fillBytes(g, 0x77);
  ASSERT_EQ(TAVCompressedImage_toGWorld(&img, &g), 0);
  for (int y : {0, h / 2, h - 1}) {
    SCOPED_TRACE(y);
    // Only alpha is checked here, as colour has no visible meaning at zero alpha. Columns 10, 45
    // and 75 each lie well inside one third.
    EXPECT_EQ(pixelAt(g, 10, y)[0], 0);
    const uint8_t *half = pixelAt(g, 45, y);
    EXPECT_EQ(half[0], 128);
    EXPECT_EQ(half[1], 255);  // straight, not premultiplied
    EXPECT_EQ(half[2], 0);
    EXPECT_EQ(half[3], 0);
    const uint8_t *blue = pixelAt(g, 75, y);
    EXPECT_EQ(blue[0], 255);
    EXPECT_EQ(blue[1], 0);
    EXPECT_EQ(blue[3], 255);
  }
  TAV_deleteGWorld(&g);
  TAVCompressedImage_destroy(&img);
}

TEST(StillImage, SniffTellsFormatsFromTheirFirstBytes) {
  // Heads containing zero bytes need an explicit length, because a string built from a plain
  // literal would stop at the first zero.
  const struct {
    std::string head;
    int format;
  } cases[] = {
      {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), STILLIMAGE_PNG},
      {"GIF89a....", STILLIMAGE_GIF},
      {"GIF87a....", STILLIMAGE_GIF},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), STILLIMAGE_WEBP},
      {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), STILLIMAGE_UNKNOWN},  // a sound, not a picture
      {std::string("II*\0\x08\0\0\0", 8), STILLIMAGE_TIFF},
      {std::string("MM\0*\0\0\0\x08", 8), STILLIMAGE_TIFF},
      {std::string("BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18), STILLIMAGE_BMP},
      {"BMW is a car maker, not a bitmap", STILLIMAGE_UNKNOWN},
      {"\xFF\xD8\xFF\xE0", STILLIMAGE_JPEG},
      {"hello", STILLIMAGE_UNKNOWN},
      {"", STILLIMAGE_UNKNOWN},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.head));
    // The length goes along with the pointer, so short heads and the empty one must be answered
    // from the bytes given.
    EXPECT_EQ(STILLIMAGE_sniff(c.head.data(), c.head.size()), c.format);
  }
}

// A CMYK JPEG, which TurboJPEG cannot give as RGB, decodes through FFmpeg instead: the same
// colours the ffmpeg tool shows, and opaque.
TEST(StillImage, CmykJpegDecodesOpaqueLikeTheFfmpegTool) {
  daxtest::TempDir dir;
  const int w = 48, h = 32;
  std::vector<uint8_t> cmyk((size_t)w * h * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t *p = &cmyk[((size_t)y * w + x) * 4];
      // The ramps stay within a byte: at most 47 * 5 = 235 here and 31 * 7 = 217 in the next
      // channel. The other two channels step at the middle.
      p[0] = (uint8_t)(x * 5);
      p[1] = (uint8_t)(y * 7);
      p[2] = x < w / 2 ? 40 : 220;
      p[3] = y < h / 2 ? 250 : 120;
    }
  tjhandle tj = tjInitCompress();
  // A null buffer makes TurboJPEG allocate the output itself, so it must be released with tjFree,
  // after the bytes have been written to the file.
  unsigned char *out = nullptr;
  unsigned long size = 0;
  // Pitch 0 means tightly packed rows, and 4:4:4 keeps every channel at full resolution, so the
  // steps at the middle are not smeared by subsampling.
  ASSERT_EQ(tjCompress2(tj, cmyk.data(), w, 0, h, TJPF_CMYK, &out, &size, TJSAMP_444, 95, 0), 0);
  ASSERT_TRUE(daxtest::writeFile(dir.file("c.jpg"), std::string((const char *)out, size)));
  tjFree(out);
  tjDestroy(tj);

  TAVCompressedImage img;
  ASSERT_EQ(TAVCompressedImage_fromFile(&img, dir.file("c.jpg").c_str()), 0);
  EXPECT_EQ(img.description->cType, TAV_CODEC_JPEG);
  GWorldPtr g = nullptr;
  TAV_createGWorldWithSize(&g, w, h);
  imgtest::fillBytes(g, 0);
  ASSERT_EQ(TAVCompressedImage_toGWorld(&img, &g), 0);
  TAVCompressedImage_destroy(&img);

  // The reference has three bytes a pixel and no alpha, so opacity is counted separately.
  ASSERT_EQ(daxtest::run("ffmpeg -v error -y -i '" + dir.file("c.jpg") +
                         "' -f rawvideo -pix_fmt rgb24 '" + dir.file("ref.rgb") + "'"),
            0);
  std::string ref;
  ASSERT_TRUE(daxtest::readFile(dir.file("ref.rgb"), ref));
  ASSERT_EQ(ref.size(), (size_t)w * h * 3);
  int worst = 0, notOpaque = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint8_t *p = pixelAt(g, x, y);
      const unsigned char *r = (const unsigned char *)&ref[((size_t)y * w + x) * 3];
      notOpaque += p[0] != 255;
      // Keeps the largest difference in any channel, skipping alpha at index 0, so a single bad
      // pixel is enough to fail.
      for (int c = 0; c < 3; c++) worst = std::max(worst, std::abs(p[1 + c] - r[c]));
    }
  EXPECT_EQ(notOpaque, 0);
  EXPECT_LE(worst, 2);
  TAV_deleteGWorld(&g);
}

TEST(StillImage, DamagedPictureFailsAndLeavesTheBufferAlone) {
  daxtest::TempDir dir;
  ASSERT_TRUE(imgtest::writePPM(dir.file("q.ppm"), 64, 64, imgtest::rgbImage(64, 64, imgtest::smooth)));
  ASSERT_EQ(daxtest::run("ffmpeg -v error -y -i '" + dir.file("q.ppm") + "' '" + dir.file("q.png") + "'"), 0);
  // The scrambling starts at byte 60 and spares the last 12 bytes, the PNG end chunk. Multiplying
  // by 31 and adding 7 changes every byte it touches, since 30 * b + 7 is odd and so never a
  // multiple of 256.
  std::string bytes;
  ASSERT_TRUE(daxtest::readFile(dir.file("q.png"), bytes));
  // Keep the header, scramble the compressed pixel data.
  for (size_t i = 60; i < bytes.size() - 12; i++) bytes[i] = (char)(bytes[i] * 31 + 7);
  // The pattern fills all 64 rows of 256 bytes, so partly decoded rows would show as changed
  // bytes.
  std::vector<uint8_t> dst(64 * 4 * 64, 0xAB);
  // Decoder messages about the damage are expected, so they are captured and dropped to keep the
  // test output readable.
  testing::internal::CaptureStderr();
  int r = STILLIMAGE_decodeARGB(bytes.data(), bytes.size(), dst.data(), 64 * 4, 64, 64);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, 1);
  int changed = 0;
  for (uint8_t b : dst) changed += b != 0xAB;
  EXPECT_EQ(changed, 0);
}

}  // namespace
