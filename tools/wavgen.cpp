// Writes the game's three sound effects as 22050 Hz 16-bit mono WAV files:
//   wavgen <folder>   ->   <folder>/laser.wav, move.wav, shot.wav
// The output depends on nothing but this file, so the committed data/ can be
// made again bit for bit.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// Our own noise source: the same numbers on every machine.
struct Lcg {
  uint32_t state;
  // White noise in -1 .. 1.
  double Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
  }
};

// One-pole low-pass: a cheap way to colour white noise.
struct LowPass {
  double y = 0.0;
  double Step(double x, double cutoffHz) {
    double a = 1.0 - std::exp(-2.0 * kPi * cutoffHz / kRate);
    y += a * (x - y);
    return y;
  }
};

// Launch: a square-ish tone falling from 1800 Hz to 180 Hz, with a little
// noise for grit, a 5 ms attack and a decay to silence.
std::vector<double> Laser() {
  const int n = kRate * 30 / 100;
  std::vector<double> out(n);
  Lcg noise{0x1a5e7u};
  double phase = 0.0;
  for (int i = 0; i < n; i++) {
    double t = static_cast<double>(i) / n;
    double freq = 1800.0 * std::pow(180.0 / 1800.0, t);
    phase += freq / kRate;
    phase -= std::floor(phase);
    double tone = std::tanh(4.0 * std::sin(2.0 * kPi * phase));
    double attack = std::fmin(1.0, i / (0.005 * kRate));
    double env = attack * std::pow(1.0 - t, 1.5);
    out[i] = env * (0.8 * tone + 0.2 * noise.Next());
  }
  return out;
}

// Whoosh: noise through a band that sweeps up and back down, swelling in
// and fading out.
std::vector<double> Move() {
  const int n = kRate * 25 / 100;
  std::vector<double> out(n);
  Lcg noise{0x30f3u};
  LowPass low, low2, lower;
  for (int i = 0; i < n; i++) {
    double t = static_cast<double>(i) / n;
    double sweep = std::sin(kPi * t);
    double cutoff = 250.0 + 1750.0 * sweep;
    double white = noise.Next();
    // Band-pass: two low-pass stages for a soft top, less a lower low-pass.
    double band = low2.Step(low.Step(white, cutoff), cutoff) - lower.Step(white, cutoff * 0.2);
    double env = std::pow(sweep, 1.5);
    out[i] = 2.5 * env * band;
  }
  return out;
}

// Hit: a bright noise burst over a low thump falling from 140 Hz to 45 Hz,
// both decaying, the thump more slowly.
std::vector<double> Shot() {
  const int n = kRate * 40 / 100;
  std::vector<double> out(n);
  Lcg noise{0x5407u};
  LowPass crackle;
  double phase = 0.0;
  for (int i = 0; i < n; i++) {
    double s = static_cast<double>(i) / kRate;
    double t = static_cast<double>(i) / n;
    double freq = 45.0 + 95.0 * std::exp(-s * 12.0);
    phase += freq / kRate;
    double thump = std::sin(2.0 * kPi * phase) * std::exp(-s * 9.0);
    double burst = crackle.Step(noise.Next(), 4000.0) * std::exp(-s * 16.0);
    double attack = std::fmin(1.0, i / (0.002 * kRate));
    double tail = 1.0 - t * t * t;  // ends at exactly zero
    out[i] = attack * tail * (0.7 * thump + 1.4 * burst);
  }
  return out;
}

void Put16(std::vector<uint8_t> &bytes, uint32_t v) {
  bytes.push_back(static_cast<uint8_t>(v));
  bytes.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t> &bytes, uint32_t v) {
  Put16(bytes, v & 0xffffu);
  Put16(bytes, v >> 16);
}

bool Write(const std::string &path, const std::vector<double> &samples) {
  // Normalise to a peak of 90 % of full scale.
  double peak = 0.0;
  for (double v : samples) peak = std::fmax(peak, std::fabs(v));
  double gain = peak > 0.0 ? 0.9 * 32767.0 / peak : 0.0;

  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> bytes;
  bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
  Put32(bytes, 36 + dataBytes);
  bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(bytes, 16);         // fmt chunk size
  Put16(bytes, 1);          // PCM
  Put16(bytes, 1);          // mono
  Put32(bytes, kRate);      // sample rate
  Put32(bytes, kRate * 2);  // bytes per second
  Put16(bytes, 2);          // block align
  Put16(bytes, 16);         // bits per sample
  bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
  Put32(bytes, dataBytes);
  for (double v : samples) {
    long s = std::lround(v * gain);
    if (s > 32767) s = 32767;
    if (s < -32768) s = -32768;
    Put16(bytes, static_cast<uint16_t>(static_cast<int16_t>(s)));
  }

  FILE *file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  struct {
    const char *name;
    std::vector<double> samples;
  } effects[] = {{"laser.wav", Laser()}, {"move.wav", Move()}, {"shot.wav", Shot()}};
  for (const auto &effect : effects) {
    std::string path = folder + "/" + effect.name;
    if (!Write(path, effect.samples)) {
      fprintf(stderr, "wavgen: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
