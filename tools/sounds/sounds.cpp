// Writes the studio's two sound effects as 16-bit mono WAV files:
//   cameraShutter.wav  a short mechanical double click
//   ripPaper.wav       a noisy, crackling tear of about 0.7 s
// Usage: dax-sounds <resource folder>
// The noise comes from a fixed-seed generator, so every build makes the same bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

static const int kRate = 44100;

namespace {

struct Noise {
  uint32_t state = 0x2545F491u;
  float next() {  // uniform in [-1, 1)
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (float)(state >> 8) / (float)(1u << 23) - 1.0f;
  }
};

// One click: a burst of noise through a resonant filter, decaying fast.
void add_click(std::vector<float> &out, double at, double decay, double freq, float gain, Noise &noise) {
  size_t start = (size_t)(at * kRate);
  size_t len = (size_t)(decay * 6 * kRate);
  float y1 = 0, y2 = 0;
  double r = 0.97, w = 2 * M_PI * freq / kRate;
  float a1 = (float)(2 * r * std::cos(w)), a2 = (float)(-r * r);
  for (size_t i = 0; i < len && start + i < out.size(); i++) {
    float env = (float)std::exp(-(double)i / (decay * kRate));
    float x = noise.next() * env;
    float y = x + a1 * y1 + a2 * y2;
    y2 = y1;
    y1 = y;
    out[start + i] += gain * 0.12f * y;
  }
}

std::vector<float> shutter() {
  Noise noise;
  std::vector<float> s((size_t)(0.22 * kRate), 0.0f);
  add_click(s, 0.000, 0.004, 2600, 1.0f, noise);   // the blade opening
  add_click(s, 0.006, 0.010, 900, 0.5f, noise);    // body thump
  add_click(s, 0.085, 0.005, 3100, 0.9f, noise);   // the blade closing
  add_click(s, 0.092, 0.012, 700, 0.4f, noise);
  return s;
}

std::vector<float> rip() {
  Noise noise;
  const double len = 0.7;
  std::vector<float> s((size_t)(len * kRate), 0.0f);
  float lp = 0, hp = 0, prev = 0;
  for (size_t i = 0; i < s.size(); i++) {
    double t = (double)i / kRate;
    // Swells in and fades out, with the fibres giving way in uneven bursts.
    double env = std::sin(M_PI * std::pow(t / len, 0.6));
    double crackle = 0.55 + 0.45 * std::sin(2 * M_PI * 23 * t + 3 * std::sin(2 * M_PI * 7 * t));
    float x = noise.next();
    lp += 0.35f * (x - lp);           // take the hiss off the top
    hp = 0.9f * (hp + lp - prev);     // and the rumble off the bottom
    prev = lp;
    float v = (float)(env * crackle) * hp;
    if (noise.next() > 0.995f) v *= 3.0f;  // the odd loud snap
    s[i] = 0.6f * v;
  }
  return s;
}

void put16(FILE *f, uint16_t v) { fputc(v & 0xff, f); fputc(v >> 8, f); }
void put32(FILE *f, uint32_t v) { put16(f, v & 0xffff); put16(f, v >> 16); }

bool write_wav(const std::string &path, const std::vector<float> &samples) {
  std::string tmp = path + ".tmp";
  FILE *f = fopen(tmp.c_str(), "wb");
  if (!f) { fprintf(stderr, "sounds: cannot write %s\n", tmp.c_str()); return false; }
  uint32_t data = (uint32_t)samples.size() * 2;
  fwrite("RIFF", 1, 4, f); put32(f, 36 + data); fwrite("WAVE", 1, 4, f);
  fwrite("fmt ", 1, 4, f); put32(f, 16); put16(f, 1); put16(f, 1);
  put32(f, kRate); put32(f, kRate * 2); put16(f, 2); put16(f, 16);
  fwrite("data", 1, 4, f); put32(f, data);
  for (float v : samples) {
    float c = v > 1 ? 1 : (v < -1 ? -1 : v);
    put16(f, (uint16_t)(int16_t)std::lrint(c * 32767));
  }
  bool ok = fflush(f) == 0 && !ferror(f);
  ok = fclose(f) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    fprintf(stderr, "sounds: cannot write %s\n", path.c_str());
    remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) { fprintf(stderr, "usage: dax-sounds <resource folder>\n"); return 2; }
  std::string dir = argv[1];
  bool ok = write_wav(dir + "/cameraShutter.wav", shutter());
  ok = write_wav(dir + "/ripPaper.wav", rip()) && ok;
  return ok ? 0 : 1;
}
