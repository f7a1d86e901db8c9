// Movie export and the command line, checked with ffprobe/ffmpeg on the files they write.
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "project_fixture.h"
#include "settings/SUtility.h"

using projtest::ProjectTest;
using projtest::readText;

namespace {

std::string capture(const std::string &cmd, int *status = nullptr) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

// Video packet durations in ms, in presentation order.
std::vector<int> videoDurations(const std::string &movie) {
  std::string csv = capture("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,duration_time "
                            "-of csv=p=0 '" + movie + "'");
  std::vector<std::pair<double, double>> rows;
  std::istringstream in(csv);
  std::string line;
  while (std::getline(in, line)) {
    double pts = 0, dur = 0;
    if (sscanf(line.c_str(), "%lf,%lf", &pts, &dur) == 2) rows.push_back({pts, dur});
  }
  std::sort(rows.begin(), rows.end());
  std::vector<int> ms;
  for (auto &r : rows) ms.push_back((int)std::lround(r.second * 1000));
  return ms;
}

// Mono float samples at 48 kHz of the first audio stream.
std::vector<float> audioSamples(const std::string &movie, const std::string &raw) {
  daxtest::run("ffmpeg -v error -y -i '" + movie + "' -map 0:a:0 -ac 1 -ar 48000 -f f32le '" + raw + "'");
  std::string bytes = readText(raw);
  std::vector<float> s(bytes.size() / 4);
  memcpy(s.data(), bytes.data(), s.size() * 4);
  return s;
}

double rms(const std::vector<float> &s, int fromMs, int toMs) {
  size_t a = size_t(fromMs) * 48, b = std::min(s.size(), size_t(toMs) * 48);
  double acc = 0;
  for (size_t i = a; i < b; ++i) acc += double(s[i]) * s[i];
  return b > a ? std::sqrt(acc / double(b - a)) : 0;
}

int crossings(const std::vector<float> &s, int fromMs, int toMs) {
  size_t a = size_t(fromMs) * 48, b = std::min(s.size(), size_t(toMs) * 48);
  int n = 0;
  for (size_t i = a + 1; i < b; ++i) n += (s[i - 1] < 0) != (s[i] < 0);
  return n;
}

class ExportTest : public ProjectTest {
protected:
  void tone(const std::string &name, int hz, double seconds) {
    ASSERT_EQ(daxtest::run("ffmpeg -v error -y -f lavfi -i sine=frequency=" + std::to_string(hz) +
                           ":duration=" + std::to_string(seconds) + ":sample_rate=48000 " + folder_ +
                           "/Audio/" + name),
              0);
  }
};

} // namespace

TEST_F(ExportTest, PresetExportKeepsEveryDurationAndBothSounds) {
  newProject();
  const int32_t times[] = {33, 100, 1000};
  for (int i = 0; i < 3; ++i) {
    std::string n = "F" + std::to_string(i) + ".jpg";
    image(n, uint8_t(80 * i), 100, 200);
    append(n, times[i], i - 1);
  }
  tone("high.wav", 1000, 2);
  tone("low.wav", 250, 2);
  // 1000 Hz from 0 for 300 ms; 250 Hz from 600 ms for 400 ms, cut 500 ms into its source.
  TAVProject_appendAudioTrack(project_, "high.wav", 0, 0, 300, 256, 0, 1700);
  TAVProject_appendAudioTrack(project_, "low.wav", 1, 600, 400, 256, 500, 1100);
  std::string movie = folder_ + "/Garden.mov";
  ASSERT_TRUE(daxtest::writeFile(movie, "an old export"));
  ASSERT_EQ(TAVProject_export(project_, 4), 1);

  EXPECT_EQ(videoDurations(movie), (std::vector<int>{33, 100, 1000}));
  std::string vdur = capture("ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 '" +
                             movie + "'");
  EXPECT_NEAR(atof(vdur.c_str()), 1.133, 0.0015);
  std::string size = capture("ffprobe -v error -select_streams v:0 -show_entries stream=width,height,codec_name "
                             "-of csv=p=0 '" + movie + "'");
  EXPECT_EQ(size, "h264,160,120\n");

  std::vector<float> s = audioSamples(movie, tmp_.file("audio.raw"));
  ASSERT_GT(s.size(), size_t(48 * 1100));
  EXPECT_GT(rms(s, 20, 280), 0.1);    // the high tone
  EXPECT_LT(rms(s, 330, 570), 0.01);  // silence between them
  EXPECT_GT(rms(s, 630, 970), 0.1);   // the low tone
  EXPECT_LT(rms(s, 1030, 1120), 0.01);
  EXPECT_NEAR(crossings(s, 20, 280), 2 * 1000 * 0.26, 30);
  EXPECT_NEAR(crossings(s, 630, 970), 2 * 250 * 0.34, 15);
}

TEST_F(ExportTest, MissingPresetIsAFailure) {
  newProject();
  image("A.jpg", 10);
  append("A.jpg", 100, 0);
  char preset[1024];
  TAV_resourceFilePath("hd_export.rtm", preset);
  ASSERT_FALSE(readText(preset).empty()) << preset;  // the real one is there
  TAV_setExportPresetName("no_such_preset.rtm");
  int ok = TAVProject_export(project_, 4);
  TAV_setExportPresetName(nullptr);
  EXPECT_EQ(ok, 0);
  EXPECT_NE(access((folder_ + "/Garden.mov").c_str(), F_OK), 0);
}

TEST_F(ExportTest, ChoicesPickContainerAndSize) {
  struct Case { int size; int w, h; };
  static const Case sizes[] = {{TAV_EXPORT_SIZE_CAPTURE, 640, 480}, {TAV_EXPORT_SIZE_720P, 960, 720},
                               {TAV_EXPORT_SIZE_1080P, 1440, 1080}};
  for (const Case &c : sizes) {
    int w = 0, h = 0;
    TAV_exportPictureSize(c.size, 640, 480, &w, &h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
  int w = 0, h = 0;
  TAV_exportPictureSize(TAV_EXPORT_SIZE_720P, 1920, 1080, &w, &h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);

  newProject();
  image("A.jpg", 10);
  append("A.jpg", 250, 0);
  TAVExportChoices choices;
  TAV_defaultExportChoices(project_, &choices);
  EXPECT_EQ(std::string(choices.destination), folder_ + "/Garden.mov");
  choices.container = TAV_EXPORT_MP4;
  choices.size = TAV_EXPORT_SIZE_720P;
  snprintf(choices.destination, sizeof choices.destination, "%s", tmp_.file("out.mp4").c_str());
  TAV_setExportChoices(&choices);
  ASSERT_EQ(TAVProject_export(project_, 0), 1);
  TAV_setExportChoices(nullptr);
  std::string dims = capture("ffprobe -v error -show_entries stream=width,height -select_streams v:0 "
                             "-of csv=p=0 '" + tmp_.file("out.mp4") + "'");
  EXPECT_EQ(dims, "960,720\n");  // 4:3 inside 1280 x 720
  std::string brand = capture("ffprobe -v error -show_entries format_tags=major_brand -of csv=p=0 '" +
                              tmp_.file("out.mp4") + "'");
  EXPECT_EQ(brand, "isom\n");
  EXPECT_EQ(videoDurations(tmp_.file("out.mp4")), (std::vector<int>{250}));
}

// An HD project exports at its own size, the preset and the panel alike, unless the panel's
// size choice says otherwise; its GIF and PNG sequence keep its shape at a chosen width.
TEST_F(ExportTest, AnHdProjectExportsAtItsOwnSize) {
  newProject(1920, 1080);
  image("A.jpg", 200, 40, 40, 1920, 1080);
  append("A.jpg", 200, 0);
  auto dims = [](const std::string &file) {
    return capture("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" +
                   file + "'");
  };
  ASSERT_EQ(TAVProject_export(project_, 4), 1);
  EXPECT_EQ(dims(folder_ + "/Garden.mov"), "1920,1080\n");
  struct Case {
    int container, size, width;
    const char *file;
    const char *dims;
  };
  static const Case cases[] = {
      {TAV_EXPORT_MOV, TAV_EXPORT_SIZE_CAPTURE, 0, "p.mov", "1920,1080\n"},
      {TAV_EXPORT_MP4, TAV_EXPORT_SIZE_720P, 0, "p.mp4", "1280,720\n"},
      {TAV_EXPORT_WEBM, TAV_EXPORT_SIZE_CAPTURE, 0, "p.webm", "1920,1080\n"},
      {TAV_EXPORT_GIF, TAV_EXPORT_SIZE_CAPTURE, 480, "p.gif", "480,270\n"},
      {TAV_EXPORT_PNG, TAV_EXPORT_SIZE_CAPTURE, 0, "p.png", "1920,1080\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    TAVExportChoices choices;
    TAV_defaultExportChoices(project_, &choices);
    choices.container = c.container;
    choices.size = c.size;
    choices.width = c.width;
    snprintf(choices.destination, sizeof choices.destination, "%s", tmp_.file(c.file).c_str());
    ASSERT_EQ(TAVProject_exportWithChoices(project_, &choices, nullptr, nullptr), 1);
    char first[1100];
    TAV_exportFirstFile(choices.destination, first, sizeof first);
    EXPECT_EQ(dims(first), c.dims);
  }
}

// A width chosen for the GIF or PNG sequence never makes pictures larger than a frame can
// be: on a tall project the widest allowed keeps them at most 7680 high (the widest width
// would have made 7680 x 30720 pictures, gigabytes of them in memory); on a 16:9 one the
// widest width is taken as it is.
TEST_F(ExportTest, AChosenWidthKeepsPicturesWithinAFrame) {
  struct Case { int w, h, width; const char *dims; };
  static const Case cases[] = {{480, 1920, 7680, "1920,7680\n"}, {480, 1920, 640, "640,2560\n"},
                               {1920, 1080, 7680, "7680,4320\n"}, {1280, 1280, 7680, "5760,5760\n"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.width));
    newProject(c.w, c.h);
    image("T.jpg", 90, 40, 40, c.w, c.h);
    append("T.jpg", 1000, 0);
    TAVExportChoices choices;
    TAV_defaultExportChoices(project_, &choices);
    choices.container = TAV_EXPORT_PNG;
    choices.width = c.width;
    choices.rate = 1;
    snprintf(choices.destination, sizeof choices.destination, "%s", tmp_.file("w.png").c_str());
    ASSERT_EQ(TAVProject_exportWithChoices(project_, &choices, nullptr, nullptr), 1);
    char first[1100];
    TAV_exportFirstFile(choices.destination, first, sizeof first);
    EXPECT_EQ(capture("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" +
                      std::string(first) + "'"),
              c.dims);
    unlink(first);
  }
}

// The command line on a project folder written by hand in the file layout, as a user would
// have it: one clip, one frame, one sound.
class CommandLineTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = tmp_.path() + "/Garden";
    for (const char *sub : {"", "/Images", "/Audio", "/Data"}) mkdir((folder_ + sub).c_str(), 0755);
    ASSERT_TRUE(projtest::writeBytes(folder_ + "/Images/Image4f2a1b001.jpg",
                                     projtest::solidJpeg(320, 240, 20, 140, 60)));
    ASSERT_EQ(daxtest::run("ffmpeg -v error -y -f lavfi -i sine=frequency=500:duration=5 -c:a aac -f mov " +
                           folder_ + "/Audio/Audio00000.mov"), 0);
    const std::string dax =
        "<?xml version=\"1.0\"?>\n<DAXAnimation>\n<Clips>\n"
        "\t<Clip id=\"0\" name=\"clip0\" framerate=\"10.000000\" runtime=\"100\" />\n</Clips>\n<Images>\n"
        "\t<Image clip_id=\"0\" fileName=\"Image4f2a1b001.jpg\" drawHistoryFile=\"\" "
        "origFileName=\"Image4f2a1b001.jpg\" timestamp=\"1328159488\" visibleTime=\"100\" chromaEnable=\"0\" "
        "chromaColor=\"0.000000:0.000000:0.000000\" "
        "chromaRange=\"0.000000:0.000000:0.000000:0.000000:0.000000:0.000000\" chromaImgName=\"\" "
        "thumbIndex=\"0\" QTMediaTime=\"0\" />\n</Images>\n<Audio>\n"
        "\t<AudioFile trackID=\"2\" startTime=\"0\" duration=\"5000\" frontOffset=\"0\" backOffset=\"0\" "
        "volume=\"256\" backgroundFlag=\"0\" audioMovieFile=\"Audio00000.mov\" />\n</Audio>\n</DAXAnimation>\n";
    ASSERT_TRUE(daxtest::writeFile(folder_ + "/Garden.dax", dax));
  }
  std::string program() const { return std::string(TAV_TEST_BUILD_DIR) + "/bin/dax-animation"; }
  std::string sums() {
    return capture("cd '" + folder_ + "' && find . -type f -exec md5sum {} + | sort");
  }
  daxtest::TempDir tmp_;
  std::string folder_;
};

TEST_F(CommandLineTest, InfoPrintsOnlyJson) {
  std::string before = sums();
  int status = -1;
  std::string out = capture(program() + " --info '" + folder_ + "' 2>" + tmp_.file("err.txt"), &status);
  EXPECT_EQ(status, 0) << readText(tmp_.file("err.txt"));
  nlohmann::json j = nlohmann::json::parse(out, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << out;
  ASSERT_EQ(j["clips"].size(), 1u);
  EXPECT_EQ(j["clips"][0]["id"], 0);
  EXPECT_EQ(j["clips"][0]["name"], "clip0");
  EXPECT_EQ(j["clips"][0]["frameCount"], 1);
  EXPECT_EQ(j["clips"][0]["runtime"], 100);
  EXPECT_DOUBLE_EQ(j["clips"][0]["framerate"].get<double>(), 10.0);
  ASSERT_EQ(j["frames"].size(), 1u);
  EXPECT_EQ(j["frames"][0]["fileName"], "Image4f2a1b001.jpg");
  EXPECT_EQ(j["frames"][0]["visibleTime"], 100);
  EXPECT_EQ(j["frames"][0]["chromaColor"].size(), 3u);
  EXPECT_EQ(j["frames"][0]["chromaRange"].size(), 6u);
  ASSERT_EQ(j["audioTracks"].size(), 1u);
  EXPECT_EQ(j["audioTracks"][0]["fileName"], "Audio00000.mov");
  EXPECT_EQ(j["audioTracks"][0]["duration"], 5000);
  EXPECT_EQ(j["audioTracks"][0]["volume"], 256);
  EXPECT_EQ(j["runtime"], 100);
  // A file that does not say its frame size is a 640 x 480 project, as in the studio.
  EXPECT_EQ(j["width"], 640);
  EXPECT_EQ(j["height"], 480);
  // The picture is 320 x 240, not 640 x 480: reading must not rescale it on disk.
  EXPECT_EQ(sums(), before);

  // A project made at another size says so.
  std::string dax = readText(folder_ + "/Garden.dax");
  const std::string root = "<DAXAnimation>";
  ASSERT_NE(dax.find(root), std::string::npos);
  dax.replace(dax.find(root), root.size(), "<DAXAnimation width=\"1920\" height=\"1080\">");
  ASSERT_TRUE(daxtest::writeFile(folder_ + "/Garden.dax", dax));
  j = nlohmann::json::parse(capture(program() + " --info '" + folder_ + "' 2>/dev/null", &status), nullptr, false);
  ASSERT_FALSE(j.is_discarded());
  EXPECT_EQ(j["width"], 1920);
  EXPECT_EQ(j["height"], 1080);
}

TEST_F(CommandLineTest, ExportWritesTheMovieAndNothingElse) {
  std::string before = sums();
  std::string movie = tmp_.file("out.mov");
  int status = -1;
  std::string out = capture(program() + " --export '" + folder_ + "/Garden.dax' --output '" + movie + "' 2>" +
                            tmp_.file("err.txt"), &status);
  EXPECT_EQ(status, 0) << readText(tmp_.file("err.txt"));
  EXPECT_EQ(out, "");
  EXPECT_NE(readText(tmp_.file("err.txt")).find("export: "), std::string::npos);
  // The frame for its 100 ms, then black while the 5 s sound goes on.
  std::vector<int> d = videoDurations(movie);
  ASSERT_GE(d.size(), 1u);
  EXPECT_EQ(d[0], 100);
  int total = 0;
  for (int v : d) total += v;
  EXPECT_NEAR(total, 5000, 40);
  std::string dims = capture("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" +
                             movie + "'");
  // A file that does not say its size is a 640 x 480 project, as in the studio: the smaller
  // picture is scaled up in the movie, never on disk.
  EXPECT_EQ(dims, "640,480\n");
  std::string adur = capture("ffprobe -v error -select_streams a:0 -show_entries stream=duration -of csv=p=0 '" +
                             movie + "'");
  EXPECT_NEAR(atof(adur.c_str()), 5.0, 0.05);
  EXPECT_EQ(sums(), before);

  // Without --output the movie goes beside the project, as the preset export does.
  status = -1;
  capture(program() + " --export '" + folder_ + "' 2>/dev/null", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(videoDurations(folder_ + "/Garden.mov"), d);
}

// The format follows the output's extension; pictures are the project's size unless a width
// is given, and the project folder stays as it was.
TEST_F(CommandLineTest, ExportFormatsFollowTheExtension) {
  const std::string before = sums();
  struct Case {
    const char *file;
    const char *options;
    const char *codecs;  // video (and audio) codec names, as ffprobe prints them
    const char *size;
  };
  static const Case cases[] = {
      {"out.gif", "--width 160", "gif\n", "160,120\n"},
      {"out.webm", "", "vp9\nopus\n", "640,480\n"},
      {"seq/out.png", "--rate 5", "png\n", "640,480\n"},
  };
  mkdir(tmp_.file("seq").c_str(), 0755);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    int status = -1;
    capture(program() + " --export '" + folder_ + "' --output '" + tmp_.file(c.file) + "' " + c.options +
                " 2>" + tmp_.file("err.txt"), &status);
    ASSERT_EQ(status, 0) << readText(tmp_.file("err.txt"));
    const bool sequence = std::string(c.file).find(".png") != std::string::npos;
    const std::string made = sequence ? tmp_.file("seq/out_00001.png") : tmp_.file(c.file);
    EXPECT_EQ(capture("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + made + "'"), c.codecs);
    EXPECT_EQ(capture("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" +
                      made + "'"), c.size);
  }
  // The GIF: the frame's 100 ms, then black for the rest of the sound (5 s and the AAC
  // encoder's few ms of padding), in hundredths.
  const std::string gif = capture("ffprobe -v error -show_entries packet=pts,duration -of csv=p=0 '" +
                                  tmp_.file("out.gif") + "'");
  int pts0 = -1, d0 = -1, pts1 = -1, d1 = -1;
  ASSERT_EQ(sscanf(gif.c_str(), "%d,%d\n%d,%d", &pts0, &d0, &pts1, &d1), 4) << gif;
  EXPECT_EQ(pts0, 0);
  EXPECT_EQ(d0, 10);
  EXPECT_EQ(pts1, 10);
  EXPECT_NEAR(d1, 490, 4);
  // The sequence: 5 s at 5 a second.
  EXPECT_EQ(capture("ls '" + tmp_.file("seq") + "' | wc -l"), "25\n");
  EXPECT_EQ(access(tmp_.file("seq/out_00025.png").c_str(), F_OK), 0);
  EXPECT_EQ(sums(), before);
}

// A file without a recorded size whose first picture no frame can hold: no movie at another
// size is made, and the line says why; the project can still be listed. Nothing is written.
TEST_F(CommandLineTest, PicturesNoFrameHoldsAreNotExported) {
  ASSERT_TRUE(projtest::writeBytes(folder_ + "/Images/Image4f2a1b001.jpg", projtest::claimedSizeJpeg(12000, 9000)));
  std::string before = sums();
  int status = -1;
  std::string out = capture(program() + " --export '" + folder_ + "' --output '" + tmp_.file("big.mov") + "' 2>" +
                            tmp_.file("err.txt"), &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "");
  std::string err = readText(tmp_.file("err.txt"));
  EXPECT_NE(err.find("is 12000 x 9000 pixels; frames are at most 7680 x 4320 pixels"), std::string::npos) << err;
  EXPECT_NE(err.find("nothing exported"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(access(tmp_.file("big.mov").c_str(), F_OK), 0);
  status = -1;
  out = capture(program() + " --info '" + folder_ + "' 2>/dev/null", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("Image4f2a1b001.jpg"), std::string::npos) << out;
  EXPECT_EQ(sums(), before);
}

// An export onto a full disk (a 1 MB tmpfs, mounted in a user and mount namespace of its
// own, so no privilege is needed) says so in one line, fails, and leaves no file behind.
TEST_F(CommandLineTest, AnExportOntoAFullDiskSaysSo) {
  const std::string disk = tmp_.file("disk");
  mkdir(disk.c_str(), 0755);
  if (daxtest::run("unshare -rm sh -c 'mount -t tmpfs -o size=1m tmpfs " + disk + "' 2>/dev/null") != 0)
    GTEST_SKIP() << "no mount namespace here";
  // A movie of 30 busy 1920 x 1080 frames, far larger than 1 MB.
  std::string frames;
  for (int i = 1; i <= 30; i++) {
    std::string f = "Busy" + std::to_string(i) + ".jpg";
    frames += "\t<Image clip_id=\"0\" fileName=\"" + f + "\" visibleTime=\"100\" />\n";
  }
  ASSERT_EQ(daxtest::run("ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=10 -frames:v 30 -q:v 3 '" +
                         folder_ + "/Images/Busy%d.jpg'"), 0);
  ASSERT_TRUE(daxtest::writeFile(folder_ + "/Garden.dax",
                                 "<?xml version=\"1.0\"?>\n<DAXAnimation width=\"1920\" height=\"1080\">\n"
                                 "<Clips>\n\t<Clip id=\"0\" name=\"clip0\" framerate=\"10.000000\" runtime=\"3000\" />\n"
                                 "</Clips>\n<Images>\n" + frames + "</Images>\n<Audio />\n</DAXAnimation>\n"));
  const std::string before = sums();
  for (const char *name : {"out.mp4", "out.webm", "out.gif", "out.png"}) {
    SCOPED_TRACE(name);
    int status = -1;
    capture("unshare -rm sh -c \"mount -t tmpfs -o size=1m tmpfs '" + disk + "' && '" + program() +
                "' --export '" + folder_ + "' --output '" + disk + "/" + name + "' 2>'" + tmp_.file("err.txt") +
                "'; echo \\$? > '" + tmp_.file("status.txt") + "'; ls -A '" + disk + "' > '" + tmp_.file("left.txt") +
                "'\"",
            &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readText(tmp_.file("status.txt")), "1\n");
    std::string err = readText(tmp_.file("err.txt"));
    EXPECT_NE(err.find(std::string("dax-animation: export to ") + disk + "/" + name +
                       " failed: there is no space left on the disk\n"),
              std::string::npos) << err;
    EXPECT_EQ(readText(tmp_.file("left.txt")), "");
  }
  EXPECT_EQ(sums(), before);
}

TEST_F(CommandLineTest, BadInputGivesOneLineAndNonZero) {
  ASSERT_TRUE(daxtest::writeFile(tmp_.file("Noise/Noise.dax"), "")
              || (mkdir(tmp_.file("Noise").c_str(), 0755) == 0 &&
                  daxtest::writeFile(tmp_.file("Noise/Noise.dax"), std::string(3000, '\x9c'))));
  daxtest::writeFile(tmp_.file("Noise/Noise.dax"), std::string("\x01\xff<<>>\n", 7) + std::string(3000, 'z'));
  const std::string args[] = {"--info '" + tmp_.file("nowhere") + "'",
                              "--info '" + tmp_.file("Noise") + "'",
                              "--export '" + tmp_.file("Noise/Noise.dax") + "'",
                              "--info",
                              "--export '" + folder_ + "' --output",
                              "--info '" + folder_ + "' --bogus"};
  for (const std::string &a : args) {
    SCOPED_TRACE(a);
    int status = 0;
    std::string out = capture(program() + " " + a + " 2>" + tmp_.file("err.txt"), &status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(out, "");
    std::string err = readText(tmp_.file("err.txt"));
    EXPECT_FALSE(err.empty());
  }
  EXPECT_NE(access(tmp_.file("Noise/Noise.mov").c_str(), F_OK), 0);
}

// Every run is without a display: an option that started the studio would fail to open its
// window and say so, so the absence of that message shows no window was tried.
TEST_F(CommandLineTest, OptionsExitCodesAndStreams) {
  const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY ";
  const std::string two = "'" + folder_ + "' '" + folder_ + "'";
  struct Case {
    std::string args;
    int status;
    const char *out;  // start of standard output ("" for none)
    const char *err;  // text standard error holds ("" for nothing at all)
  } cases[] = {
      {"--help", 0, "usage: dax-animation [PROJECT]\n", ""},
      {"-h", 0, "usage: dax-animation [PROJECT]\n", ""},
      {"--version", 0, "dax-animation " TAV_VERSION "\n", ""},
      {"--bogus", 2, "", "dax-animation: unknown option --bogus\nusage: dax-animation [PROJECT]\n"},
      {"-x '" + folder_ + "'", 2, "", "unknown option -x\nusage:"},
      {"--output out.mov", 2, "", "usage:"},
      {"--export '" + folder_ + "' --output out.avi", 2, "", "cannot be told from the extension"},
      {"--export '" + folder_ + "' --output out.mov --width 320", 2, "", "--width is for a .gif or .png"},
      {"--export '" + folder_ + "' --output out.gif --rate 5", 2, "", "--rate is for a .png"},
      {"--export '" + folder_ + "' --output out.png --rate 0", 2, "", "--rate takes"},
      {"--export '" + folder_ + "' --output out.gif --width wide", 2, "", "--width takes"},
      {"--info '" + folder_ + "' --width 100", 2, "", "only --export takes --width"},
      {two, 2, "", "only one project"},
      {"'" + tmp_.file("nowhere") + "'", 1, "", "no project file found at"},
      {"", 1, "", "cannot open a display"},
      {"'" + folder_ + "'", 1, "", "cannot open a display"},
      {"-- '" + folder_ + "/Garden.dax'", 1, "", "cannot open a display"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    int status = -1;
    std::string out = capture(noDisplay + program() + " " + c.args + " 2>" + tmp_.file("err.txt"), &status);
    std::string err = readText(tmp_.file("err.txt"));
    EXPECT_EQ(status, c.status) << err;
    if (*c.out) {
      EXPECT_EQ(out.rfind(c.out, 0), 0u) << out;
    } else {
      EXPECT_EQ(out, "");
    }
    if (*c.err) {
      EXPECT_NE(err.find(c.err), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
    }
    if (c.status != 1) {
      EXPECT_EQ(err.find("display"), std::string::npos) << "no window was tried";
    }
  }
  // The help names every option it takes.
  std::string help = capture(program() + " --help");
  for (const char *option : {"--info", "--export", "--output", "--help", "--version", "PROJECT"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

// Into a file the progress is one line per tenth; on a terminal one line rewritten in place.
TEST_F(CommandLineTest, ExportProgressSuitsWhereItGoes) {
  int status = -1;
  capture(program() + " --export '" + folder_ + "' --output '" + tmp_.file("a.mov") + "' 2>" +
              tmp_.file("err.txt"), &status);
  EXPECT_EQ(status, 0);
  std::string err = readText(tmp_.file("err.txt"));
  EXPECT_EQ(err.find('\r'), std::string::npos) << err;
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("export: ", 0) == 0) lines.push_back(line);
  ASSERT_GE(lines.size(), 2u) << err;
  EXPECT_EQ(lines.front(), "export: 0%");
  EXPECT_EQ(lines.back(), "export: 100%");
  int last = -1;
  for (const std::string &l : lines) {
    int percent = atoi(l.c_str() + 8);
    EXPECT_EQ(percent % 10, 0) << l;
    EXPECT_GT(percent, last) << l;
    last = percent;
  }

  // script(1) gives the program a terminal; what it wrote comes back in the typescript.
  if (system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  const std::string typescript = tmp_.file("tty.txt");
  std::string cmd = "script -qec \"" + program() + " --export '" + folder_ + "' --output '" + tmp_.file("b.mov") +
                    "'\" '" + typescript + "' >/dev/null 2>&1";
  status = -1;
  capture(cmd, &status);
  EXPECT_EQ(status, 0);
  std::string tty = readText(typescript);
  size_t first = tty.find("export: 0%");
  ASSERT_NE(first, std::string::npos) << tty;
  std::string run = tty.substr(first);
  size_t end = run.find('\n');
  ASSERT_NE(end, std::string::npos) << "the progress line ends with a newline";
  std::string line = run.substr(0, end);
  if (!line.empty() && line.back() == '\r') line.pop_back();  // the terminal's own CR before LF
  EXPECT_NE(line.find("\rexport: 100%"), std::string::npos) << line;
  EXPECT_EQ(line.find("%export"), std::string::npos) << "steps never run together";
}

TEST_F(CommandLineTest, OldBlockFormatFolderIsReadWithoutConverting) {
  unlink((folder_ + "/Garden.dax").c_str());
  ASSERT_TRUE(daxtest::writeFile(folder_ + "/Garden.txt",
                                 "<header>\n<version>4.2</version>\n</header>\n"
                                 "<image>\n<filename>Image4f2a1b001.jpg</filename>\n<time>0.25</time>\n</image>\n"
                                 "<image>\n<filename>Missing.jpg</filename>\n<time>0.5</time>\n</image>\n"));
  std::string before = sums();
  int status = -1;
  std::string out = capture(program() + " --info '" + folder_ + "' 2>" + tmp_.file("err.txt"), &status);
  EXPECT_EQ(status, 0);
  nlohmann::json j = nlohmann::json::parse(out, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << out;  // the reader's remarks went to stderr
  ASSERT_EQ(j["frames"].size(), 1u);
  EXPECT_EQ(j["frames"][0]["visibleTime"], 250);
  EXPECT_NE(readText(tmp_.file("err.txt")).find("Adding "), std::string::npos);
  EXPECT_EQ(sums(), before);  // no .dax written beside it
  EXPECT_NE(access((folder_ + "/Garden.dax").c_str(), F_OK), 0);
}

// ---- hostile and damaged projects on the command line ----

// Names are bytes from files and folders: whatever they hold, --info prints JSON (bytes that
// are not UTF-8 as U+FFFD) and a name cut to fit is cut between characters.
TEST_F(CommandLineTest, NamesThatAreNotUtf8StillGiveJson) {
  std::string e200;
  for (int i = 0; i < 200; ++i) e200 += "\xc3\xa9";
  struct Case {
    const char *what;
    std::string folderName, fileText;
    bool block;
  };
  const std::string image = "Image4f2a1b001.jpg";
  const Case cases[] = {
      {"block clip name with 0xE9", "Blocks",
       "<header>\n<version>4.4</version>\n</header>\n<clip>\n<name>Caf\xe9</name>\n<framerate>10</framerate>\n"
       "</clip>\n<image>\n<filename>" + image + "</filename>\n<time>100</time>\n</image>\n", true},
      {"Latin-1 folder name", "Caf\xe9", "", false},
      {"200 e-acute clip name", "Long",
       "<?xml version=\"1.0\"?>\n<DAXAnimation>\n<Clips>\n\t<Clip id=\"0\" name=\"" + e200 +
           "\" framerate=\"10.0\" runtime=\"0\" />\n</Clips>\n<Images />\n<Audio />\n</DAXAnimation>\n", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = tmp_.path() + "/" + c.folderName;
    ASSERT_EQ(daxtest::run("cp -r '" + folder_ + "' '" + dir + "'"), 0);
    std::string file = dir + "/" + c.folderName + (c.block ? ".txt" : ".dax");
    daxtest::run("mv '" + dir + "/Garden.dax' '" + dir + "/" + c.folderName + ".dax'");
    if (c.block) {
      unlink((dir + "/" + c.folderName + ".dax").c_str());
    }
    if (!c.fileText.empty()) {
      ASSERT_TRUE(daxtest::writeFile(file, c.fileText));
    }
    int status = -1;
    std::string out = capture(program() + " --info '" + dir + "' 2>" + tmp_.file("err.txt"), &status);
    EXPECT_EQ(status, 0) << readText(tmp_.file("err.txt"));
    nlohmann::json j = nlohmann::json::parse(out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << out;
    if (c.folderName == "Long") {
      std::string name = j["clips"][0]["name"];
      EXPECT_EQ(name, e200.substr(0, 254));  // 127 whole characters of the 255 bytes kept
    } else if (c.block) {
      EXPECT_EQ(j["clips"][1]["name"], "Caf\xef\xbf\xbd");
    } else {
      EXPECT_EQ(j["name"], "Caf\xef\xbf\xbd");
    }
  }
}

// A FIFO where the project names a sound, a picture or the project file itself: nothing
// blocks; the FIFO counts as a missing or unreadable file.
TEST_F(CommandLineTest, FifosNeverBlock) {
  struct Case {
    const char *what, *path;
    int status;
  };
  const Case cases[] = {
      {"sound", "/Audio/Audio00000.mov", 0},
      {"picture", "/Images/Image4f2a1b001.jpg", 0},
      {"project file", "/Garden.dax", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = tmp_.path() + "/Fifo";
    daxtest::run("rm -rf '" + dir + "' && cp -r '" + folder_ + "' '" + dir + "' && mv '" + dir +
                 "/Garden.dax' '" + dir + "/Fifo.dax'");
    std::string path = dir + (std::string(c.path) == "/Garden.dax" ? "/Fifo.dax" : c.path);
    unlink(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    int status = -1;
    // timeout(1) turns a hang into status 124.
    std::string out = capture("timeout 30 " + program() + " --info '" + dir + "' 2>" + tmp_.file("err.txt"),
                              &status);
    EXPECT_EQ(status, c.status) << readText(tmp_.file("err.txt"));
    if (c.status == 0) {
      nlohmann::json j = nlohmann::json::parse(out, nullptr, false);
      ASSERT_FALSE(j.is_discarded()) << out;
      if (std::string(c.what) == "sound") {
        EXPECT_EQ(j["audioTracks"][0]["readable"], false);
      }
      if (std::string(c.what) == "picture") {
        EXPECT_EQ(j["frames"].size(), 0u);
      }
    }
  }
}

// A sound that cannot be decoded is marked in --info and fails --export, naming the file;
// a readable one is marked readable.
TEST_F(CommandLineTest, UnreadableSoundIsNoSilentSuccess) {
  int status = -1;
  nlohmann::json j = nlohmann::json::parse(capture(program() + " --info '" + folder_ + "' 2>/dev/null", &status),
                                           nullptr, false);
  ASSERT_FALSE(j.is_discarded());
  EXPECT_EQ(j["audioTracks"][0]["readable"], true);
  // The same sound cut to its first kilobyte, as a broken download leaves an m4a.
  std::string sound = readText(folder_ + "/Audio/Audio00000.mov");
  ASSERT_TRUE(daxtest::writeFile(folder_ + "/Audio/Audio00000.mov", sound.substr(0, 1024)));
  j = nlohmann::json::parse(capture(program() + " --info '" + folder_ + "' 2>/dev/null", &status), nullptr, false);
  EXPECT_EQ(status, 0);
  ASSERT_FALSE(j.is_discarded());
  EXPECT_EQ(j["audioTracks"][0]["readable"], false);
  std::string movie = tmp_.file("out.mov");
  capture(program() + " --export '" + folder_ + "' --output '" + movie + "' 2>" + tmp_.file("err.txt"), &status);
  EXPECT_EQ(status, 1);
  std::string err = readText(tmp_.file("err.txt"));
  EXPECT_NE(err.find("Audio00000.mov"), std::string::npos) << err;
  EXPECT_NE(access(movie.c_str(), F_OK), 0);
}

// A file-size limit: the export fails with its message instead of dying of SIGXFSZ, leaves no
// partial file, and a movie already there stays as it was.
TEST_F(CommandLineTest, FileSizeLimitIsAnOrdinaryFailure) {
  std::string movie = tmp_.file("out.mov");
  ASSERT_TRUE(daxtest::writeFile(movie, "the old movie"));
  int status = -1;
  capture("ulimit -f 8; " + program() + " --export '" + folder_ + "' --output '" + movie + "' 2>" +
              tmp_.file("err.txt"),
          &status);
  EXPECT_EQ(status, 1) << readText(tmp_.file("err.txt"));
  std::string err = readText(tmp_.file("err.txt"));
  EXPECT_NE(err.find("export to " + movie + " failed"), std::string::npos) << err;
  EXPECT_EQ(readText(movie), "the old movie");
  EXPECT_EQ(capture("ls -A '" + tmp_.path() + "'"), "Garden\nerr.txt\nout.mov\n");
}

// Links in a project folder, each kind in turn: nothing outside the project is opened or
// changed, and the outside picture never reaches the movie.
TEST_F(CommandLineTest, LinksOutOfTheProjectAreNeverFollowed) {
  std::string outside = tmp_.path() + "/outside";
  mkdir(outside.c_str(), 0755);
  ASSERT_TRUE(projtest::writeBytes(outside + "/other.jpg", projtest::solidJpeg(320, 240, 250, 0, 0)));
  ASSERT_TRUE(projtest::writeBytes(outside + "/Image4f2a1b001.jpg", projtest::solidJpeg(320, 240, 0, 0, 250)));
  // A second frame, whose picture each case replaces with a link.
  std::string dax = readText(folder_ + "/Garden.dax");
  size_t at = dax.find("</Images>");
  std::string second = dax.substr(dax.find("\t<Image "), dax.find("/>\n", dax.find("\t<Image ")) + 3 -
                                                             dax.find("\t<Image "));
  size_t name = second.find("Image4f2a1b001.jpg");
  second.replace(name, 18, "Image4f2a1b002.jpg");
  dax.insert(at, second);
  ASSERT_TRUE(daxtest::writeFile(folder_ + "/Garden.dax", dax));
  struct Case {
    const char *what;
    std::string link, to;
    int frames;
  };
  const Case cases[] = {
      {"picture linked to an outside file", "Images/Image4f2a1b002.jpg", outside + "/other.jpg", 1},
      {"picture linked to /etc/passwd", "Images/Image4f2a1b002.jpg", "/etc/passwd", 1},
      {"Images linked to an outside folder", "Images", outside, 0},
      {"dangling link", "Images/Image4f2a1b002.jpg", outside + "/gone.jpg", 1},
      {"link loop", "Images/Image4f2a1b002.jpg", "Image4f2a1b002.jpg", 1},
  };
  bool haveStrace = daxtest::run("strace -o /dev/null true 2>/dev/null") == 0;
  std::string outsideSums = capture("cd '" + outside + "' && md5sum * /etc/passwd");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = tmp_.path() + "/Linked";
    daxtest::run("rm -rf '" + dir + "' && cp -r '" + folder_ + "' '" + dir + "' && mv '" + dir +
                 "/Garden.dax' '" + dir + "/Linked.dax'");
    std::string link = dir + "/" + c.link;
    daxtest::run("rm -rf '" + link + "'");
    ASSERT_EQ(symlink(c.to.c_str(), link.c_str()), 0);
    std::string trace = tmp_.file("trace.txt");
    std::string prefix = haveStrace ? "strace -f -qq -e trace=open,openat,creat,truncate -o '" + trace + "' " : "";
    int status = -1;
    nlohmann::json j = nlohmann::json::parse(
        capture(prefix + program() + " --info '" + dir + "' 2>/dev/null", &status), nullptr, false);
    EXPECT_EQ(status, 0);
    ASSERT_FALSE(j.is_discarded());
    EXPECT_EQ(j["frames"].size(), size_t(c.frames));
    std::string traced = haveStrace ? readText(trace) : "";
    std::string movie = tmp_.file("linked.mov");
    capture(prefix + program() + " --export '" + dir + "' --output '" + movie + "' 2>/dev/null", &status);
    if (haveStrace) traced += readText(trace);
    if (c.frames > 0) {
      EXPECT_EQ(status, 0);
      // Only the project's own green frame: red (the outside picture) never shows.
      std::string px = capture("ffmpeg -v error -i '" + movie + "' -vf scale=1:1 -f rawvideo -pix_fmt rgb24 - | od -An -tu1 -v");
      std::istringstream in(px);
      int v = 0, i = 0, maxRed = 0, pixels = 0;
      while (in >> v) {
        if (i % 3 == 0) maxRed = std::max(maxRed, v), ++pixels;
        ++i;
      }
      EXPECT_GT(pixels, 0) << px;
      EXPECT_LT(maxRed, 100);
      // The frame for its 100 ms, then black under the sound: the linked frame is left out.
      std::vector<int> d = videoDurations(movie);
      ASSERT_EQ(d.size(), 2u);
      EXPECT_EQ(d[0], 100);
    } else {
      EXPECT_EQ(status, 1);  // no frame of its own to export
    }
    for (const char *needle : {"/outside/", "/etc/passwd"}) EXPECT_EQ(traced.find(needle), std::string::npos) << needle;
    EXPECT_EQ(capture("cd '" + outside + "' && md5sum * /etc/passwd"), outsideSums);
    unlink(movie.c_str());
  }
  if (!haveStrace) std::cerr << "strace cannot run here: checked by checksums only\n";
}

// A 3 GB sparse file named as a picture: its size is checked before reading, so opening the
// project never holds it in memory (it took 3.2 GB); the frame counts as unreadable.
TEST_F(CommandLineTest, HugePictureFileIsNotReadWhole) {
  std::string picture = folder_ + "/Images/Image4f2a1b001.jpg";
  std::string head = readText(picture);
  ASSERT_TRUE(daxtest::writeFile(picture, head));
  ASSERT_EQ(truncate(picture.c_str(), 3LL * 1024 * 1024 * 1024), 0);
  int status = -1;
  std::string out = capture("/usr/bin/time -f '%M' -o '" + tmp_.file("rss.txt") + "' " + program() + " --info '" +
                                folder_ + "' 2>/dev/null",
                            &status);
  EXPECT_EQ(status, 0);
  nlohmann::json j = nlohmann::json::parse(out, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << out;
  long peakKB = atol(readText(tmp_.file("rss.txt")).c_str());
  EXPECT_GT(peakKB, 0);
  EXPECT_LT(peakKB, 400L * 1024) << "peak memory " << peakKB << " KB";
}
