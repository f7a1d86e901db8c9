// Shared set-up of the project tests: a project folder in a temporary directory, JPEGs made
// by our own writer, and a headless GL context for the thumbnail atlas.
#pragma once
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "project/project.h"
#include "project/project_jpeg.h"
#include <turbojpeg.h>
#include "support/gl_context.h"
#include "support/test_util.h"

namespace projtest {

// A solid picture whose colour tells frames apart.
inline std::vector<uint8_t> solidJpeg(int w, int h, uint8_t r, uint8_t g, uint8_t b, int quality = 90) {
  std::vector<uint8_t> argb(size_t(w) * h * 4);
  for (size_t i = 0; i < argb.size(); i += 4) {
    argb[i] = 255;
    argb[i + 1] = r;
    argb[i + 2] = g;
    argb[i + 3] = b;
  }
  std::vector<uint8_t> jpeg;
  tavjpeg::encode(argb.data(), w, h, quality, jpeg);
  return jpeg;
}

// A small JPEG whose header says it is w x h: the size a damaged or hostile file claims,
// without the memory of a real picture that size (its data runs out at once).
inline std::vector<uint8_t> claimedSizeJpeg(int w, int h) {
  std::vector<uint8_t> jpeg = solidJpeg(16, 16, 90, 90, 90);
  for (size_t i = 0; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = uint8_t(h >> 8);
      jpeg[i + 6] = uint8_t(h);
      jpeg[i + 7] = uint8_t(w >> 8);
      jpeg[i + 8] = uint8_t(w);
      break;
    }
  return jpeg;
}

inline bool writeBytes(const std::string &path, const std::vector<uint8_t> &b) {
  return daxtest::writeFile(path, std::string(b.begin(), b.end()));
}

inline std::string readText(const std::string &path) {
  std::string s;
  daxtest::readFile(path, s);
  return s;
}

class ProjectTest : public ::testing::Test {
protected:
  void SetUp() override {
    gl_ = std::make_unique<daxtest::GLContext>(64, 64);
    if (!gl_->ok()) GTEST_SKIP() << "no GL: " << gl_->why();
    folder_ = tmp_.path() + "/" + name_;
    mkdir(folder_.c_str(), 0755);
    mkdir((folder_ + "/Images").c_str(), 0755);
    mkdir((folder_ + "/Audio").c_str(), 0755);
    mkdir((folder_ + "/Data").c_str(), 0755);
    TAVProject_setUseGL(1);
    ComputeCurrentResolution(W, H);
  }
  void TearDown() override {
    TAVProject_destroy(project_);
    project_ = nullptr;
  }
  // A project of w x h frames; the current resolution follows it, as opening one sets it.
  TAVProject *newProject(int w = W, int h = H) {
    TAVProject_destroy(project_);
    ComputeCurrentResolution((float)w, (float)h);
    project_ = TAVProject_create(name_.c_str(), folder_.c_str(), (int16_t)w, (int16_t)h);
    TAVProject_addClip(project_);
    return project_;
  }
  // Writes Images/<name> as a solid picture.
  void image(const std::string &name, uint8_t r, uint8_t g = 0, uint8_t b = 0, int w = W, int h = H) {
    ASSERT_TRUE(writeBytes(folder_ + "/Images/" + name, solidJpeg(w, h, r, g, b)));
  }
  int32_t append(const std::string &file, int32_t visibleTime, int32_t position, int32_t clip = 0,
                 TAVFrame **out = nullptr) {
    return TAVProject_appendFrame(project_, visibleTime, 1328159488, file.c_str(), file.c_str(), "", 0,
                                  nullptr, nullptr, "", clip, position, out);
  }
  std::vector<std::string> order() const {
    std::vector<std::string> v;
    for (TAVFrame *f = project_->firstClip->firstFrame; f; f = f->next) v.push_back(f->fileName);
    return v;
  }
  static constexpr int W = 160, H = 120;
  daxtest::TempDir tmp_;
  std::string name_ = "Garden";
  std::string folder_;
  std::unique_ptr<daxtest::GLContext> gl_;
  TAVProject *project_ = nullptr;
};

} // namespace projtest
