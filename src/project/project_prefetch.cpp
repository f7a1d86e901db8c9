// Reading ahead while a project opens: worker threads read each image, bring it to the capture
// resolution and decode its thumbnail, in file order, a bounded window ahead of the main
// thread. An importer that made the pictures itself hands them over the same way. The main thread still adds every sample and fills the atlas, so the movie and GL
// are only ever touched there.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sched.h>

#include "project/project_internal.h"

namespace tavproject {

namespace {

constexpr size_t kWindow = 96;  // images prepared ahead of the consumer at most

struct Prefetch {
  std::string folder;
  int width = 0, height = 0;
  bool thumbs = true;
  std::vector<std::string> names;
  std::vector<ReadyImage> items;
  std::vector<char> ready;
  size_t nextToClaim = 0;   // guarded by lock
  size_t consumed = 0;      // guarded by lock
  bool stop = false;
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::thread> workers;

  void work() {
    for (;;) {
      size_t i;
      {
        std::unique_lock<std::mutex> l(lock);
        changed.wait(l, [&] { return stop || (nextToClaim < names.size() && nextToClaim < consumed + kWindow); });
        if (stop) return;
        i = nextToClaim++;
      }
      ReadyImage img;
      prepareImage(folder, names[i], width, height, thumbs, img);
      {
        std::lock_guard<std::mutex> l(lock);
        items[i] = std::move(img);
        ready[i] = 1;
      }
      changed.notify_all();
      if (i + 1 >= names.size()) return;
    }
  }
};

} // namespace

void startPrefetch(TAVProject *project, const std::vector<std::string> &fileNames) {
  destroyPrefetch(project);
  if (fileNames.size() < 8) return;  // not worth the threads
  // The cores this process may use, not the machine's: a pinned process gets no extra threads.
  cpu_set_t set;
  unsigned hw = sched_getaffinity(0, sizeof set, &set) == 0 ? (unsigned)CPU_COUNT(&set)
                                                             : std::thread::hardware_concurrency();
  if (hw <= 1) return;  // one core: reading ahead would only add switching
  // The main thread mostly waits for the workers, so every core gets one.
  unsigned n = std::min(hw, 8u);
  Prefetch *p = new Prefetch;
  p->folder = project->path;  // prepareImage reads Images/ of the project folder
  p->width = (int)gCurrentCameraResW;
  p->height = (int)gCurrentCameraResH;
  p->thumbs = gUseGL != 0;
  p->names = fileNames;
  p->items.resize(fileNames.size());
  p->ready.assign(fileNames.size(), 0);
  for (unsigned k = 0; k < n; ++k) p->workers.emplace_back([p] { p->work(); });
  project->prefetch = p;
}

void offerPrepared(TAVProject *project, const std::string &fileName, ReadyImage &&image) {
  Prefetch *p = (Prefetch *)project->prefetch;
  if (!p) {
    p = new Prefetch;
    project->prefetch = p;
  }
  std::lock_guard<std::mutex> l(p->lock);
  p->names.push_back(fileName);
  p->items.push_back(std::move(image));
  p->ready.push_back(1);
}

bool takePrefetched(TAVProject *project, const char *fileName, ReadyImage &out) {
  Prefetch *p = (Prefetch *)project->prefetch;
  if (!p) return false;
  std::unique_lock<std::mutex> l(p->lock);
  size_t i = p->consumed;
  if (i >= p->names.size() || p->names[i] != fileName) return false;
  p->changed.wait(l, [&] { return p->ready[i] != 0; });
  out = std::move(p->items[i]);
  p->items[i] = ReadyImage();
  p->consumed = i + 1;
  l.unlock();
  p->changed.notify_all();
  return true;
}

void destroyPrefetch(TAVProject *project) {
  Prefetch *p = (Prefetch *)project->prefetch;
  if (!p) return;
  {
    std::lock_guard<std::mutex> l(p->lock);
    p->stop = true;
  }
  p->changed.notify_all();
  for (auto &t : p->workers) t.join();
  delete p;
  project->prefetch = nullptr;
}

} // namespace tavproject
