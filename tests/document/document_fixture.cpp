/*
 * Runs a document without its shell: requests are logged and some answered from a script, sound
 * calls go to stubs that note their names, and time stands still until a test moves gClock. SetUp
 * resets these shared globals before it creates the document, so no test sees another's log. Tests
 * then click, change tabs or attach a bare project, and read the results from the document and the
 * logs. TearDown releases the document first, then the bare project and the global interfaces.
 */
#include "document/document_fixture.h"

#include <string.h>

#include "project/project.h"

namespace doctest {

Script gScript;
std::vector<Request> gRequests;
SoundLog gSound;
double gClock = 0;

// Only for these codes is data read as a C string; for others it may point to a number.
static bool carries_text(int code) {
  return code == TAV_REQUEST_OPEN_FILE || code == TAV_REQUEST_SET_CURSOR ||
         code == TAV_REQUEST_ALERT_WARNING || code == TAV_REQUEST_ALERT_INFO;
}

// The type behind data depends on the code. Numbers are logged as std::to_string prints them, so a
// float of 0.5 becomes "0.500000".
void recordRequest(TAVDocument *document, int code, void *data, void *cookie) {
  Request r{code, ""};
  if (carries_text(code) && data) r.text = (const char *)data;
  if (code == TAV_REQUEST_ANIMATION_TIMER && data) r.text = std::to_string(*(float *)data);
  if ((code == TAV_REQUEST_PROGRESS_START || code == TAV_REQUEST_PROGRESS_SET) && data)
    r.text = std::to_string(*(int *)data);
  // Here data is an answer slot: the document reads back the scripted choice after the call.
  if (code == TAV_REQUEST_SAVE_CHECK && data) *(int *)data = gScript.cancelSaveCheck;
  gRequests.push_back(r);
  // Runs inside the request, as a shell answering at once would. The request is logged first, so
  // requests raised by the new project come after it.
  if (code == TAV_REQUEST_NEW_PROJECT && !gScript.newProjectPath.empty())
    TAVDocument_newProject(document, gScript.newProjectPath.c_str());
}

int countRequests(int code) {
  int n = 0;
  for (const Request &r : gRequests) n += r.code == code;
  return n;
}

static int s_init_mic(void *ref, const char *folder) {
  gSound.calls.push_back("init_mic");
  return 1;
}
static void s_end_mic(void *ref) { gSound.calls.push_back("end_mic"); }
static int s_startRecording(void *ref) {
  gSound.calls.push_back("startRecording");
  return 1;
}
static int s_stopRecording(void *ref) {
  gSound.calls.push_back("stopRecording");
  return 1;
}
static void s_addFX(void *ref, const char *path) {
  gSound.calls.push_back("addFX");
  gSound.fxPaths.push_back(path);
}
static void s_startFX(void *ref, int n) { gSound.calls.push_back("startFX"); }
static void s_taskFX(void *ref) { gSound.calls.push_back("taskFX"); }
static void s_setTrackVolume(void *ref, struct TAVMovieTrack *track, short volume) {
  gSound.calls.push_back("setTrackVolume");
}
// A fixed, recognisable level, so a test can tell that the value came through this callback.
static float s_getSoundLevel(void *ref) {
  gSound.calls.push_back("getSoundLevel");
  return 42.5f;
}
static char s_audioPath[256] = "Audio00001.mov";
// This and the duration stub log nothing, so they never appear in gSound.calls.
static char *s_getAudioPath(void *ref) { return s_audioPath; }
static int s_getDuration(void *ref) { return 1234; }

static int s_soundObject;  // stands for the sound object's address

void installTestSound(TAVDocument *document) {
  set_sound_init_mic(document, s_init_mic, &s_soundObject);
  set_sound_end_mic(document, s_end_mic, &s_soundObject);
  set_sound_startRecording(document, s_startRecording, &s_soundObject);
  set_sound_stopRecording(document, s_stopRecording, &s_soundObject);
  set_sound_addFX(document, s_addFX, &s_soundObject);
  set_sound_startFX(document, s_startFX, &s_soundObject);
  set_sound_taskFX(document, s_taskFX, &s_soundObject);
  set_sound_setTrackVolume(document, s_setTrackVolume, &s_soundObject);
  set_sound_getSoundLevel(document, s_getSoundLevel, &s_soundObject);
  set_sound_getAudioPath(document, s_getAudioPath, &s_soundObject);
  set_sound_getDuation(document, s_getDuration, &s_soundObject);
}

double testClock(void) { return gClock; }

// Built on first use and shared by the whole process; SetUp makes it current for each test.
daxtest::GLContext &sharedGL() {
  static daxtest::GLContext gl;
  return gl;
}

void DocumentTest::SetUp() {
  ASSERT_TRUE(sharedGL().ok()) << sharedGL().why();
  sharedGL().makeCurrent();
  gScript = Script();
  gRequests.clear();
  gSound = SoundLog();
  gClock = 1000.0;
  TAVDocument_setClock(testClock);
  TAVGlobal_clear();

  doc = (TAVDocument *)calloc(1, sizeof(TAVDocument));
  installTestSound(doc);
  TAVDocument_create(doc, workspace.path().c_str(), trash.path().c_str());
  // Set after creation, so gRequests starts without anything raised while the document was being
  // built.
  TAVDocument_setRequestProc(doc, recordRequest, nullptr);
}

void DocumentTest::TearDown() {
  // TearDown also runs when an assertion in SetUp fails, before any document exists.
  if (doc) {
    // The bare project is detached so that destroying the document leaves it alone; it is freed
    // below. Any other project stays with the document.
    if (project && doc->project == project) doc->project = nullptr;
    TAVDocument_destroy(doc);
    free(doc);
  }
  if (project) {
    free(project->firstClip);
    free(project);
  }
  for (int i = TAV_INTERFACE_SNAPSHOT; i <= TAV_INTERFACE_SPLASH; i++) TAVGlobal_deleteInterface(i);
  TAVGlobal.initialized = 0;
  TAVDocument_setClock(nullptr);
}

void DocumentTest::finishTransition() {
  // The limit of 100 steps turns an animation that never ends into a failed check instead of a
  // hang.
  for (int i = 0; i < 100 && TAVDocument_animate(doc); i++) {
  }
  ASSERT_EQ(doc->transition.enabled, 0u);
}

void DocumentTest::goTo(int interface, int kind) {
  BeginTransition(interface, doc, kind);
  finishTransition();
}

void DocumentTest::clickAt(float x, float y, uint8_t modifiers) {
  // Takes positions in an 800 x 600 window and passes fractions: (494, 218) becomes about (0.6175,
  // 0.3633).
  TAVPoint p = TAVPoint_create(x / 800.0f, y / 600.0f);
  TAVDocument_mouseDownM(doc, p, modifiers);
  TAVDocument_mouseUpM(doc, p, modifiers);
}

// One clip serves as both first and current. Only frameCount is set: no frames are made, nor any
// folder at the path. Call it once per test, since TearDown frees just the last project.
void DocumentTest::attachProject(int runtime, int frameCount) {
  project = (TAVProject *)calloc(1, sizeof(TAVProject));
  clip = (TAVClip *)calloc(1, sizeof(TAVClip));
  snprintf(project->name, sizeof project->name, "%s", "Test");
  snprintf(project->path, sizeof project->path, "%s/Test", workspace.path().c_str());
  project->runtime = runtime;
  clip->runtime = runtime;
  clip->frameCount = frameCount;
  project->firstClip = clip;
  project->currentClip = clip;
  doc->project = project;
}

}  // namespace doctest
