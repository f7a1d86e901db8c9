// The document's project operations: new, open, save, autosave, close, with the requests they
// send to the shell (recorded by a scripted handler).
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <cstring>

#include "document/document.h"
#include "project/project_files.h"
#include "project/project_ops.h"
#include "project_fixture.h"

namespace {

// One request as the handler saw it. Text is filled only for alerts and open-file requests, value
// only for the autosave timer and the progress start and set codes; for other codes they stay ""
// and 0, which says nothing about whether data was passed.
struct Request {
  int code;
  std::string text;
  int value;
};

class ProjectOpsTest : public ::testing::Test {
protected:
  void SetUp() override {
    gl_ = std::make_unique<daxtest::GLContext>(64, 64);
    if (!gl_->ok()) GTEST_SKIP() << gl_->why();
    doc_ = (TAVDocument *)calloc(1, sizeof(TAVDocument));
    doc_->request.proc = &ProjectOpsTest::handler;
    doc_->request.cookie = this;
    ComputeCurrentResolution(160, 120);
    TAVProject_setUseGL(1);
  }
  void TearDown() override {
    if (doc_) {
      TAVDocument_closeProject(doc_);
      free(doc_);
    }
  }
  static void handler(TAVDocument *, int code, void *data, void *cookie) {
    auto *self = (ProjectOpsTest *)cookie;
    Request r{code, "", 0};
    if (code == TAV_REQUEST_ALERT_WARNING || code == TAV_REQUEST_ALERT_INFO || code == TAV_REQUEST_OPEN_FILE)
      r.text = (const char *)data;
    else if (data && (code == TAV_REQUEST_AUTOSAVE_TIMER || code == TAV_REQUEST_PROGRESS_START ||
                      code == TAV_REQUEST_PROGRESS_SET))
      r.value = *(int *)data;
    // The shell's main loop, which shows the progress, leaves errno as its own calls set it.
    if (code == TAV_REQUEST_PROGRESS_START || code == TAV_REQUEST_PROGRESS_SET || code == TAV_REQUEST_PROGRESS_STOP)
      errno = EAGAIN;
    self->requests_.push_back(r);
  }
  std::vector<int> codes() const {
    std::vector<int> v;
    for (auto &r : requests_) v.push_back(r.code);
    return v;
  }
  // A project folder with n frames of 100 ms written as XML by the model itself.
  std::string makeProject(const std::string &name, int n, int groupOfFirst = 0) {
    std::string folder = tmp_.path() + "/" + name;
    TAVDocument_newProject(doc_, folder.c_str());
    for (int i = 0; i < n; ++i) {
      std::string f = "Image" + std::to_string(i) + ".jpg";
      projtest::writeBytes(folder + "/Images/" + f, projtest::solidJpeg(160, 120, uint8_t(i * 9), 0, 0));
      TAVProject_appendFrame(doc_->project, 100, 0, f.c_str(), f.c_str(), "", 0, nullptr, nullptr, "",
                             i < 3 ? groupOfFirst : 0, i - 1, nullptr);
    }
    TAVDocument_save(doc_, folder.c_str());
    TAVDocument_closeProject(doc_);
    requests_.clear();
    return folder;
  }
  void open(const std::string &folder, const std::string &file) {
    FILE *f = TAVDocument_openFile(doc_, folder.c_str(), file.c_str());
    ASSERT_NE(f, nullptr);
    TAVDocument_openProject(doc_, f, folder.c_str(), file.c_str());
  }
  daxtest::TempDir tmp_;
  std::unique_ptr<daxtest::GLContext> gl_;
  TAVDocument *doc_ = nullptr;
  std::vector<Request> requests_;
};

// stat follows links, so a link to a folder counts as a folder here.
bool isDir(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

TEST_F(ProjectOpsTest, NewProject) {
  std::string folder = tmp_.path() + "/Test";
  TAVDocument_newProjectAtSize(doc_, folder.c_str(), 640, 480);
  ASSERT_NE(doc_->project, nullptr);
  // The empty string checks the project folder itself, the others the three folders made inside
  // it.
  for (const char *sub : {"", "/Audio", "/Data", "/Images"}) EXPECT_TRUE(isDir(folder + sub)) << sub;
  EXPECT_STREQ(doc_->project->name, "Test");
  EXPECT_EQ(doc_->timeline.selectionStart, -1);
  EXPECT_EQ(doc_->project->modified, 0);
  // The rate control's position is a share of 30 frames a second: a new project runs at 10, giving
  // a third. The same 10 stands as framerate in the XML below.
  EXPECT_FLOAT_EQ(doc_->framerateControl.position, 10.0f / 30.0f);
  // The whole file is compared, so a change of attribute order, indentation or line ends fails
  // here. A 640 x 480 project carries no width or height attribute, which
  // OpeningTakesTheFramesSizeFromTheFile also relies on.
  EXPECT_EQ(projtest::readText(folder + "/Test.dax"),
            "<?xml version=\"1.0\"?>\n<DAXAnimation>\n<Clips>\n"
            "\t<Clip id=\"0\" name=\"clip0\" framerate=\"10.000000\" runtime=\"0\" />\n"
            "</Clips>\n<Images />\n<Audio />\n</DAXAnimation>\n");
  // Close stops the timer first; the new project starts it at the end.
  ASSERT_GE(requests_.size(), 2u);
  EXPECT_EQ(requests_.front().code, TAV_REQUEST_AUTOSAVE_TIMER);
  EXPECT_EQ(requests_.front().value, 0);
  EXPECT_EQ(requests_.back().code, TAV_REQUEST_AUTOSAVE_TIMER);
  EXPECT_EQ(requests_.back().value, 1);
}

TEST_F(ProjectOpsTest, NewProjectWhereNoFolderCanBeMade) {
  // A path that runs through a plain file cannot be created by anyone, root included, whereas a
  // folder without write permission would not stop root.
  ASSERT_TRUE(daxtest::writeFile(tmp_.file("plain-file"), "x"));
  std::string path = tmp_.file("plain-file") + "/Proj";
  TAVDocument_newProject(doc_, path.c_str());
  EXPECT_EQ(doc_->project, nullptr);
  ASSERT_FALSE(requests_.empty());
  EXPECT_EQ(requests_.back().code, TAV_REQUEST_ALERT_WARNING);
  EXPECT_EQ(requests_.back().text, "Error creating project at " + path + ". Illegal characters?");
}

TEST_F(ProjectOpsTest, OpenFileChecksTheType) {
  // A wrong extension, none at all, and .dax in the middle of the name: only the end of the name
  // counts.
  for (const char *name : {"notes.rtf", "noextension", "x.dax.bak"}) {
    SCOPED_TRACE(name);
    requests_.clear();
    EXPECT_EQ(TAVDocument_openFile(doc_, tmp_.path().c_str(), name), nullptr);
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].text, "The file opened was not a valid project file type!");
  }
  requests_.clear();
  // A valid type whose file does not exist also gives null, but without an alert, so a caller
  // cannot take null to mean that the user was told.
  EXPECT_EQ(TAVDocument_openFile(doc_, tmp_.path().c_str(), "absent.dax"), nullptr);
  EXPECT_TRUE(requests_.empty());
}

TEST_F(ProjectOpsTest, ZoomOnOpen) {
  struct Case { int32_t n; float zoom; };
  // Up to 10 frames the zoom is 1. Above that it is 10 / n at three decimals, so 11 gives 0.909
  // and 3000 gives 0.003, and it does not fall below 0.001: 100000 frames would come to 0.0001 and
  // still get 0.001.
  static const Case cases[] = {{0, 1}, {7, 1}, {10, 1}, {11, 0.909f}, {25, 0.4f}, {3000, 0.003f},
                               {20000, 0.001f}, {100000, 0.001f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_FLOAT_EQ(TAV_openZoom(c.n), c.zoom);
  }
  std::string folder = makeProject("Zoom", 25);
  open(folder, "Zoom.dax");
  ASSERT_NE(doc_->project, nullptr);
  EXPECT_EQ(doc_->project->firstClip->frameCount, 25);
  EXPECT_FLOAT_EQ(doc_->timelineScale.position, 0.4f);
  EXPECT_FLOAT_EQ(doc_->timelineScale.percentVisible, 0.4f);
  // The opening tick shows the zoomed part: 40 % of the 2.5 s.
  EXPECT_EQ(doc_->timeline.visibleTimeRange, 1000);
  // An opened project with frames starts with the first one selected, where the new, empty project
  // above has -1.
  EXPECT_EQ(doc_->timeline.selectionStart, 0);
  EXPECT_EQ(doc_->project->firstClip->runtime, 2500);
  // Opening sets zoom, selection and current frame, yet none of this may count as an edit, or the
  // autosave would write an untouched project.
  EXPECT_EQ(doc_->project->modified, 0);
  EXPECT_EQ(doc_->playback.currentFrame, doc_->project->firstClip->firstFrame);
  // Playback and onion skinning each hold their own pointer to the current frame, and opening must
  // set both to the same one.
  EXPECT_EQ(doc_->onionSkinning.currentFrame, doc_->playback.currentFrame);
}

// The old text format has to be written by hand here, since the model saves only XML. The test
// follows one such project through conversion: open the text, find a .dax beside it, then open
// that .dax by itself.
TEST_F(ProjectOpsTest, BlockFormatOpenLeavesXmlBesideIt) {
  std::string folder = tmp_.path() + "/Old";
  mkdir(folder.c_str(), 0755);
  mkdir((folder + "/Images").c_str(), 0755);
  mkdir((folder + "/Audio").c_str(), 0755);
  std::string text = "<header>\n<version>4.2</version>\n<imageCount>2</imageCount>\n</header>\n";
  for (int i = 0; i < 2; ++i) {
    std::string f = "Image" + std::to_string(i) + ".jpg";
    projtest::writeBytes(folder + "/Images/" + f, projtest::solidJpeg(160, 120, 50, 50, 50));
    // Times in this format are in seconds: 0.2 becomes a visibleTime of 200 ms in the checks
    // below.
    text += "<image>\n<filename>" + f + "</filename>\n<time>0.2</time>\n</image>\n";
  }
  ASSERT_TRUE(daxtest::writeFile(folder + "/Old.txt", text));
  open(folder, "Old.txt");
  ASSERT_NE(doc_->project, nullptr);
  EXPECT_EQ(doc_->project->firstClip->frameCount, 2);
  std::vector<int> progress;
  for (auto &r : requests_)
    if (r.code >= 21 && r.code <= 23) progress.push_back(r.code);
  // One 21 to begin, a 22 for each of the two images, and one 23 to end.
  EXPECT_EQ(progress, (std::vector<int>{21, 22, 22, 23}));
  for (auto &r : requests_) {
    if (r.code == 21) {
      EXPECT_EQ(r.value, 2);  // the header's image count
    }
  }
  std::string dax = projtest::readText(folder + "/Old.dax");
  EXPECT_NE(dax.find("visibleTime=\"200\""), std::string::npos);
  // The conversion adds a file; the old one must keep its bytes.
  EXPECT_EQ(projtest::readText(folder + "/Old.txt"), text);
  TAVDocument_closeProject(doc_);
  // The second open reads only the converted file, so the frame count and the 200 ms prove that
  // the XML holds everything by itself.
  open(folder, "Old.dax");
  ASSERT_NE(doc_->project, nullptr);
  EXPECT_EQ(doc_->project->firstClip->frameCount, 2);
  EXPECT_EQ(doc_->project->firstClip->firstFrame->visibleTime, 200);
}

TEST_F(ProjectOpsTest, DamagedProjectIsNotOpenedNorOverwritten) {
  std::string folder = makeProject("Broken", 2);
  std::string good = projtest::readText(folder + "/Broken.dax");
  // Forty bytes are more than the closing root tag, which takes 16 with its newline, so the XML
  // ends with elements still open.
  std::string cut = good.substr(0, good.size() - 40);
  ASSERT_TRUE(daxtest::writeFile(folder + "/Broken.dax", cut));
  open(folder, "Broken.dax");
  EXPECT_EQ(doc_->project, nullptr);
  // Opening normally saves straight away. Here that save would replace the damaged file, perhaps
  // the user's only copy, with whatever little was read.
  EXPECT_EQ(projtest::readText(folder + "/Broken.dax"), cut);
}

TEST_F(ProjectOpsTest, OpenWhereNothingCanBeWrittenChangesNothing) {
  std::string folder = makeProject("Locked", 3);
  // One picture of another size would be rewritten, and the file re-saved, if writes worked.
  projtest::writeBytes(folder + "/Images/Image1.jpg", projtest::solidJpeg(90, 70, 1, 2, 3));
  std::string listCmd = "cd " + folder + " && find . -type f -exec md5sum {} + | sort";
  daxtest::run(listCmd + " > " + tmp_.file("before.txt"));
  daxtest::FileSizeLimit limit(0);
  ASSERT_TRUE(limit.ok());
  bool nonRoot = geteuid() != 0;
  if (nonRoot) chmod(folder.c_str(), 0555), chmod((folder + "/Images").c_str(), 0555);
  open(folder, "Locked.dax");
  bool opened = doc_->project != nullptr;
  if (opened) {
    doc_->project->modified = 1;  // an edit, then the timer and the user both try to save
    TAVDocument_autosave(doc_);
    TAVDocument_save(doc_, folder.c_str());
  }
  limit.lift();
  if (nonRoot) chmod(folder.c_str(), 0755), chmod((folder + "/Images").c_str(), 0755);
  ASSERT_TRUE(opened);
  EXPECT_EQ(doc_->project->firstClip->frameCount, 3);
  EXPECT_EQ(doc_->project->modified, 1);  // the saves could not happen
  daxtest::run(listCmd + " > " + tmp_.file("after.txt"));
  EXPECT_EQ(projtest::readText(tmp_.file("after.txt")), projtest::readText(tmp_.file("before.txt")));
}

// A project copied without its empty folders gets them back when opened, so what the studio
// keeps there (drawing histories, recordings) has a place; the frames are all there.
TEST_F(ProjectOpsTest, OpeningMakesTheMissingFolders) {
  std::string folder = makeProject("Copied", 2);
  ASSERT_EQ(rmdir((folder + "/Audio").c_str()), 0);
  ASSERT_EQ(daxtest::run("rm -rf '" + folder + "/Data'"), 0);
  open(folder, "Copied.dax");
  ASSERT_NE(doc_->project, nullptr);
  EXPECT_EQ(doc_->project->firstClip->frameCount, 2);
  for (const char *sub : {"/Audio", "/Data", "/Images"}) EXPECT_TRUE(isDir(folder + sub)) << sub;
  const unsigned char history[4] = {1, 2, 3, 4};
  EXPECT_EQ(TAVProjectFile_replace(folder.c_str(), "Data/h_Image0.slg", history, sizeof history, TAV_REPLACE_SYNC), 0);
}

TEST_F(ProjectOpsTest, AutosaveOnlyWhenModified) {
  std::string folder = makeProject("Auto", 1);
  open(folder, "Auto.dax");
  ASSERT_NE(doc_->project, nullptr);
  // The deleted file serves as the probe: if it comes back, the autosave has written.
  unlink((folder + "/Auto.dax").c_str());
  TAVDocument_autosave(doc_);
  EXPECT_NE(access((folder + "/Auto.dax").c_str(), F_OK), 0);
  doc_->project->modified = 1;
  TAVDocument_autosave(doc_);
  EXPECT_EQ(access((folder + "/Auto.dax").c_str(), F_OK), 0);
  // A successful save clears the mark, so the next timer tick has nothing to do.
  EXPECT_EQ(doc_->project->modified, 0);
}

TEST_F(ProjectOpsTest, CloseResetsTheStudio) {
  std::string folder = makeProject("Closing", 1);
  open(folder, "Closing.dax");
  doc_->volumeControl.position = 0.1f;
  // These values are set away from their defaults on purpose, so the checks after closing can tell
  // a reset from a field nobody touched.
  doc_->volumeControl.volume = 20;
  doc_->timelapse.inProgress = 1;
  doc_->onionSkinning.enabled = 0;
  requests_.clear();
  TAVDocument_closeProject(doc_);
  EXPECT_EQ(doc_->project, nullptr);
  EXPECT_FLOAT_EQ(doc_->volumeControl.position, 0.8f);
  // The volume is the position on a scale of 255: 0.8 x 255 = 204.
  EXPECT_FLOAT_EQ(doc_->volumeControl.volume, 204.0f);
  EXPECT_EQ(doc_->timelapse.inProgress, 0);
  EXPECT_EQ(doc_->onionSkinning.enabled, 1);
  EXPECT_EQ(doc_->playback.currentFrameNumber, -1);
  EXPECT_EQ(doc_->playback.currentFrame, nullptr);
  ASSERT_FALSE(requests_.empty());
  // The autosave timer is stopped before anything else, so it cannot fire while the project is
  // being taken down.
  EXPECT_EQ(requests_[0].code, TAV_REQUEST_AUTOSAVE_TIMER);
  EXPECT_EQ(requests_[0].value, 0);
}

TEST_F(ProjectOpsTest, ExportMenuItems) {
  std::string folder = makeProject("Show", 3);
  open(folder, "Show.dax");
  ASSERT_NE(doc_->project, nullptr);

  // A preset that does not exist makes the export fail. The setting outlasts the call, so it is
  // cleared before the first ASSERT, which could otherwise return with it still in place.
  TAV_setExportPresetName("absent_preset.rtm");
  requests_.clear();
  EXPECT_EQ(TAVDocument_exportAndShow(doc_), 0);
  TAV_setExportPresetName(nullptr);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].code, TAV_REQUEST_ALERT_WARNING);
  EXPECT_EQ(requests_[0].text,
            "DAX Animation failed to export your animation, please correct your project and try again.");

  requests_.clear();
  EXPECT_EQ(TAVDocument_exportAndShow(doc_), 1);
  ASSERT_FALSE(requests_.empty());
  EXPECT_EQ(requests_.back().code, TAV_REQUEST_OPEN_FILE);
  EXPECT_EQ(requests_.back().text, folder + "/Show.mov");
  std::vector<int> progress;
  for (auto &r : requests_)
    if (r.code >= 21 && r.code <= 23) progress.push_back(r.code);
  // Start, at least one step, end. The number of steps in between is left open.
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.front(), 21);
  EXPECT_EQ(progress.back(), 23);

  requests_.clear();
  std::string chosen = tmp_.file("chosen.mov");
  // Here the caller names the file, where exportAndShow takes the project's folder and name.
  TAVDocument_export(doc_, chosen.c_str());
  EXPECT_EQ(access(chosen.c_str(), F_OK), 0);
  ASSERT_FALSE(requests_.empty());
  EXPECT_EQ(requests_.back().code, TAV_REQUEST_OPEN_FILE);
  EXPECT_EQ(requests_.back().text, chosen);

  // A PNG sequence is shown by its first picture; a failed export shows nothing and says so.
  TAVExportChoices choices;
  TAV_defaultExportChoices(doc_->project, &choices);
  choices.container = TAV_EXPORT_PNG;
  choices.rate = 10;
  TAV_setExportChoices(&choices);
  requests_.clear();
  TAVDocument_export(doc_, tmp_.file("seq.png").c_str());
  ASSERT_FALSE(requests_.empty());
  EXPECT_EQ(requests_.back().code, TAV_REQUEST_OPEN_FILE);
  // The given name is only a pattern for a sequence: seq.png becomes seq_00001.png for the first
  // picture.
  EXPECT_EQ(requests_.back().text, tmp_.file("seq_00001.png"));
  EXPECT_EQ(access(tmp_.file("seq_00001.png").c_str(), F_OK), 0);
  requests_.clear();
  TAVDocument_export(doc_, tmp_.file("no/such/folder/seq.png").c_str());
  ASSERT_FALSE(requests_.empty());
  EXPECT_EQ(requests_.back().code, TAV_REQUEST_ALERT_WARNING);
  for (auto &r : requests_) EXPECT_NE(r.code, TAV_REQUEST_OPEN_FILE);
  TAV_setExportChoices(nullptr);
}

// Export to Workspace writes into the project's own folder, whatever file the export panel
// wrote last (another project's movie, a picture on the desktop), in the panel's format.
TEST_F(ProjectOpsTest, ExportToWorkspaceIgnoresThePanelsLastFile) {
  std::string folder = makeProject("Here", 2);
  open(folder, "Here.dax");
  ASSERT_NE(doc_->project, nullptr);
  const std::string elsewhere = tmp_.file("elsewhere.gif");
  ASSERT_TRUE(daxtest::writeFile(elsewhere, "someone else's picture"));
  TAVExportChoices choices;
  TAV_defaultExportChoices(doc_->project, &choices);
  choices.container = TAV_EXPORT_GIF;
  TAV_setExportChoices(&choices);
  TAVDocument_export(doc_, elsewhere.c_str());  // as the panel does; it writes elsewhere.gif
  // The panel's export has just replaced this file, so the marker text is written again. From here
  // on, only exportToWorkspace could change it.
  ASSERT_TRUE(daxtest::writeFile(elsewhere, "someone else's picture"));
  requests_.clear();
  EXPECT_EQ(TAVDocument_exportToWorkspace(doc_), 1);
  TAV_setExportChoices(nullptr);
  EXPECT_TRUE(projtest::readText(elsewhere) == "someone else's picture") << "written over the panel's last file";
  EXPECT_EQ(access((folder + "/Here.gif").c_str(), F_OK), 0) << "no movie in the project folder";
  ASSERT_FALSE(requests_.empty());
  // Export to Workspace ends with a message to the user, not with a request to open the file.
  EXPECT_EQ(requests_.back().code, TAV_REQUEST_ALERT_INFO);
}

// The panel's choices (a width in pixels, a size) belong to the project they were made for:
// the next project's panel and Export to Workspace start from that project's own.
TEST_F(ProjectOpsTest, ExportChoicesGoWithTheProject) {
  std::string folder = makeProject("Wide", 2);
  open(folder, "Wide.dax");
  ASSERT_NE(doc_->project, nullptr);
  TAVExportChoices choices;
  TAV_defaultExportChoices(doc_->project, &choices);
  choices.container = TAV_EXPORT_GIF;
  choices.width = 1920;
  TAV_setExportChoices(&choices);
  TAVDocument_closeProject(doc_);
  // Closing must drop the choices: a width of 1920 picked for this project would otherwise be
  // applied to the next one, whatever its frame size.
  EXPECT_EQ(TAV_exportChoices(), nullptr) << "the last project's export choices outlived it";
  TAV_setExportChoices(nullptr);
}

// Exporting into the project folder keeps the last movie until a new one is complete, and
// never writes through a link of the movie's name.
TEST_F(ProjectOpsTest, ExportKeepsTheOldMovieUntilTheNewOneIsDone) {
  std::string folder = makeProject("Keep", 2);
  open(folder, "Keep.dax");
  ASSERT_NE(doc_->project, nullptr);
  const std::string movie = folder + "/Keep.mov";
  ASSERT_TRUE(daxtest::writeFile(movie, "the last movie"));
  TAV_setExportPresetName("absent_preset.rtm");
  // The failing export comes first, while the marker text stands in for the last good movie.
  EXPECT_EQ(TAVDocument_exportAndShow(doc_), 0);
  TAV_setExportPresetName(nullptr);
  EXPECT_EQ(projtest::readText(movie), "the last movie") << "a failed export lost the old movie";

  const std::string outside = tmp_.file("outside.mov");
  ASSERT_TRUE(daxtest::writeFile(outside, "not the studio's"));
  ASSERT_EQ(unlink(movie.c_str()), 0);
  // The movie's name now leads to a file outside the project. Opening that name for writing would
  // follow the link and overwrite the target.
  ASSERT_EQ(symlink(outside.c_str(), movie.c_str()), 0);
  EXPECT_EQ(TAVDocument_exportAndShow(doc_), 1);
  EXPECT_EQ(projtest::readText(outside), "not the studio's");
  struct stat st;
  // lstat looks at the name itself where stat would follow a link, so a regular file here means
  // the link was replaced. The size rules out the 16 byte marker text.
  ASSERT_EQ(lstat(movie.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_GT(st.st_size, 1000);

  // A folder of that name is not replaced, and the export says it failed.
  ASSERT_EQ(unlink(movie.c_str()), 0);
  ASSERT_EQ(mkdir(movie.c_str(), 0755), 0);
  requests_.clear();
  EXPECT_EQ(TAVDocument_exportAndShow(doc_), 0);
  ASSERT_EQ(lstat(movie.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  ASSERT_FALSE(requests_.empty());
  EXPECT_EQ(requests_.back().code, TAV_REQUEST_ALERT_WARNING);
}

// A save the disk cannot take (the file size limit cuts it off) leaves the last saved file,
// keeps the project unsaved and tells the user why; the next save that fits is quiet.
TEST_F(ProjectOpsTest, ASaveThatFailsSaysSo) {
  std::string folder = makeProject("Full", 2);
  open(folder, "Full.dax");
  ASSERT_NE(doc_->project, nullptr);
  const std::string saved = projtest::readText(folder + "/Full.dax");
  doc_->project->firstClip->framerate = 24;
  doc_->project->modified = 1;
  requests_.clear();
  daxtest::FileSizeLimit limit(256);
  ASSERT_TRUE(limit.ok());
  TAVDocument_save(doc_, folder.c_str());
  limit.lift();
  EXPECT_EQ(projtest::readText(folder + "/Full.dax"), saved);
  EXPECT_EQ(doc_->project->modified, 1);
  std::vector<std::string> alerts;
  for (auto &r : requests_)
    if (r.code == TAV_REQUEST_ALERT_WARNING) alerts.push_back(r.text);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], "The project could not be saved in " + folder + ": " + strerror(EFBIG) +
                           ". The project file is as it was at the last save. Make room on the disk, then "
                           "save again.");
  requests_.clear();
  TAVDocument_save(doc_, folder.c_str());
  EXPECT_EQ(doc_->project->modified, 0);
  EXPECT_NE(projtest::readText(folder + "/Full.dax").find("framerate=\"24.000000\""), std::string::npos);
  for (auto &r : requests_) EXPECT_NE(r.code, TAV_REQUEST_ALERT_WARNING) << r.text;
}

// An export cut off by the file size limit (as a full disk or a small file system cuts it
// off) says why and where, from each way the studio exports, and leaves the old movie and the
// project as they were; one that fails for another reason keeps the usual words.
TEST_F(ProjectOpsTest, AnExportTheDiskCannotHoldSaysWhy) {
  std::string folder = makeProject("Cut", 3);
  open(folder, "Cut.dax");
  ASSERT_NE(doc_->project, nullptr);
  const std::string movie = folder + "/Cut.mov";
  ASSERT_TRUE(daxtest::writeFile(movie, "the last movie"));
  const std::string dax = projtest::readText(folder + "/Cut.dax");
  const std::string chosen = tmp_.file("chosen.mov");
  struct Way { const char *what; std::function<int()> run; std::string destination; };
  const Way ways[] = {
      {"export and show", [&] { return TAVDocument_exportAndShow(doc_); }, movie},
      {"to the workspace", [&] { return TAVDocument_exportToWorkspace(doc_); }, movie},
      {"to a chosen file", [&] { TAVDocument_export(doc_, chosen.c_str()); return 0; }, chosen},
  };
  for (const Way &w : ways) {
    SCOPED_TRACE(w.what);
    requests_.clear();
    daxtest::FileSizeLimit limit(1024);
    ASSERT_TRUE(limit.ok());
    EXPECT_EQ(w.run(), 0);
    limit.lift();
    std::vector<std::string> alerts;
    for (auto &r : requests_)
      if (r.code == TAV_REQUEST_ALERT_WARNING) alerts.push_back(r.text);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Your movie could not be exported to " + w.destination +
                             ": the movie would be larger than a file there can be. The project and any "
                             "movie exported before are as they were; make room on the disk, or choose "
                             "another place, and export again.");
    EXPECT_EQ(projtest::readText(movie), "the last movie");
    EXPECT_NE(access(chosen.c_str(), F_OK), 0);
    EXPECT_EQ(projtest::readText(folder + "/Cut.dax"), dax);
  }
  // Without a preset the failure has nothing to do with the disk.
  TAV_setExportPresetName("absent_preset.rtm");
  requests_.clear();
  EXPECT_EQ(TAVDocument_exportAndShow(doc_), 0);
  TAV_setExportPresetName(nullptr);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].text,
            "DAX Animation failed to export your animation, please correct your project and try again.");
}

// A file that does not parse is found before anything is closed: the open project stays open
// and unchanged, one alert names the file, and nothing is written anywhere.
TEST_F(ProjectOpsTest, UnreadableFileLeavesTheOpenProjectOpen) {
  std::string good = makeProject("Good", 2);
  std::string bad = makeProject("Bad", 1);
  std::string text = projtest::readText(bad + "/Bad.dax");
  struct Damage {
    const char *what;
    std::string bytes;
  };
  std::string random;
  // Looks random but is the same on every run, so a failure can be repeated: the bytes begin 13,
  // 151.
  for (int i = 0; i < 4096; ++i) random += char((i * 7919 + 13) % 251);
  const Damage damages[] = {
      {"random bytes", random},
      {"truncated XML", text.substr(0, text.size() / 2)},
      {"XML that is not a project", "<?xml version=\"1.0\"?>\n<svg><rect/></svg>\n"},
      {"empty", ""},
  };
  for (const Damage &d : damages) {
    SCOPED_TRACE(d.what);
    ASSERT_TRUE(daxtest::writeFile(bad + "/Bad.dax", d.bytes));
    // The good project is opened afresh in each round, so every kind of damage meets the same
    // starting state.
    open(good, "Good.dax");
    ASSERT_NE(doc_->project, nullptr);
    TAVProject *before = doc_->project;
    // Names, sizes and times to the nanosecond: even a file rewritten with the same bytes, or a
    // temporary made and removed again, shows up, the latter through its folder's time.
    std::string listCmd = "cd " + tmp_.path() + " && find . -exec ls -ld --time-style=+%s.%N {} + | sort";
    // The list goes beside the temporary folder, since writing it inside would change the very
    // listing being compared. The process id keeps test runs going on at the same time apart.
    daxtest::run(listCmd + " > " + tmp_.file("../before-" + std::to_string(getpid()) + ".txt"));
    requests_.clear();
    open(bad, "Bad.dax");
    // The pointer is compared, not just the contents: closing the project and loading it again
    // would not pass as leaving it open.
    EXPECT_EQ(doc_->project, before);
    EXPECT_EQ(doc_->project->firstClip->frameCount, 2);
    std::vector<std::string> alerts;
    for (auto &r : requests_)
      if (r.code == TAV_REQUEST_ALERT_WARNING) alerts.push_back(r.text);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find(bad + "/Bad.dax"), std::string::npos) << alerts[0];
    EXPECT_NE(alerts[0].find("cannot be read"), std::string::npos) << alerts[0];
    EXPECT_EQ(codes(), std::vector<int>{TAV_REQUEST_ALERT_WARNING});  // no timer stopped, nothing else
    daxtest::run(listCmd + " > " + tmp_.file("../after-" + std::to_string(getpid()) + ".txt"));
    EXPECT_EQ(projtest::readText(tmp_.file("../after-" + std::to_string(getpid()) + ".txt")),
              projtest::readText(tmp_.file("../before-" + std::to_string(getpid()) + ".txt")));
    EXPECT_EQ(projtest::readText(bad + "/Bad.dax"), d.bytes);
  }
  // These two lie outside the temporary folder, so the test has to remove them itself.
  unlink(tmp_.file("../before-" + std::to_string(getpid()) + ".txt").c_str());
  unlink(tmp_.file("../after-" + std::to_string(getpid()) + ".txt").c_str());
}

// A recorded frame size no project can have (too thin, too many pixels, odd, none at all)
// counts as no record: the project opens at its pictures' size and not one of them is
// rewritten; the file then records that size.
TEST_F(ProjectOpsTest, AnUnusableRecordedSizeLeavesThePicturesAlone) {
  const char *attributes[] = {" width=\"16\" height=\"4000\"", " width=\"7680\" height=\"7680\"",
                              " width=\"801\" height=\"601\"", " width=\"0\" height=\"0\"",
                              " width=\"800px\" height=\"600\""};
  int n = 0;
  for (const char *attrs : attributes) {
    SCOPED_TRACE(attrs);
    std::string name = "Sized" + std::to_string(n++);
    std::string folder = tmp_.path() + "/" + name;
    for (const char *sub : {"", "/Images", "/Audio", "/Data"}) mkdir((folder + sub).c_str(), 0755);
    std::vector<std::string> pictures;
    for (int i = 0; i < 2; ++i) {
      auto bytes = projtest::solidJpeg(800, 600, uint8_t(90 * i), 40, 0);
      pictures.emplace_back(bytes.begin(), bytes.end());
      ASSERT_TRUE(projtest::writeBytes(folder + "/Images/F" + std::to_string(i) + ".jpg", bytes));
    }
    ASSERT_TRUE(daxtest::writeFile(
        folder + "/" + name + ".dax",
        std::string("<?xml version=\"1.0\"?>\n<DAXAnimation") + attrs +
            ">\n<Clips>\n\t<Clip id=\"0\" name=\"clip0\" framerate=\"10.000000\" runtime=\"200\" />\n"
            "</Clips>\n<Images>\n\t<Image clip_id=\"0\" fileName=\"F0.jpg\" visibleTime=\"100\" />\n"
            "\t<Image clip_id=\"0\" fileName=\"F1.jpg\" visibleTime=\"100\" />\n</Images>\n"
            "<Audio />\n</DAXAnimation>\n"));
    open(folder, name + ".dax");
    ASSERT_NE(doc_->project, nullptr);
    EXPECT_EQ(doc_->project->width, 800);
    EXPECT_EQ(doc_->project->height, 600);
    EXPECT_EQ(gCurrentCameraResW, 800);
    EXPECT_EQ(doc_->project->firstClip->frameCount, 2);
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(projtest::readText(folder + "/Images/F" + std::to_string(i) + ".jpg"), pictures[i]) << i;
    TAVDocument_closeProject(doc_);
    EXPECT_NE(projtest::readText(folder + "/" + name + ".dax").find("<DAXAnimation width=\"800\" height=\"600\">"),
              std::string::npos);
  }
  ComputeCurrentResolution(160, 120);
}

// A picture of another size than the project's is brought to it on opening, but one that
// decodes only in part (cut short, or with damaged data) is not written over with what could
// be read of it: it is shown from memory and its file stays as it was.
TEST_F(ProjectOpsTest, ADamagedPictureIsNotRewritten) {
  std::string folder = tmp_.path() + "/Damaged";
  TAVDocument_newProjectAtSize(doc_, folder.c_str(), 800, 600);
  ASSERT_NE(doc_->project, nullptr);
  auto whole = projtest::solidJpeg(320, 240, 200, 30, 30);
  auto cut = projtest::solidJpeg(320, 240, 30, 200, 30);
  cut.resize(cut.size() * 2 / 3);
  // A header claiming more pixels than are ever decoded: no picture, and no memory spent on it.
  auto absurd = projtest::claimedSizeJpeg(65000, 65000);
  const std::vector<uint8_t> pictures[] = {whole, cut, absurd};
  for (int i = 0; i < 3; ++i) {
    std::string f = "P" + std::to_string(i) + ".jpg";
    ASSERT_TRUE(projtest::writeBytes(folder + "/Images/" + f, pictures[i]));
    TAVProject_appendFrame(doc_->project, 100, 1328159488, f.c_str(), f.c_str(), "", 0, nullptr, nullptr, "",
                           0, i - 1, nullptr);
  }
  TAVDocument_save(doc_, folder.c_str());
  TAVDocument_closeProject(doc_);
  // The whole picture was brought to 800 x 600 when it was added; the cut one was not.
  int w = 0, h = 0;
  std::string first = projtest::readText(folder + "/Images/P0.jpg");
  ASSERT_TRUE(tavjpeg::pictureSize((const uint8_t *)first.data(), first.size(), &w, &h));
  EXPECT_EQ(w, 800);
  const std::string cutText(cut.begin(), cut.end());
  EXPECT_EQ(projtest::readText(folder + "/Images/P1.jpg"), cutText);

  open(folder, "Damaged.dax");
  ASSERT_NE(doc_->project, nullptr);
  ASSERT_EQ(doc_->project->firstClip->frameCount, 3);
  TAVFrame *second = doc_->project->firstClip->firstFrame->next;
  EXPECT_GE(second->QTMediaTime, 0);  // shown, at the project's size
  EXPECT_EQ(second->width, 800);
  EXPECT_EQ(second->next->QTMediaTime, -1);  // holds its time, without a picture
  EXPECT_EQ(doc_->project->runtime, 300);
  TAVDocument_closeProject(doc_);
  EXPECT_EQ(projtest::readText(folder + "/Images/P1.jpg"), cutText);
  EXPECT_EQ(projtest::readText(folder + "/Images/P2.jpg"), std::string(absurd.begin(), absurd.end()));
  ComputeCurrentResolution(160, 120);
}

// A project whose first picture is larger than any frame (a file without a recorded size,
// so the picture would set it) is not opened: every picture would be rewritten at another
// size. The user is told why; the open project stays open and nothing is written anywhere.
TEST_F(ProjectOpsTest, PicturesNoFrameHoldsLeaveTheProjectAsItIs) {
  std::string good = makeProject("Good", 2);
  std::string big = makeProject("Big", 2);
  std::string text = projtest::readText(big + "/Big.dax");
  const std::string attrs = " width=\"160\" height=\"120\"";
  ASSERT_NE(text.find(attrs), std::string::npos);
  text.erase(text.find(attrs), attrs.size());
  ASSERT_TRUE(daxtest::writeFile(big + "/Big.dax", text));
  struct Picture { const char *what; std::vector<uint8_t> bytes; const char *size; };
  const Picture pictures[] = {
      {"12000 x 9000", projtest::claimedSizeJpeg(12000, 9000), "12000 x 9000"},
      {"too wide", projtest::solidJpeg(3000, 600, 1, 2, 3), "3000 x 600"},
  };
  const std::string listCmd = "cd " + tmp_.path() + " && find . -exec ls -ld --time-style=+%s.%N {} + | sort";
  const std::string beforeList = tmp_.file("../before-" + std::to_string(getpid()) + ".txt");
  const std::string afterList = tmp_.file("../after-" + std::to_string(getpid()) + ".txt");
  for (const Picture &p : pictures) {
    SCOPED_TRACE(p.what);
    ASSERT_TRUE(projtest::writeBytes(big + "/Images/Image0.jpg", p.bytes));
    open(good, "Good.dax");
    ASSERT_NE(doc_->project, nullptr);
    TAVProject *before = doc_->project;
    daxtest::run(listCmd + " > " + beforeList);
    requests_.clear();
    open(big, "Big.dax");
    EXPECT_EQ(doc_->project, before);
    EXPECT_EQ(gCurrentCameraResW, 160);
    EXPECT_EQ(codes(), std::vector<int>{TAV_REQUEST_ALERT_WARNING});
    ASSERT_FALSE(requests_.empty());
    EXPECT_NE(requests_[0].text.find(big + "/Big.dax"), std::string::npos) << requests_[0].text;
    EXPECT_NE(requests_[0].text.find(std::string("first picture is ") + p.size + " pixels"), std::string::npos)
        << requests_[0].text;
    EXPECT_NE(requests_[0].text.find("Nothing was changed."), std::string::npos) << requests_[0].text;
    daxtest::run(listCmd + " > " + afterList);
    EXPECT_EQ(projtest::readText(afterList), projtest::readText(beforeList));
    EXPECT_EQ(projtest::readText(big + "/Big.dax"), text);
  }
  unlink(beforeList.c_str());
  unlink(afterList.c_str());
}

// Opening saves at once; a file naming pictures or sounds that are gone is kept as it was
// in Data/ before that save, and the user is told once how many entries were left out.
TEST_F(ProjectOpsTest, OpeningKeepsTheOriginalBeforeDroppingEntries) {
  std::string folder = makeProject("Moved", 4);
  std::string original = projtest::readText(folder + "/Moved.dax");
  unlink((folder + "/Images/Image1.jpg").c_str());
  unlink((folder + "/Images/Image2.jpg").c_str());
  open(folder, "Moved.dax");
  ASSERT_NE(doc_->project, nullptr);
  EXPECT_EQ(doc_->project->firstClip->frameCount, 2);
  std::vector<std::string> alerts;
  for (auto &r : requests_)
    if (r.code == TAV_REQUEST_ALERT_WARNING) alerts.push_back(r.text);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("2 frame(s) and 0 sound(s)"), std::string::npos) << alerts[0];
  std::string listing;
  FILE *p = popen(("ls " + folder + "/Data").c_str(), "r");
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) listing += buf;
  if (p) pclose(p);
  // Only the first 18 characters are fixed; the rest of the name varies. As the first entry
  // listed, it is also taken as the full name of the copy below.
  ASSERT_EQ(listing.compare(0, 18, "Moved.dax.before-2"), 0) << listing;
  std::string kept = folder + "/Data/" + listing.substr(0, listing.find('\n'));
  EXPECT_NE(alerts[0].find(kept), std::string::npos) << alerts[0];
  // The copy must hold the bytes from before the save, with all four frames, so that the entries
  // come back if the pictures do.
  EXPECT_EQ(projtest::readText(kept), original);
  EXPECT_NE(projtest::readText(folder + "/Moved.dax"), original);  // the save happened
  // Opened again: nothing more is left out, so no alert and no second copy.
  TAVDocument_closeProject(doc_);
  // Without this, the alert from the first opening would be found again by the loop below.
  requests_.clear();
  open(folder, "Moved.dax");
  for (auto &r : requests_) EXPECT_NE(r.code, TAV_REQUEST_ALERT_WARNING) << r.text;
}

// After a crash the studio opens the project with what the journal holds, saves, and the
// journal is gone; stale temporaries of an interrupted save go too.
TEST_F(ProjectOpsTest, OpenReplaysTheJournalAndRemovesStaleTemporaries) {
  std::string folder = tmp_.path() + "/Crash";
  TAVDocument_newProject(doc_, folder.c_str());
  ASSERT_NE(doc_->project, nullptr);
  for (int i = 0; i < 5; ++i) {
    std::string f = "Image" + std::to_string(i) + ".jpg";
    projtest::writeBytes(folder + "/Images/" + f, projtest::solidJpeg(160, 120, uint8_t(i * 40), 0, 0));
    TAVProject_appendFrame(doc_->project, 100, 0, f.c_str(), f.c_str(), "", 0, nullptr, nullptr, "", 0,
                           i - 1, nullptr);
  }
  std::string journal = folder + "/Crash.dax-journal";
  struct stat st;
  // Appending frames without saving has already put a journal on disk; the rest of the test
  // depends on it.
  ASSERT_EQ(stat(journal.c_str(), &st), 0);
  ASSERT_TRUE(daxtest::writeFile(folder + "/Crash.dax.tmp-Ab12Cd", "<DAX"));
  // The process dies here: the file on disk still lists no frames.
  TAVProject_setJournaling(doc_->project, 0);
  doc_->project->readOnly = 1;  // so closing cannot save what a dead process never would
  TAVDocument_closeProject(doc_);
  // Checks the setup: the .dax lists no frames, so the five found after opening can only come from
  // the journal.
  ASSERT_EQ(projtest::readText(folder + "/Crash.dax").find("Image0"), std::string::npos);
  open(folder, "Crash.dax");
  ASSERT_NE(doc_->project, nullptr);
  EXPECT_EQ(doc_->project->firstClip->frameCount, 5);
  TAVFrame *f = doc_->project->firstClip->firstFrame;
  // Order matters as well as number: the journal has to give the frames back in the sequence they
  // were shot. The test on f stops the loop if the list is short.
  for (int i = 0; i < 5 && f; ++i, f = f->next) EXPECT_EQ(std::string(f->fileName), "Image" + std::to_string(i) + ".jpg");
  EXPECT_NE(stat(journal.c_str(), &st), 0) << "the save after opening removes the journal";
  EXPECT_NE(stat((folder + "/Crash.dax.tmp-Ab12Cd").c_str(), &st), 0);
  EXPECT_NE(projtest::readText(folder + "/Crash.dax").find("Image4.jpg"), std::string::npos);
}

// A sound that cannot be read is left out of an exported movie, and the studio says which.
TEST_F(ProjectOpsTest, ExportNamesTheSoundLeftOut) {
  std::string folder = makeProject("Quiet", 2);
  open(folder, "Quiet.dax");
  ASSERT_NE(doc_->project, nullptr);
  // The file exists under the right name but holds no audio, so it fails on reading, not on being
  // looked up.
  ASSERT_TRUE(daxtest::writeFile(folder + "/Audio/Broken.m4a", std::string(600, '\x11')));
  TAVProject_appendAudioTrack(doc_->project, "Broken.m4a", 0, 0, 1000, 256, 0, 0);
  requests_.clear();
  // A sound left out does not fail the export: the movie is still made and the result is 1, with
  // the alert as the only sign.
  EXPECT_EQ(TAVDocument_exportAndShow(doc_), 1);
  std::vector<std::string> alerts;
  for (auto &r : requests_)
    if (r.code == TAV_REQUEST_ALERT_WARNING) alerts.push_back(r.text);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("\"Broken.m4a\""), std::string::npos) << alerts[0];
  EXPECT_NE(alerts[0].find("left out"), std::string::npos) << alerts[0];
  // With every sound readable there is nothing to say.
  doc_->project->movie->firstTrack->selected = 1;
  TAVProject_deleteAudioTracks(doc_->project, nullptr, tmp_.file("trash").c_str());
  mkdir(tmp_.file("trash").c_str(), 0755);
  requests_.clear();
  EXPECT_EQ(TAVDocument_exportAndShow(doc_), 1);
  for (auto &r : requests_) EXPECT_NE(r.code, TAV_REQUEST_ALERT_WARNING) << r.text;
}

// A project keeps its frame size: a 640 x 480 one written before files kept their size opens
// and saves to the same bytes, and one of another size opens at it whatever the current
// resolution was, its pictures untouched.
TEST_F(ProjectOpsTest, OpeningTakesTheFramesSizeFromTheFile) {
  struct Case { int w, h; bool attributes; };
  // One case for each form of the file: 640 x 480 is saved without size attributes and so must be
  // assumed on opening, while 320 x 180 is saved with them.
  static const Case cases[] = {{640, 480, false}, {320, 180, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.w);
    std::string name = "Size" + std::to_string(c.w);
    std::string folder = tmp_.path() + "/" + name;
    TAVDocument_newProjectAtSize(doc_, folder.c_str(), c.w, c.h);
    ASSERT_NE(doc_->project, nullptr);
    // Making a project also sets the global camera resolution to the project's size.
    EXPECT_EQ(gCurrentCameraResW, c.w);
    EXPECT_EQ(gCurrentCameraResH, c.h);
    for (int i = 0; i < 2; ++i) {
      std::string f = "Image" + std::to_string(i) + ".jpg";
      projtest::writeBytes(folder + "/Images/" + f, projtest::solidJpeg(c.w, c.h, uint8_t(40 * i), 0, 0));
      TAVProject_appendFrame(doc_->project, 100, 1328159488, f.c_str(), f.c_str(), "", 0, nullptr,
                             nullptr, "", 0, i - 1, nullptr);
    }
    TAVDocument_save(doc_, folder.c_str());
    TAVDocument_closeProject(doc_);
    const std::string before = projtest::readText(folder + "/" + name + ".dax");
    const std::string picture = projtest::readText(folder + "/Images/Image1.jpg");
    EXPECT_EQ(before.find("width=") != std::string::npos, c.attributes);

    ComputeCurrentResolution(160, 120);  // the last project's size has no say
    open(folder, name + ".dax");
    ASSERT_NE(doc_->project, nullptr);
    EXPECT_EQ(doc_->project->width, c.w);
    EXPECT_EQ(doc_->project->height, c.h);
    EXPECT_EQ(gCurrentCameraResW, c.w);
    EXPECT_EQ(gCurrentCameraResH, c.h);
    EXPECT_EQ(doc_->project->firstClip->frameCount, 2);
    TAVDocument_save(doc_, folder.c_str());
    // Saving an opened project unchanged must give the same bytes, so the 640 x 480 file does not
    // gain size attributes on the way.
    EXPECT_EQ(projtest::readText(folder + "/" + name + ".dax"), before);
    EXPECT_EQ(projtest::readText(folder + "/Images/Image1.jpg"), picture);
    TAVDocument_closeProject(doc_);
  }
  ComputeCurrentResolution(160, 120);
}

// A size out of range makes a 640 x 480 project; an odd one is brought to even numbers.
TEST_F(ProjectOpsTest, NewProjectSizeIsSane) {
  struct Case { int w, h, wantW, wantH; };
  static const Case cases[] = {{0, 0, 640, 480},         {1281, 721, 1280, 720}, {99999, 720, 640, 480},
                               {1920, -5, 640, 480},      {1920, 1080, 1920, 1080}, {16, 4000, 640, 480},
                               {7680, 7680, 640, 480},    {7680, 4320, 7680, 4320}, {17, 17, 16, 16},
                               {-3, -3, 640, 480},        {481, 1921, 480, 1920}};
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    TAVDocument_newProjectAtSize(doc_, (tmp_.path() + "/Sized" + std::to_string(n++)).c_str(), c.w, c.h);
    ASSERT_NE(doc_->project, nullptr);
    EXPECT_EQ(doc_->project->width, c.wantW);
    EXPECT_EQ(doc_->project->height, c.wantH);
    EXPECT_EQ(gCurrentCameraResW, c.wantW);
    EXPECT_EQ(gCurrentCameraResH, c.wantH);
    TAVDocument_closeProject(doc_);
  }
  ComputeCurrentResolution(160, 120);
}
