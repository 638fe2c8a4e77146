#pragma once
// A self-organising network of 256 neurons that picks one frame's palette
// and maps its pixels onto it (floating-point form, three reserved colours:
// black, white and the frame's first sampled pixel). One object per frame,
// main thread.
#include <cstdint>

// The stride the learning walks the pixels with: a prime that does not
// divide the pixel count (499, 491, 487, else 503).
int32_t NeuQuant_SampleStep(int64_t pixelCount);
// A trained component rounded half up and clamped to 0..255.
int32_t NeuQuant_Round(double component);

class NeuQuantNet {
 public:
  static constexpr int32_t kNetSize = 256;
  static constexpr int32_t kMinPixels = 503;

  // Pixels as bytes R, G, B, A. Frames below kMinPixels still train; the
  // caller raises "Gif too small" once it has used the result, since a raise
  // leaves the current builtin.
  NeuQuantNet(const uint32_t* pixels, int32_t width, int32_t height);
  NeuQuantNet(const uint32_t* pixels, int64_t count);
  ~NeuQuantNet();
  NeuQuantNet(const NeuQuantNet&) = delete;
  NeuQuantNet& operator=(const NeuQuantNet&) = delete;

  // Learn, Fix, BuildIndex.
  void Init();
  void Learn();
  // Rounds the neurons into colourMap (B, G, R, neuron number).
  void Fix();
  // Sorts colourMap on green and fills netIndex.
  void BuildIndex();
  // The neuron whose biased distance is least; updates the biases.
  int32_t Contest(double b, double g, double r);
  // The position in the sorted colourMap of the nearest entry.
  int32_t Search(int32_t b, int32_t g, int32_t r) const;

  const int32_t cycles = 100;
  const int32_t specials = 3;
  const int32_t backgroundIndex = 2;
  const int32_t cutNetSize = kNetSize - 3;
  const int32_t maxNetPos = kNetSize - 1;
  const int32_t initRadius = kNetSize / 8;
  const int32_t radiusBiasShift = 6;
  const int32_t radiusBias = 1 << 6;
  const int32_t initBiasRadius = (kNetSize / 8) * (1 << 6);
  const int32_t radiusDec = 30;
  const int32_t alphaBiasShift = 10;
  const int32_t initAlpha = 1 << 10;
  const double gamma = 1024.0;
  const double beta = 1.0 / 1024.0;
  const double betaGamma = 1.0;

  double network[kNetSize][3];  // B, G, R
  int32_t colourMap[kNetSize][4];
  int32_t netIndex[kNetSize];
  double bias[kNetSize];
  double freq[kNetSize];
  uint32_t* pixels = nullptr;
  int64_t pixelCount = 0;
  int32_t sampleFactor = 10;

 private:
  void Setup(const uint32_t* source, int64_t count);
  void Move(int32_t i, double rate, const double colour[3]);
  void MoveNeighbours(int32_t j, int32_t radius, double rate, const double colour[3]);
};
