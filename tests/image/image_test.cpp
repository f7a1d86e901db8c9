// Pixel buffers, compressed images, decoding with scaling, and JPEG writing.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/image_scale.h"
#include "image_fixtures.h"
#include "support/test_util.h"

using imgtest::pixelAt;
using imgtest::RGB;

namespace {

// Drives the image code end to end with pictures made at run time: JPEG bytes are written to a
// temporary folder, loaded, decoded into a pixel buffer or plain memory, and compared with the
// colours the generating function gives for the same spot. Pixels are four bytes, alpha first,
// then red, green and blue, with row 0 at the top and a row stride that may exceed the width.
// Error texts on stderr are checked word for word, so each such call sits between a capture and
// its release. The save tests list the folder afterwards to find leftovers, and the deferred disk
// syncs are process-wide state that must be drained before open files are counted.
std::string writeJpeg(const std::string &path, int w, int h, RGB (*f)(int, int, int, int),
                      int quality = 95) {
  std::string bytes = imgtest::jpegBytes(w, h, imgtest::rgbImage(w, h, f), 3, quality);
  EXPECT_FALSE(bytes.empty());
  EXPECT_TRUE(daxtest::writeFile(path, bytes));
  return bytes;
}

// Owns one buffer for the length of a scope. When the size is refused, g stays null, so tests
// check it before use, and the destructor then passes a null buffer, which the delete call
// accepts. It must not be copied, because both copies would delete the same buffer.
struct Buffer {
  GWorldPtr g = nullptr;
  Buffer(int w, int h) { TAV_createGWorldWithSize(&g, w, h); }
  ~Buffer() { TAV_deleteGWorld(&g); }
};

// Largest per-channel difference of a pixel from an expected colour.
int colourError(const uint8_t *p, RGB c) {
  // Byte 0 is alpha and takes no part here, so opacity has to be checked separately. A pixel of
  // 255, 250, 3, 0 against pure red gives max(5, 3, 0) = 5.
  return std::max({std::abs(p[1] - c.r), std::abs(p[2] - c.g), std::abs(p[3] - c.b)});
}

// Names come in whatever order readdir yields, so callers that compare more than one name must
// sort first. The two dot entries are dropped, which makes the size of the result the number of
// real entries.
std::vector<std::string> dirEntries(const std::string &dir) {
  std::vector<std::string> names;
  DIR *d = opendir(dir.c_str());
  // A folder that can't be opened gives the same empty list as an empty folder.
  if (!d) return names;
  while (struct dirent *e = readdir(d))
    if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
  closedir(d);
  return names;
}

// Bytes the heap grew by over n calls of f, with the standard error stream silenced.
template <class F>
long heapGrowthOver(int n, F f) {
  // The swap is made on descriptor 2 itself, so output from C libraries is silenced as well as
  // that of C++ streams. The duplicate in saved is the one way back to the real stream.
  int saved = dup(2), devnull = open("/dev/null", O_WRONLY);
  dup2(devnull, 2);
  for (int i = 0; i < 20; i++) f();  // first-use allocations of the libraries
  // The figure is glibc's count of bytes in use. Blocks parked in its per-thread cache still count
  // as used, so callers compare the growth with a margin and not with zero.
  long before = (long)mallinfo2().uordblks;
  for (int i = 0; i < n; i++) f();
  long after = (long)mallinfo2().uordblks;
  // The original stream is put back before its duplicate is closed; the other order would lose it
  // and leave later test output going to /dev/null.
  dup2(saved, 2);
  close(saved);
  close(devnull);
  return after - before;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pixel buffers

TEST(GWorld, LayoutHasOwnPaddedRowBytes) {
  // The sizes run from a single pixel through an odd width to large frames, as the padding rule
  // has to hold for widths that are no multiple of four pixels too.
  static const int sizes[][2] = {{1, 1}, {3, 5}, {64, 48}, {333, 77}, {640, 480}, {1920, 1080},
                                 {2048, 2048}};
  for (auto &s : sizes) {
    SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
    GWorldPtr g = nullptr;
    TAV_createGWorldWithSize(&g, s[0], s[1]);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->bounds.top, 0);
    EXPECT_EQ(g->bounds.left, 0);
    EXPECT_EQ(TAV_getGWorldWidth(g), s[0]);
    EXPECT_EQ(TAV_getGWorldHeight(g), s[1]);
    EXPECT_EQ(g->pixelFormat, TAV_PIXEL_FORMAT_32ARGB);
    // Together with the multiple of 16 below this sets a floor: width 1 needs at least 4 + 16 = 20
    // bytes, so 32 is the smallest stride that passes, and width 64 needs at least 272.
    EXPECT_GE(TAV_getGWorldRowBytes(g), 4L * s[0] + 16);  // never just 4 x width
    EXPECT_EQ(TAV_getGWorldRowBytes(g) % 16, 0);
    // The whole memory is addressable: write the last byte of the last row's padding.
    TAV_getGWorldBaseAddr(g)[TAV_getGWorldRowBytes(g) * s[1] - 1] = 1;
    TAV_deleteGWorld(&g);
  }
}

// Covers zero and negative sides, sides just past and well past the signed 16-bit limit of 32767,
// and 30000 x 30000, where both sides fit but the pixels would take 3.6 GB.
TEST(GWorld, RefusedSizesLeaveTheVariableAsItWas) {
  static const int sizes[][2] = {{0, 10}, {10, 0}, {-4, 10}, {32768, 1}, {1, 40000},
                                 {30000, 30000}};
  for (auto &s : sizes) {
    SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
    // A stack object stands in as the old value of the variable. It is never handed to the delete
    // call; its address just shows whether a refused creation wrote to the variable.
    GWorld sentinel;
    GWorldPtr g = &sentinel;
    testing::internal::CaptureStderr();
    TAV_createGWorldWithSize(&g, s[0], s[1]);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g, &sentinel);
    EXPECT_EQ(err, "TAV_createGworldWithSize: Could not create GWorld\n");
  }
}

// Both levels of nothing are accepted: a variable holding null, and no variable at all. Cleanup
// code may therefore run after a creation that was refused.
TEST(GWorld, DeleteAcceptsNothing) {
  GWorldPtr g = nullptr;
  TAV_deleteGWorld(&g);
  TAV_deleteGWorld(nullptr);
  EXPECT_EQ(g, nullptr);
}

TEST(GWorld, CopyCopiesRowsAsOneBlockAndRefusesOtherLayouts) {
  // Buffer c is a single pixel wider than the other two, the smallest difference in width that the
  // copy has to notice.
  Buffer a(100, 20), b(100, 20), c(101, 20);
  ASSERT_TRUE(a.g && b.g && c.g);
  imgtest::fillBytes(a.g, 0x11);
  imgtest::fillBytes(b.g, 0x22);
  imgtest::fillBytes(c.g, 0x33);
  // Five rows are asked for, so rows 0 to 4 turn 0x11 while rows 5 to 19 keep 0x22. The probe at
  // column 99, the last pixel, shows that the copy reaches the full width.
  copyGworlds(&a.g, &b.g, 5);
  for (int y = 0; y < 20; y++)
    EXPECT_EQ(*pixelAt(b.g, 99, y), y < 5 ? 0x11 : 0x22) << "row " << y;
  // A refused copy has no result to test, so the refusal is seen in two ways: something was
  // written to stderr, and the target still holds its 0x33.
  testing::internal::CaptureStderr();
  copyGworlds(&a.g, &c.g, 20);
  EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
  EXPECT_EQ(*pixelAt(c.g, 0, 0), 0x33);
  // More rows than the buffer has are cut to its height instead of running off its end.
  copyGworlds(&a.g, &b.g, 1000);
  EXPECT_EQ(*pixelAt(b.g, 99, 19), 0x11);
}

// ---------------------------------------------------------------------------------------------
// Compressed images

class CompressedImage : public testing::Test {
protected:
  // GoogleTest builds a new fixture object for each test, so no test sees another's files and the
  // exact counts of folder entries hold.
  daxtest::TempDir dir;
};

// Loading must keep the file's bytes as they are, without decoding or coding them again. The
// description is filled from the picture's header.
TEST_F(CompressedImage, JpegKeepsFileBytesAndDescribesThem) {
  std::string bytes = writeJpeg(dir.file("a.jpg"), 320, 200, imgtest::smooth);
  TAVCompressedImage img;
  ASSERT_EQ(TAVCompressedImage_fromFile(&img, dir.file("a.jpg").c_str()), 0);
  ASSERT_NE(img.data, nullptr);
  ASSERT_NE(img.description, nullptr);
  EXPECT_EQ(img.description->cType, TAV_CODEC_JPEG);
  EXPECT_EQ(img.description->width, 320);
  EXPECT_EQ(img.description->height, 200);
  EXPECT_EQ(img.description->depth, 24);
  // The size has to match before the comparison below, which reads that many bytes from img.data
  // and would run past a shorter block.
  ASSERT_EQ(img.description->dataSize, (int32_t)bytes.size());
  EXPECT_EQ(memcmp(img.data, bytes.data(), bytes.size()), 0);
  // Destroying also clears both fields, so the same variable can be loaded again or destroyed a
  // second time.
  TAVCompressedImage_destroy(&img);
  EXPECT_EQ(img.data, nullptr);
  EXPECT_EQ(img.description, nullptr);
}

// One input that must not load, with the exact text expected. The text shows how far loading got:
// content of no known picture type stops at the importer, while a known signature without a usable
// header stops at the description.
struct BadFile {
  const char *name;
  std::string bytes;  // empty with isDir: a folder of that name
  bool isDir;
  const char *message;
};

TEST_F(CompressedImage, FilesThatAreNotImagesFailWithTheirMessageAndKeepNothing) {
  // Its first 20 bytes are the start marker (2) and the JFIF segment (18), so headonly.jpg is
  // recognised as a JPEG but ends before the frame header that holds the size. The fake PNG has
  // the real 8-byte signature followed by text; its explicit length of 23 includes the closing
  // zero byte.
  std::string jpeg = imgtest::jpegBytes(16, 16, imgtest::rgbImage(16, 16, imgtest::smooth), 3);
  const BadFile cases[] = {
      {"notes.txt", "This is a plain text file, not a picture.\n", false,
       "Could not find an appropriate importer\n"},
      {"empty.jpg", "", false, "Could not find an appropriate importer\n"},
      {"bm.txt", "BM is how this text starts, but it is still text\n", false,
       "Could not find an appropriate importer\n"},
      {"folder.jpg", "", true, "Could not find an appropriate importer\n"},
      {"headonly.jpg", jpeg.substr(0, 20), false, "Could not grab image description\n"},
      {"fakepng.png", std::string("\x89PNG\r\n\x1a\nthis is no png", 23), false,
       "Could not grab image description\n"},
  };
  for (const BadFile &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(c.name);
    if (c.isDir) ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    else ASSERT_TRUE(daxtest::writeFile(path, c.bytes));
    TAVCompressedImage img;
    img.data = (unsigned char *)&img;  // must be cleared, not left dangling
    img.description = (TAVImageDescription *)&img;
    testing::internal::CaptureStderr();
    int r = TAVCompressedImage_fromFile(&img, path.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, 1);
    EXPECT_EQ(err, c.message);
    EXPECT_EQ(img.data, nullptr);
    EXPECT_EQ(img.description, nullptr);
    // Nothing stays allocated: many failed loads must not add up. The allocator's own caches
    // make single calls too noisy to judge; a leak of even the smallest record would show.
    EXPECT_LT(heapGrowthOver(400, [&] { TAVCompressedImage_fromFile(&img, path.c_str()); }),
              4096);
  }
}

// The path is resolved before the content is looked at, so a missing file gives another message
// than a file of the wrong type. The fields of img start out unset, and the null checks prove that
// the failing call wrote them.
TEST_F(CompressedImage, MissingFileHasNoDataRef) {
  TAVCompressedImage img;
  testing::internal::CaptureStderr();
  EXPECT_EQ(TAVCompressedImage_fromFile(&img, dir.file("nothing.jpg").c_str()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not grab a data ref\n");
  EXPECT_EQ(img.data, nullptr);
  EXPECT_EQ(img.description, nullptr);
}

// Here 1 means success and 0 failure, the reverse of TAVCompressedImage_fromFile.
TEST_F(CompressedImage, DataRefResolvesExistingFilesOnly) {
  ASSERT_TRUE(daxtest::writeFile(dir.file("x.bin"), "x"));
  ASSERT_EQ(symlink(dir.file("x.bin").c_str(), dir.file("link").c_str()), 0);
  TAVDataRef ref = nullptr;
  OSType type = 0;
  ASSERT_EQ(TAVQTDataRefFromNativePath(dir.file("link").c_str(), &ref, &type), 1);
  // The expected path goes through realpath too, because the temporary folder may itself be
  // reached through a link. The string comes from malloc and is freed below.
  char *real = realpath(dir.file("x.bin").c_str(), nullptr);
  EXPECT_STREQ(TAVDataRef_path(ref), real);
  EXPECT_EQ(type, TAV_DATAREF_TYPE_FILE);
  free(real);
  // The reference is released before the variable is reused for the failing calls, since the
  // successful call made one that the caller must dispose of.
  TAVDataRef_dispose(ref);
  EXPECT_EQ(TAVQTDataRefFromNativePath(dir.file("none").c_str(), &ref, &type), 0);
  EXPECT_EQ(TAVQTDataRefFromNativePath("", &ref, &type), 0);
}

// A target buffer size for the parameterised decode test; the source picture stays 640 x 480.
struct DecodeSize {
  int w, h;
};

class JpegDecode : public testing::TestWithParam<DecodeSize> {};

// Alpha 255 everywhere, whatever was in the buffer, at the image's size and scaled either way.
TEST_P(JpegDecode, FillsEveryPixelOpaque) {
  daxtest::TempDir dir;
  writeJpeg(dir.file("q.jpg"), 640, 480, imgtest::quadrant);
  TAVCompressedImage img;
  ASSERT_EQ(TAVCompressedImage_fromFile(&img, dir.file("q.jpg").c_str()), 0);
  Buffer buf(GetParam().w, GetParam().h);
  ASSERT_NE(buf.g, nullptr);
  // Starting from zero alpha means that a pixel the decoder skips is counted as not opaque, where
  // old contents of the memory might have hidden it.
  imgtest::fillBytes(buf.g, 0);
  ASSERT_EQ(TAVCompressedImage_toGWorld(&img, &buf.g), 0);
  const int w = GetParam().w, h = GetParam().h;
  int notOpaque = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) notOpaque += pixelAt(buf.g, x, y)[0] != 255;
  EXPECT_EQ(notOpaque, 0);
  // The picture lands the right way up and unmirrored: sample inside each quadrant.
  const int qx[2] = {w / 4, 3 * w / 4}, qy[2] = {h / 4, 3 * h / 4};
  // The probes lie at a quarter and three quarters of each side, away from the blended middle. For
  // 7 x 3 they are columns 1 and 5 and rows 0 and 2, which leaves out column 3 and row 1, where
  // the colours meet.
  for (int j = 0; j < 2; j++)
    for (int i = 0; i < 2; i++) {
      // The expected colour is worked out in the buffer's own size: stretching moves a boundary at
      // half the source to half the target.
      RGB want = imgtest::quadrant(qx[i], qy[j], w, h);
      EXPECT_LE(colourError(pixelAt(buf.g, qx[i], qy[j]), want), 6) << i << "," << j;
    }
  TAVCompressedImage_destroy(&img);
}

// Covers the picture's own size, reductions in proportion, a square that changes the proportions,
// an enlargement and a tiny odd size.
INSTANTIATE_TEST_SUITE_P(Sizes, JpegDecode,
                         testing::Values(DecodeSize{640, 480}, DecodeSize{320, 240},
                                         DecodeSize{64, 48}, DecodeSize{128, 128},
                                         DecodeSize{1920, 1080}, DecodeSize{7, 3}),
                         [](const testing::TestParamInfo<DecodeSize> &i) {
                           // GoogleTest needs unique names of letters, digits and underscores, and
                           // "640x480" meets that.
                           return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

TEST_F(CompressedImage, FourByThreeIntoSixteenByNineIsStretchedNotLetterboxed) {
  writeJpeg(dir.file("q.jpg"), 640, 480, imgtest::quadrant);
  TAVCompressedImage img;
  ASSERT_EQ(TAVCompressedImage_fromFile(&img, dir.file("q.jpg").c_str()), 0);
  Buffer buf(1920, 1080);
  ASSERT_EQ(TAVCompressedImage_toGWorld(&img, &buf.g), 0);
  // The corners carry the picture (no bars), and the colour boundaries sit at the buffer's
  // middle on both axes: 320 source columns became 960.
  EXPECT_LE(colourError(pixelAt(buf.g, 2, 2), RGB{255, 0, 0}), 6);
  EXPECT_LE(colourError(pixelAt(buf.g, 1917, 2), RGB{0, 255, 0}), 6);
  EXPECT_LE(colourError(pixelAt(buf.g, 2, 1077), RGB{0, 0, 255}), 6);
  EXPECT_LE(colourError(pixelAt(buf.g, 1917, 1077), RGB{255, 255, 255}), 6);
  // The width grows threefold, so the boundary at source column 320 lands at 960. Columns 954 and
  // 966 are two source pixels to either side, close enough to catch a shifted picture, and get a
  // tolerance of 12 where the corners get 6.
  for (int y : {100, 300, 500}) {
    EXPECT_LE(colourError(pixelAt(buf.g, 954, y), RGB{255, 0, 0}), 12) << y;
    EXPECT_LE(colourError(pixelAt(buf.g, 966, y), RGB{0, 255, 0}), 12) << y;
  }
  // The same check downwards: the scale is 1080 / 480 = 2.25, so source row 240 lands at 540, and
  // the probes are 6 rows above and below it.
  EXPECT_LE(colourError(pixelAt(buf.g, 100, 534), RGB{255, 0, 0}), 12);
  EXPECT_LE(colourError(pixelAt(buf.g, 100, 546), RGB{0, 0, 255}), 12);
  TAVCompressedImage_destroy(&img);
}

TEST_F(CompressedImage, ThumbnailMatchesFullDecodeThenScale) {
  writeJpeg(dir.file("s.jpg"), 1920, 1080, imgtest::smooth);
  TAVCompressedImage img;
  ASSERT_EQ(TAVCompressedImage_fromFile(&img, dir.file("s.jpg").c_str()), 0);
  Buffer thumb(64, 48), full(1920, 1080), ref(64, 48);
  ASSERT_EQ(TAVCompressedImage_toGWorld(&img, &thumb.g), 0);
  ASSERT_EQ(TAVCompressedImage_toGWorld(&img, &full.g), 0);
  // The reference goes the long way: a decode at full size, then one call of the resampler. Both
  // strides are passed because both buffers have padded rows.
  ASSERT_EQ(TAV_scaleARGB(TAV_getGWorldBaseAddr(full.g), TAV_getGWorldRowBytes(full.g), 1920,
                          1080, TAV_getGWorldBaseAddr(ref.g), TAV_getGWorldRowBytes(ref.g), 64, 48),
            0);
  long total = 0;
  int worst = 0;
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++)
      for (int c = 0; c < 4; c++) {
        int d = std::abs(pixelAt(thumb.g, x, y)[c] - pixelAt(ref.g, x, y)[c]);
        total += d;
        worst = std::max(worst, d);
      }
  // The mean over 12288 channel values catches a general offset or shift of the picture, and the
  // limit on the worst value catches a few bad pixels that a mean would hide.
  EXPECT_LT((double)total / (64 * 48 * 4), 2.0);
  EXPECT_LE(worst, 12);
  TAVCompressedImage_destroy(&img);
}

// A file cut short anywhere must not crash: either the header is gone and loading fails
// cleanly, or what is there decodes and the buffer is still fully written and opaque.
TEST_F(CompressedImage, TruncatedJpegFailsCleanlyOrDecodesWhatItHolds) {
  std::string bytes = writeJpeg(dir.file("full.jpg"), 640, 480, imgtest::quadrant);
  // The cuts range from a sliver of the file to nearly all of it, so both outcomes, no usable
  // header and a partial picture, are allowed for below.
  for (double keep : {0.002, 0.05, 0.3, 0.5, 0.9, 0.999}) {
    SCOPED_TRACE(keep);
    std::string cut = bytes.substr(0, (size_t)(bytes.size() * keep));
    ASSERT_TRUE(daxtest::writeFile(dir.file("cut.jpg"), cut));
    TAVCompressedImage img;
    testing::internal::CaptureStderr();
    int r = TAVCompressedImage_fromFile(&img, dir.file("cut.jpg").c_str());
    if (r != 0) {
      // The capture must be ended on this path as well, because GoogleTest allows one stderr
      // capture at a time and the next round starts another.
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(img.data, nullptr);
      EXPECT_EQ(img.description, nullptr);
      continue;
    }
    Buffer buf(320, 240);
    imgtest::fillBytes(buf.g, 0);
    int d = TAVCompressedImage_toGWorld(&img, &buf.g);
    std::string err = testing::internal::GetCapturedStderr();
    // A cut picture still counts as decoded, with result 0. The loss is reported by the word
    // "damaged" on stderr alone, so a caller that looks just at the result will not notice it.
    EXPECT_EQ(d, 0);
    EXPECT_NE(err.find("damaged"), std::string::npos) << err;
    int notOpaque = 0;
    for (int y = 0; y < 240; y++)
      for (int x = 0; x < 320; x++) notOpaque += pixelAt(buf.g, x, y)[0] != 255;
    EXPECT_EQ(notOpaque, 0);
    // A sequential JPEG stores its rows from the top down. The probe (40, 20) in the half-size
    // buffer comes from about (80, 40) in the source, well inside the first half of the data.
    if (keep >= 0.5) {  // the top of the picture was in the file and shows
      EXPECT_LE(colourError(pixelAt(buf.g, 40, 20), RGB{255, 0, 0}), 6);
    }
    TAVCompressedImage_destroy(&img);
  }
}

// Flipped bytes anywhere in a JPEG or PNG: loading and decoding either fail with a result or
// give a fully written buffer; they never crash or write outside it.
TEST_F(CompressedImage, DamagedFilesNeverCrash) {
  std::string jpeg = imgtest::jpegBytes(64, 48, imgtest::rgbImage(64, 48, imgtest::smooth), 3);
  ASSERT_TRUE(imgtest::writePPM(dir.file("s.ppm"), 64, 48, imgtest::rgbImage(64, 48, imgtest::smooth)));
  // The PNG is made by the ffmpeg command-line tool, which must be installed for this test to run.
  ASSERT_EQ(daxtest::run("ffmpeg -v error -y -i '" + dir.file("s.ppm") + "' '" + dir.file("s.png") + "'"), 0);
  std::string png;
  ASSERT_TRUE(daxtest::readFile(dir.file("s.png"), png));
  // The seed is fixed and unsigned arithmetic wraps by definition, so each run damages the same
  // bytes in the same way and a failing round can be repeated.
  unsigned seed = 7;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  int decoded = 0;
  for (const std::string *original : {&jpeg, &png}) {
    for (int round = 0; round < 150; round++) {
      std::string bytes = *original;
      // One to four bytes are changed per round. The XOR value lies between 1 and 255, never 0, so
      // each step really alters the byte it hits.
      for (int k = 0, n = 1 + (int)(next() % 4); k < n; k++)
        bytes[next() % bytes.size()] ^= (char)(1 + next() % 255);
      ASSERT_TRUE(daxtest::writeFile(dir.file("d.bin"), bytes));
      TAVCompressedImage img;
      testing::internal::CaptureStderr();
      int r = TAVCompressedImage_fromFile(&img, dir.file("d.bin").c_str());
      // Starts as failure, so a round whose load failed is not counted as decoded.
      int d = 1;
      Buffer buf(64, 48);
      if (r == 0) d = TAVCompressedImage_toGWorld(&img, &buf.g);
      testing::internal::GetCapturedStderr();
      if (r == 0 && d == 0) decoded++;
      if (r != 0) EXPECT_TRUE(img.data == nullptr && img.description == nullptr);
      // This runs after failed loads too and relies on them having left both fields null.
      TAVCompressedImage_destroy(&img);
    }
  }
  EXPECT_GT(decoded, 0);  // most damage lands in pixel data, which still decodes
}

// Covers the two missing halves of a decode: no target buffer, and an image without data or
// description. The second must also say something on stderr.
TEST_F(CompressedImage, DecodeIntoNothingFails) {
  writeJpeg(dir.file("a.jpg"), 16, 16, imgtest::smooth);
  TAVCompressedImage img;
  ASSERT_EQ(TAVCompressedImage_fromFile(&img, dir.file("a.jpg").c_str()), 0);
  GWorldPtr none = nullptr;
  EXPECT_EQ(TAVCompressedImage_toGWorld(&img, &none), 1);
  TAVCompressedImage_destroy(&img);
  Buffer buf(16, 16);
  TAVCompressedImage empty = {nullptr, nullptr};
  testing::internal::CaptureStderr();
  EXPECT_EQ(TAVCompressedImage_toGWorld(&empty, &buf.g), 1);
  EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
}

// ---------------------------------------------------------------------------------------------
// Huge and absurd pictures

// A JPEG whose frame header claims another size: the bytes after it are not a valid picture
// of that size, but nothing may be allocated for it before the size is judged.
static std::string withClaimedSize(std::string jpeg, int w, int h) {
  // Looks for the first frame header (0xFF then 0xC0, 0xC1 or 0xC2). After the marker come two
  // length bytes and one precision byte, so the height sits at i + 5 and the width at i + 7. The
  // search starts past the two-byte start marker, and the bound keeps i + 8 inside the string.
  // Without a header the result is empty.
  for (size_t i = 2; i + 9 < jpeg.size(); i++) {
    unsigned char m = (unsigned char)jpeg[i + 1];
    if ((unsigned char)jpeg[i] == 0xFF && (m == 0xC0 || m == 0xC1 || m == 0xC2)) {
      // JPEG stores sizes with the high byte first, and the height before the width: 30000 is
      // 0x7530, written as 0x75, 0x30.
      jpeg[i + 5] = (char)(h >> 8);
      jpeg[i + 6] = (char)(h & 0xFF);
      jpeg[i + 7] = (char)(w >> 8);
      jpeg[i + 8] = (char)(w & 0xFF);
      return jpeg;
    }
  }
  return std::string();
}

TEST_F(CompressedImage, AbsurdSizesAreRefusedNotAllocated) {
  std::string small = imgtest::jpegBytes(64, 48, imgtest::rgbImage(64, 48, imgtest::smooth), 3);
  // 30000 x 30000 fits the description but not a buffer (3.6 GB).
  std::string huge = withClaimedSize(small, 30000, 30000);
  ASSERT_FALSE(huge.empty());
  ASSERT_TRUE(daxtest::writeFile(dir.file("huge.jpg"), huge));
  TAVCompressedImage img;
  // Loading succeeds because it reads the size without making room for the pixels, and 30000 is
  // below the 16-bit limit of 32767.
  ASSERT_EQ(TAVCompressedImage_fromFile(&img, dir.file("huge.jpg").c_str()), 0);
  EXPECT_EQ(img.description->width, 30000);
  EXPECT_EQ(img.description->height, 30000);
  // Into a frame-size buffer it decodes scaled (garbage rows, but no crash, fully written).
  Buffer buf(640, 480);
  testing::internal::CaptureStderr();
  TAVCompressedImage_toGWorld(&img, &buf.g);
  testing::internal::GetCapturedStderr();
  TAVCompressedImage_destroy(&img);

  GWorld sentinel;
  GWorldPtr g = &sentinel;
  testing::internal::CaptureStderr();
  // This call wants a buffer of the picture's natural size, so the same file that loaded above is
  // refused here. The variable keeps its old value, as it does when a buffer of a given size is
  // refused.
  EXPECT_EQ(TAV_createGWorldFromFile(dir.file("huge.jpg").c_str(), &g), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not create GWorld\n");
  EXPECT_EQ(g, &sentinel);

  // Wider than a 16-bit size can describe.
  ASSERT_TRUE(daxtest::writeFile(dir.file("wide.jpg"), withClaimedSize(small, 40000, 10)));
  testing::internal::CaptureStderr();
  EXPECT_EQ(TAVCompressedImage_fromFile(&img, dir.file("wide.jpg").c_str()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not grab image description\n");
}

TEST_F(CompressedImage, HugeJpegDecodesScaledIntoAFrame) {
  const int W = 12000, H = 9000;
  std::vector<uint8_t> grey((size_t)W * H);
  for (int y = 0; y < H; y++) {
    // Each grey row is laid down in two halves, so the picture has four flat areas: 40 and 120
    // above, 200 and 250 below.
    memset(&grey[(size_t)y * W], y < H / 2 ? 40 : 200, W / 2);
    memset(&grey[(size_t)y * W + W / 2], y < H / 2 ? 120 : 250, W - W / 2);
  }
  std::string bytes = imgtest::jpegBytes(W, H, grey, 1, 80);
  // Assigning a fresh vector gives the 108 MB back before the decode, whereas clear() would keep
  // the memory.
  grey = std::vector<uint8_t>();
  ASSERT_TRUE(daxtest::writeFile(dir.file("big.jpg"), bytes));
  TAVCompressedImage img;
  ASSERT_EQ(TAVCompressedImage_fromFile(&img, dir.file("big.jpg").c_str()), 0);
  EXPECT_EQ(img.description->width, W);
  EXPECT_EQ(img.description->height, H);
  Buffer buf(640, 480);
  ASSERT_EQ(TAVCompressedImage_toGWorld(&img, &buf.g), 0);
  // One probe per flat area. The scale is 12000 / 640 = 18.75, so (540, 380) comes from about
  // (10125, 7125), in the lower right area of 250. Flat areas allow the tight tolerance of 3.
  const struct { int x, y, v; } probes[] = {{100, 100, 40}, {540, 100, 120}, {100, 380, 200},
                                          {540, 380, 250}};
  for (auto &p : probes) {
    const uint8_t *px = pixelAt(buf.g, p.x, p.y);
    EXPECT_EQ(px[0], 255);
    EXPECT_LE(colourError(px, RGB{p.v, p.v, p.v}), 3) << p.x << "," << p.y;
  }
  TAVCompressedImage_destroy(&img);
}

// ---------------------------------------------------------------------------------------------
// Buffers made from files

TEST_F(CompressedImage, CreateFromFileGivesTheNaturalSize) {
  // The file's own size decides the size of the buffer here. Success is 1, unlike the load and
  // decode calls, which return 0.
  writeJpeg(dir.file("q.jpg"), 200, 150, imgtest::quadrant);
  GWorldPtr g = nullptr;
  ASSERT_EQ(TAV_createGWorldFromFile(dir.file("q.jpg").c_str(), &g), 1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(TAV_getGWorldWidth(g), 200);
  EXPECT_EQ(TAV_getGWorldHeight(g), 150);
  EXPECT_LE(colourError(pixelAt(g, 10, 10), RGB{255, 0, 0}), 6);
  EXPECT_LE(colourError(pixelAt(g, 190, 140), RGB{255, 255, 255}), 6);
  EXPECT_EQ(pixelAt(g, 190, 140)[0], 255);
  TAV_deleteGWorld(&g);
}

TEST_F(CompressedImage, CreateFromFileFailuresSayWhy) {
  ASSERT_TRUE(daxtest::writeFile(dir.file("t.txt"), "hello, not a picture\n"));
  std::string jpeg = imgtest::jpegBytes(16, 16, imgtest::rgbImage(16, 16, imgtest::smooth), 3);
  ASSERT_TRUE(daxtest::writeFile(dir.file("h.jpg"), jpeg.substr(0, 20)));
  // A folder is reported like a missing file. The JPEG cut to 20 bytes gives "Could not find
  // bounds", where loading it as a compressed image names the description instead.
  const struct {
    std::string path;
    const char *message;
  } cases[] = {{dir.file("missing.jpg"), "File does not exist\n"},
               {dir.path(), "File does not exist\n"},
               {dir.file("t.txt"), "Could not find an appropriate importer\n"},
               {dir.file("h.jpg"), "Could not find bounds\n"}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.path);
    GWorld sentinel;
    GWorldPtr g = &sentinel;
    testing::internal::CaptureStderr();
    EXPECT_EQ(TAV_createGWorldFromFile(c.path.c_str(), &g), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(g, &sentinel);
  }
}

// ---------------------------------------------------------------------------------------------
// Writing JPEG files

static void fillSmooth(GWorldPtr g) {
  const int w = TAV_getGWorldWidth(g), h = TAV_getGWorldHeight(g);
  imgtest::fillBytes(g, 0x5A);  // padding holds junk that must not reach the file
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Written after the junk fill and only up to the width, so 0x5A survives in the padding
      // alone and colours near the right edge would be off if the padding were read as pixels.
      RGB c = imgtest::smooth(x, y, w, h);
      uint8_t *p = TAV_getGWorldBaseAddr(g) + (size_t)y * TAV_getGWorldRowBytes(g) + 4 * x;
      p[0] = 255;
      p[1] = (uint8_t)c.r;
      p[2] = (uint8_t)c.g;
      p[3] = (uint8_t)c.b;
    }
}

// First value of the first quantisation table: 16 in the base luminance table, scaled by
// the quality (at 90: 16 * 20 / 100, rounded, gives 3).
static int firstQuantValue(const std::string &jpeg) {
  // The table segment is the marker 0xFF 0xDB, two length bytes and one byte for precision and
  // table number, so the first value is at i + 5. The fixtures' quality of 95 would give 2, so the
  // value tells it apart from 90. The result is -1 if there is no table.
  for (size_t i = 2; i + 5 < jpeg.size(); i++)
    if ((unsigned char)jpeg[i] == 0xFF && (unsigned char)jpeg[i + 1] == 0xDB)
      return (unsigned char)jpeg[i + 5];
  return -1;
}

TEST_F(CompressedImage, SaveWritesAJpegAtQualityNinetyThatReadsBack) {
  Buffer src(333, 250);
  fillSmooth(src.g);
  std::string path = dir.file("out.jpg");
  ASSERT_EQ(TAV_saveGWorldToFile(&src.g, path.c_str()), 0);
  std::string bytes;
  ASSERT_TRUE(daxtest::readFile(path, bytes));
  EXPECT_EQ(firstQuantValue(bytes), 3);
  // Exactly one entry shows that no temporary file stays beside the result.
  EXPECT_TRUE(dirEntries(dir.path()) == std::vector<std::string>{"out.jpg"});

  TAVCompressedImage img;
  ASSERT_EQ(TAVCompressedImage_fromFile(&img, path.c_str()), 0);
  EXPECT_EQ(img.description->width, 333);
  EXPECT_EQ(img.description->height, 250);
  Buffer back(333, 250);
  ASSERT_EQ(TAVCompressedImage_toGWorld(&img, &back.g), 0);
  // Alpha is left out of the sum, since JPEG doesn't carry it. The mean difference over 333 x 250
  // x 3 values must stay below 2.
  long total = 0;
  for (int y = 0; y < 250; y++)
    for (int x = 0; x < 333; x++)
      for (int c = 1; c < 4; c++) total += std::abs(pixelAt(back.g, x, y)[c] - pixelAt(src.g, x, y)[c]);
  EXPECT_LT((double)total / (333 * 250 * 3), 2.0);
  TAVCompressedImage_destroy(&img);
}

TEST_F(CompressedImage, SaveReplacesAnExistingFileKeepingItsPermissions) {
  std::string path = dir.file("frame.jpg");
  ASSERT_TRUE(daxtest::writeFile(path, "old contents"));
  // A mode other than the usual default for new files, so that keeping the old permissions can be
  // told from simply creating a file.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  Buffer src(64, 48);
  fillSmooth(src.g);
  ASSERT_EQ(TAV_saveGWorldToFile(&src.g, path.c_str()), 0);
  std::string bytes;
  ASSERT_TRUE(daxtest::readFile(path, bytes));
  // 0xFF 0xD8 is the start marker of a JPEG, which shows that the old text is gone.
  EXPECT_EQ((unsigned char)bytes[0], 0xFF);
  EXPECT_EQ((unsigned char)bytes[1], 0xD8);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dirEntries(dir.path()).size(), 1u);
}

// A failed save must leave what was there: the old frame, not an empty or half-written file.
TEST_F(CompressedImage, FailedSaveLeavesTheOldFileAndNoLeftovers) {
  std::string path = dir.file("frame.jpg");
  std::string old = writeJpeg(path, 100, 80, imgtest::quadrant);
  Buffer src(640, 480);
  fillSmooth(src.g);
  GWorldPtr none = nullptr;
  // This folder is both the target of one case and a permanent entry, which is why two names are
  // expected after each case: frame.jpg and sub.
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);

  // One way for a save to fail, with its exact message. The buffer is a pointer to the variable,
  // as the save functions take it, so the null buffer is a valid address of a null pointer.
  struct Case {
    const char *what;
    GWorldPtr *buffer;
    std::string path;
    const char *message;
    bool limitFileSize;
  } cases[] = {
      {"no buffer", &none, path, "Could not set input handle\n", false},
      {"missing folder", &src.g, dir.file("nowhere/x.jpg"), "Could not grab a data ref\n", false},
      {"empty path", &src.g, "", "Could not grab a data ref\n", false},
      {"path is a folder", &src.g, dir.file("sub"), "Could not set data ref\n", false},
      {"disk full while writing", &src.g, path, "Could not do export\n", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    {
      // Writes beyond 1000 bytes fail with EFBIG, as they would on a full disk.
      std::optional<daxtest::FileSizeLimit> limit;
      // The optional applies the limit in one case, and the inner block lifts it again before the
      // files are checked and the next case runs.
      if (c.limitFileSize) {
        limit.emplace(1000);
        ASSERT_TRUE(limit->ok());
      }
      // The captured-frame writer leaves the disk wait to later but fails the same way.
      for (auto save : {TAV_saveGWorldToFile, TAV_saveGWorldToNewFile}) {
        testing::internal::CaptureStderr();
        int r = save(c.buffer, c.path.c_str());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r, 1);
        EXPECT_EQ(err, c.message);
      }
    }
    std::string now;
    // The old frame is compared after each case, including those aimed at another path.
    ASSERT_TRUE(daxtest::readFile(path, now));
    EXPECT_TRUE(now == old) << "the existing file changed";
    std::vector<std::string> names = dirEntries(dir.path());
    EXPECT_EQ(names.size(), 2u) << "left behind: " << testing::PrintToString(names);
  }
  // Failed saves must not leave an error behind in the deferred syncs either.
  EXPECT_EQ(TAV_syncDeferredWrites(), 0);
}

// Listing the folder opens a descriptor that appears in its own listing. The count is thus one too
// high, but by the same amount each time, so two counts can be compared.
static int openFileCount() { return (int)dirEntries("/proc/self/fd").size(); }

// A captured frame is whole and readable as soon as its save returns, even though its wait
// for the disk is left to a background thread; waiting for those syncs closes every file.
TEST_F(CompressedImage, NewFileSaveIsCompleteAtOnceAndItsSyncFinishes) {
  // Syncs still pending from earlier saves are finished first, as the files they hold open would
  // raise the starting count and upset the comparison at the end.
  ASSERT_EQ(TAV_syncDeferredWrites(), 0);
  const int filesBefore = openFileCount();
  Buffer src(160, 120);
  fillSmooth(src.g);
  std::string reference = dir.file("reference.jpg");
  // The ordinary save of the same pixels gives the bytes that the deferred kind must match
  // exactly.
  ASSERT_EQ(TAV_saveGWorldToFile(&src.g, reference.c_str()), 0);
  std::string expected;
  ASSERT_TRUE(daxtest::readFile(reference, expected));
  for (int i = 0; i < 100; i++) {  // more than the background queue holds at once
    std::string path = dir.file("f" + std::to_string(i) + ".jpg");
    ASSERT_EQ(TAV_saveGWorldToNewFile(&src.g, path.c_str()), 0);
    std::string bytes;
    ASSERT_TRUE(daxtest::readFile(path, bytes));
    ASSERT_TRUE(bytes == expected) << "frame " << i << " is not whole on return";
  }
  // An existing file is replaced in the ordinary way and keeps its permissions.
  std::string existing = dir.file("existing.jpg");
  ASSERT_TRUE(daxtest::writeFile(existing, "old contents"));
  ASSERT_EQ(chmod(existing.c_str(), 0640), 0);
  ASSERT_EQ(TAV_saveGWorldToNewFile(&src.g, existing.c_str()), 0);
  std::string replaced;
  ASSERT_TRUE(daxtest::readFile(existing, replaced));
  EXPECT_TRUE(replaced == expected);
  struct stat st;
  ASSERT_EQ(stat(existing.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // The wait must come before the count, because the background thread may hold files open until
  // their sync is done.
  EXPECT_EQ(TAV_syncDeferredWrites(), 0);
  EXPECT_EQ(openFileCount(), filesBefore) << "a synced file was left open";
  // 100 frames, the reference and the replaced file make 102.
  EXPECT_EQ(dirEntries(dir.path()).size(), 102u);  // no temporary file left behind
}

// Import writes frames from several threads at once into one folder.
TEST_F(CompressedImage, ConcurrentSavesIntoOneFolderAllLand) {
  const int kThreads = 4, kEach = 6;
  std::vector<std::thread> threads;
  // The workers just add to this counter, and the checks are made on the main thread after the
  // join.
  std::atomic<int> failures{0};
  // The thread number is captured by value because the loop goes on changing t. It is part of the
  // file name, so no two threads write the same path.
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&, t] {
      GWorldPtr g = nullptr;
      TAV_createGWorldWithSize(&g, 160, 120);
      if (!g) {
        failures++;
        return;
      }
      fillSmooth(g);
      for (int i = 0; i < kEach; i++) {
        std::string path = dir.file("f" + std::to_string(t) + "_" + std::to_string(i) + ".jpg");
        if (TAV_saveGWorldToFile(&g, path.c_str()) != 0) failures++;
      }
      TAV_deleteGWorld(&g);
    });
  for (auto &th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  std::vector<std::string> names = dirEntries(dir.path());
  // 4 threads with 6 files each must leave 24 names: fewer means a lost file, more a leftover.
  EXPECT_EQ(names.size(), (size_t)(kThreads * kEach));
  for (const std::string &n : names) {
    SCOPED_TRACE(n);
    EXPECT_EQ(n[0], 'f');  // no temporary file left behind
    GWorldPtr back = nullptr;
    EXPECT_EQ(TAV_createGWorldFromFile(dir.file(n).c_str(), &back), 1);
    TAV_deleteGWorld(&back);
  }
}

// ---------------------------------------------------------------------------------------------
// The resampler

TEST(Scale, FlatColourStaysExactAtAnySize) {
  // Each entry is source width and height, then target width and height. They include a single
  // pixel enlarged, a picture reduced to one pixel, and axes scaled by very different factors.
  static const int sizes[][4] = {{640, 480, 64, 48},  {80, 60, 64, 48},  {7, 5, 300, 200},
                                 {1000, 100, 64, 64}, {1, 1, 17, 9},     {333, 77, 1, 1},
                                 {240, 135, 64, 48},  {640, 480, 1920, 1080}};
  for (auto &s : sizes) {
    SCOPED_TRACE(testing::PrintToString(std::vector<int>(s, s + 4)));
    std::vector<uint8_t> src((size_t)s[0] * s[1] * 4);
    for (size_t i = 0; i < src.size(); i += 4) {
      src[i] = 255;
      src[i + 1] = 17;
      src[i + 2] = 130;
      src[i + 3] = 254;
    }
    // Eight spare bytes follow each target row, so 64 pixels take 264 bytes. They start at zero
    // and must still be zero afterwards.
    const long dstRow = (long)s[2] * 4 + 8;
    std::vector<uint8_t> dst((size_t)dstRow * s[3], 0);
    ASSERT_EQ(TAV_scaleARGB(src.data(), (long)s[0] * 4, s[0], s[1], dst.data(), dstRow, s[2], s[3]), 0);
    // No tolerance is given: the weights for a target pixel must add up to exactly one, or values
    // such as 130 or 254 would drift by a step.
    int wrong = 0;
    for (int y = 0; y < s[3]; y++)
      for (int x = 0; x < s[2]; x++) {
        const uint8_t *p = &dst[(size_t)y * dstRow + 4 * x];
        wrong += p[0] != 255 || p[1] != 17 || p[2] != 130 || p[3] != 254;
      }
    EXPECT_EQ(wrong, 0);
    for (int y = 0; y < s[3]; y++)  // the padding past each row is not written
      for (int i = 4 * s[2]; i < dstRow; i++) ASSERT_EQ(dst[(size_t)y * dstRow + i], 0);
  }
}

TEST(Scale, SameSizeCopiesAndHalvingAveragesBlocks) {
  const int w = 8, h = 6;
  std::vector<uint8_t> src((size_t)w * h * 4);
  // The values jump from byte to byte, so a pixel or channel taken from the wrong place is
  // unlikely to match.
  for (size_t i = 0; i < src.size(); i++) src[i] = (uint8_t)(i * 37 % 251);
  std::vector<uint8_t> same(src.size());
  ASSERT_EQ(TAV_scaleARGB(src.data(), w * 4, w, h, same.data(), w * 4, w, h), 0);
  EXPECT_TRUE(same == src);

  std::vector<uint8_t> half((size_t)(w / 2) * (h / 2) * 4);
  ASSERT_EQ(TAV_scaleARGB(src.data(), w * 4, w, h, half.data(), (w / 2) * 4, w / 2, h / 2), 0);
  for (int y = 0; y < h / 2; y++)
    for (int x = 0; x < w / 2; x++)
      for (int c = 0; c < 4; c++) {
        // Target pixel (x, y) should be the mean of source columns 2x and 2x + 1 in rows 2y and 2y
        // + 1: target (1, 0) averages columns 2 and 3 of rows 0 and 1. One step of difference is
        // allowed for rounding.
        int sum = 0;
        for (int dy = 0; dy < 2; dy++)
          for (int dx = 0; dx < 2; dx++) sum += src[((2 * y + dy) * w + 2 * x + dx) * 4 + c];
        EXPECT_NEAR(half[(y * (w / 2) + x) * 4 + c], sum / 4.0, 1.0) << x << "," << y << "," << c;
      }
}

// A picture that changes only across keeps every column uniform and the order of its values,
// whichever pass runs first (enlarging goes across first, shrinking goes down first).
TEST(Scale, GradientsKeepTheirDirectionAndOrder) {
  static const int sizes[][4] = {{640, 480, 64, 48}, {7, 5, 300, 200}, {100, 40, 333, 10},
                                 {1920, 1080, 640, 480}, {50, 300, 49, 17}};
  for (auto &s : sizes) {
    SCOPED_TRACE(testing::PrintToString(std::vector<int>(s, s + 4)));
    for (int vertical = 0; vertical < 2; vertical++) {
      const int sw = s[0], sh = s[1], dw = s[2], dh = s[3];
      std::vector<uint8_t> src((size_t)sw * sh * 4);
      for (int y = 0; y < sh; y++)
        for (int x = 0; x < sw; x++) {
          // Runs from 0 to 255 along one axis. The division needs at least two source pixels on
          // that axis, which the sizes above provide.
          int v = vertical ? y * 255 / (sh - 1) : x * 255 / (sw - 1);
          uint8_t *p = &src[((size_t)y * sw + x) * 4];
          p[0] = 255;
          p[1] = (uint8_t)v;
          p[2] = (uint8_t)(255 - v);
          p[3] = 9;
        }
      std::vector<uint8_t> dst((size_t)dw * dh * 4);
      ASSERT_EQ(TAV_scaleARGB(src.data(), sw * 4, sw, sh, dst.data(), dw * 4, dw, dh), 0);
      int notUniform = 0, outOfOrder = 0;
      // n counts the steps along the gradient and m the pixels across it, so one loop serves both
      // directions.
      const int n = vertical ? dh : dw, m = vertical ? dw : dh;
      // Below any possible value, so the first step never counts as out of order. Equal neighbours
      // are allowed, since enlarging repeats values.
      int prev = -1;
      for (int i = 0; i < n; i++) {
        const uint8_t *first = &dst[(vertical ? (size_t)i * dw : (size_t)i) * 4];
        for (int j = 0; j < m; j++) {
          const uint8_t *p = &dst[(vertical ? (size_t)i * dw + j : (size_t)j * dw + i) * 4];
          notUniform += p[1] != first[1] || p[2] != first[2] || p[0] != 255 || p[3] != 9;
        }
        outOfOrder += first[1] < prev;
        prev = first[1];
      }
      EXPECT_EQ(notUniform, 0) << (vertical ? "vertical" : "horizontal");
      EXPECT_EQ(outOfOrder, 0) << (vertical ? "vertical" : "horizontal");
      // The first output pixel comes from the first source pixels it covers, no further in.
      const int sn = vertical ? sh : sw, dn = vertical ? dh : dw;
      // From 640 to 64 pixels, one target pixel covers (640 + 63) / 64 = 10 source pixels, whose
      // values stay at or below 255 * 10 / 639 = 3. With one step for rounding the limit is 4.
      EXPECT_LE(dst[1], 255 * ((sn + dn - 1) / dn) / (sn - 1) + 1);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// JPEG on caller-owned memory

namespace {
std::vector<uint8_t> decodeWithStride(const std::string &jpeg, int w, int h, long rowBytes,
                                      int *result) {
  // The block is filled with 0xA5 before the decode, so a write into the padding shows. The caller
  // must check the result, as the block is returned on failure too.
  std::vector<uint8_t> block((size_t)rowBytes * h, 0xA5);
  *result = TAV_decodeJPEGToARGB((const unsigned char *)jpeg.data(), jpeg.size(), block.data(),
                                 rowBytes, w, h);
  return block;
}
}  // namespace

// The memory-level decode is the one pixel buffers use: the same pixels at every target size
// and row stride, and never a byte of the caller's row padding touched.
TEST_F(CompressedImage, DecodeIntoCallerMemoryMatchesBufferDecodeAndKeepsPadding) {
  const int W = 320, H = 240;
  std::string jpeg = writeJpeg(dir.file("p.jpg"), W, H, imgtest::smooth);
  TAVCompressedImage img;
  ASSERT_EQ(TAVCompressedImage_fromFile(&img, dir.file("p.jpg").c_str()), 0);
  static const int sizes[][2] = {{320, 240}, {80, 60}, {100, 90}, {640, 400}, {7, 5}};
  for (auto &s : sizes) {
    const int w = s[0], h = s[1];
    Buffer buf(w, h);
    ASSERT_EQ(TAVCompressedImage_toGWorld(&img, &buf.g), 0);
    // A stride without padding, and one with 12 extra bytes: 320 pixels then take 1292 bytes, no
    // multiple of 16, unlike the rows of a pixel buffer.
    for (long pad : {0L, 12L}) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << " pad " << pad);
      const long rowBytes = (long)w * 4 + pad;
      int r = -1;
      std::vector<uint8_t> block = decodeWithStride(jpeg, w, h, rowBytes, &r);
      ASSERT_EQ(r, 0);
      int differing = 0, paddingTouched = 0;
      for (int y = 0; y < h; y++) {
        const uint8_t *row = &block[(size_t)y * rowBytes];
        // Counts differing rows, comparing just the pixel bytes because the padding of the two
        // blocks has nothing in common.
        differing += memcmp(row, pixelAt(buf.g, 0, y), (size_t)w * 4) != 0;
        for (long i = (long)w * 4; i < rowBytes; i++) paddingTouched += row[i] != 0xA5;
      }
      EXPECT_EQ(differing, 0);
      EXPECT_EQ(paddingTouched, 0);
    }
  }
  TAVCompressedImage_destroy(&img);
}

TEST_F(CompressedImage, PictureSizeReadsAnyHeaderAndRefusesOtherBytes) {
  std::string small = imgtest::jpegBytes(64, 48, imgtest::rgbImage(64, 48, imgtest::smooth), 3);
  // 40000 is too wide for an image description, but this function reads the header into plain ints
  // and reports it as it stands.
  std::string wide = withClaimedSize(small, 40000, 10);
  const struct {
    std::string bytes;
    int result, w, h;
  } cases[] = {{small, 0, 64, 48},
               {wide, 0, 40000, 10},
               {small.substr(0, 3), 1, 0, 0},
               {"not a picture at all", 1, 0, 0},
               {std::string(), 1, 0, 0}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.bytes.size());
    // Set to zero first, because the refused inputs must end with zeros here.
    int w = 0, h = 0;
    EXPECT_EQ(TAV_jpegPictureSize((const unsigned char *)c.bytes.data(), c.bytes.size(), &w, &h),
              c.result);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
}

// 30000 x 20000 is 600 million pixels: past the decode limit at its own size, so the decoder
// must refuse before writing. The target is inaccessible memory, so a write would crash the
// test. Scaled for a frame, the same file is well within the limit.
TEST_F(CompressedImage, DecodeBeyondThePixelLimitIsRefusedBeforeWriting) {
  std::string small = imgtest::jpegBytes(64, 48, imgtest::rgbImage(64, 48, imgtest::smooth), 3);
  std::string huge = withClaimedSize(small, 30000, 20000);
  ASSERT_FALSE(huge.empty());
  const int w = 30000, h = 20000;
  // 30000 * 4 * 20000 is 2.4 billion, more than an int holds, so the product is formed in size_t
  // from the first factor on.
  const size_t span = (size_t)w * 4 * h;
  // Reserves the address range without any access rights or backing memory, so the 2.4 GB cost
  // nothing unless something touches them.
  void *guard = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(guard, MAP_FAILED);
  testing::internal::CaptureStderr();
  EXPECT_EQ(TAV_decodeJPEGToARGB((const unsigned char *)huge.data(), huge.size(),
                                 (unsigned char *)guard, (long)w * 4, w, h),
            1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("too large"), std::string::npos);
  munmap(guard, span);

  std::vector<uint8_t> frame((size_t)640 * 4 * 480);
  testing::internal::CaptureStderr();
  EXPECT_EQ(TAV_decodeJPEGToARGB((const unsigned char *)huge.data(), huge.size(), frame.data(),
                                 640 * 4, 640, 480),
            0);  // damaged rows, but a picture
  testing::internal::GetCapturedStderr();
}

TEST_F(CompressedImage, CmykJpegDecodesIntoCallerMemory) {
  const int w = 40, h = 30;
  std::vector<uint8_t> cmyk((size_t)w * h * 4);
  // The fourth byte of each pixel is held at 30 while the other three vary below 200.
  for (size_t i = 0; i < cmyk.size(); i++) cmyk[i] = (uint8_t)(i % 4 == 3 ? 30 : (i * 7) % 200);
  tjhandle tj = tjInitCompress();
  unsigned char *out = nullptr;
  unsigned long size = 0;
  ASSERT_EQ(tjCompress2(tj, cmyk.data(), w, 0, h, TJPF_CMYK, &out, &size, TJSAMP_444, 95, 0), 0);
  // The bytes are copied out before tjFree releases the encoder's block.
  std::string jpeg((const char *)out, size);
  tjFree(out);
  tjDestroy(tj);
  // Decoded once at its own size and once at half. The check covers alpha alone, which starts at 0
  // and must become 255; the converted colours are not compared.
  for (auto &s : {std::make_pair(w, h), std::make_pair(20, 15)}) {
    SCOPED_TRACE(s.first);
    std::vector<uint8_t> block((size_t)s.first * 4 * s.second, 0);
    testing::internal::CaptureStderr();
    int r = TAV_decodeJPEGToARGB((const unsigned char *)jpeg.data(), jpeg.size(), block.data(),
                                 (long)s.first * 4, s.first, s.second);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(r, 0);
    int notOpaque = 0;
    for (size_t i = 0; i < block.size(); i += 4) notOpaque += block[i] != 255;
    EXPECT_EQ(notOpaque, 0);
  }
}

TEST_F(CompressedImage, EncodeFromPaddedRowsReadsBackAndRefusesBadInput) {
  const int w = 96, h = 64;
  // 384 bytes of pixels and 32 of padding. If the encoder took rows to be 384 bytes apart, black
  // padding would slide into the picture and push the error far beyond 12.
  const long rowBytes = w * 4 + 32;
  std::vector<uint8_t> block((size_t)rowBytes * h, 0);  // padding left black
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t *p = &block[(size_t)y * rowBytes + 4 * x];
      RGB c = imgtest::smooth(x, y, w, h);
      p[0] = 255, p[1] = (uint8_t)c.r, p[2] = (uint8_t)c.g, p[3] = (uint8_t)c.b;
    }
  unsigned char *jpeg = nullptr;
  unsigned long size = 0;
  ASSERT_EQ(TAV_encodeARGBToJPEG(block.data(), rowBytes, w, h, 90, &jpeg, &size), 0);
  ASSERT_NE(jpeg, nullptr);
  std::vector<uint8_t> back((size_t)w * 4 * h);
  ASSERT_EQ(TAV_decodeJPEGToARGB(jpeg, size, back.data(), w * 4, w, h), 0);
  // The encoder hands its block over to the caller, who releases it with TAV_freeJPEG.
  TAV_freeJPEG(jpeg);
  int worst = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      worst = std::max(worst, colourError(&back[((size_t)y * w + x) * 4], imgtest::smooth(x, y, w, h)));
  EXPECT_LE(worst, 12);

  // No pixels, a stride of 380 bytes for rows that need 384, no width, and a negative height.
  const struct { const unsigned char *px; long rowBytes; int w, h; } bad[] = {
      {nullptr, rowBytes, w, h}, {block.data(), w * 4 - 4, w, h}, {block.data(), rowBytes, 0, h},
      {block.data(), rowBytes, w, -1}};
  for (auto &b : bad) {
    // Any address other than null will do; it is never read, and shows that a refusal clears the
    // pointer.
    unsigned char *j = (unsigned char *)&size;  // must come back NULL
    unsigned long n = 7;
    EXPECT_EQ(TAV_encodeARGBToJPEG(b.px, b.rowBytes, b.w, b.h, 90, &j, &n), 1);
    EXPECT_EQ(j, nullptr);
    EXPECT_EQ(n, 0u);
  }
}

// The project decodes and encodes on worker threads: many at once give what one alone gives.
TEST_F(CompressedImage, DecodeAndEncodeOnManyThreadsAtOnceAgreeWithOneThread) {
  const int W = 200, H = 150, w = 64, h = 48;
  std::string jpeg = imgtest::jpegBytes(W, H, imgtest::rgbImage(W, H, imgtest::smooth), 3);
  int r = -1;
  std::vector<uint8_t> refPixels = decodeWithStride(jpeg, w, h, w * 4, &r);
  ASSERT_EQ(r, 0);
  unsigned char *refJpeg = nullptr;
  unsigned long refSize = 0;
  ASSERT_EQ(TAV_encodeARGBToJPEG(refPixels.data(), w * 4, w, h, 90, &refJpeg, &refSize), 0);
  // A copy is taken so that the encoder's block can be released before the threads start.
  std::string refEncoded((const char *)refJpeg, refSize);
  TAV_freeJPEG(refJpeg);

  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++)
    threads.emplace_back([&] {
      for (int i = 0; i < 25; i++) {
        int res = -1;
        std::vector<uint8_t> px = decodeWithStride(jpeg, w, h, w * 4, &res);
        // Starts as null because the encode is skipped when the decode fails or differs, and the
        // release below then gets null.
        unsigned char *enc = nullptr;
        unsigned long n = 0;
        // The order matters: pixels are compared after a good decode, and the string is built
        // after a good encode, when enc and n have been set. Eight threads of 25 rounds make 200
        // comparisons.
        if (res != 0 || px != refPixels ||
            TAV_encodeARGBToJPEG(px.data(), w * 4, w, h, 90, &enc, &n) != 0 ||
            std::string((const char *)enc, n) != refEncoded)
          mismatches++;
        TAV_freeJPEG(enc);
      }
    });
  for (auto &th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

// Replacing a file through a link replaces the file the link names and leaves the link; an
// existing file keeps its permissions; anything but a regular file, or a missing folder, is
// refused and leaves nothing behind.
TEST_F(CompressedImage, WriteReplacingFollowsLinksKeepsModesAndRefusesNonFiles) {
  const std::string data = "new bytes";
  const unsigned char *bytes = (const unsigned char *)data.data();
  std::string real = dir.file("real.jpg"), link = dir.file("link.jpg");
  ASSERT_TRUE(daxtest::writeFile(real, "old"));
  ASSERT_EQ(chmod(real.c_str(), 0600), 0);
  // The link's target is a bare name, which counts from the link's own folder and not from the
  // working directory, so the write has to resolve it that way.
  ASSERT_EQ(symlink("real.jpg", link.c_str()), 0);
  ASSERT_EQ(TAV_writeFileReplacing(link.c_str(), bytes, data.size()), 0);
  struct stat st;
  // lstat looks at the link itself and stat at the file behind it. Had the write put a new file in
  // the link's place, S_ISLNK would fail.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  std::string got;
  ASSERT_TRUE(daxtest::readFile(real, got));
  EXPECT_EQ(got, data);

  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
  // A folder, a path through a folder that doesn't exist, and an empty path. A null path follows
  // separately, as a std::string can't hold one.
  const std::string refused[] = {dir.file("sub"), dir.file("missing/x.jpg"), ""};
  for (const std::string &p : refused) {
    SCOPED_TRACE(p);
    EXPECT_EQ(TAV_writeFileReplacing(p.c_str(), bytes, data.size()), 1);
  }
  EXPECT_EQ(TAV_writeFileReplacing(nullptr, bytes, data.size()), 1);
  std::vector<std::string> names = dirEntries(dir.path());
  // Sorted because the folder is listed in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"link.jpg", "real.jpg", "sub"}));
  EXPECT_TRUE(dirEntries(dir.file("sub")).empty());
}
