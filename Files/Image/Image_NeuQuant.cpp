/*
 * Trains 256 colour neurons on a frame's pixels and turns them into a palette sorted on green. The
 * constructor copies the pixels and spreads the neurons along a grey ramp. Init then runs Learn,
 * Fix and BuildIndex, an order that matters because each reads what the one before wrote. Learn
 * picks a winner per sample through Contest and pulls it and its neighbours towards the colour.
 * Search needs the sorted colourMap and netIndex, so it is of use only after BuildIndex.
 */
#include "Files/Image/Image_NeuQuant.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Platform/MemoryManager.h"

namespace {

constexpr double kLargest = 3.4028234663852886e38;

}  // namespace

// A stride sharing no factor with the count visits each pixel once before any repeats.
int32_t NeuQuant_SampleStep(int64_t pixelCount) {
  if (pixelCount % 499 != 0) return 499;
  if (pixelCount % 491 != 0) return 491;
  if (pixelCount % 487 != 0) return 487;
  // Reached only when 499, 491 and 487 all divide the count: 0, or at least 119,319,383.
  return 503;
}

int32_t NeuQuant_Round(double component) {
  const int32_t x = static_cast<int32_t>(component + 0.5);
  return x < 0 ? 0 : x > 255 ? 255 : x;
}

// Counted in 64 bits: a frame of any two 32-bit sides has its true count.
NeuQuantNet::NeuQuantNet(const uint32_t* source, int32_t width, int32_t height) {
  Setup(source, width > 0 && height > 0 ? static_cast<int64_t>(width) * height : 0);
}

NeuQuantNet::NeuQuantNet(const uint32_t* source, int64_t count) { Setup(source, count); }

NeuQuantNet::~NeuQuantNet() { MemoryManager::Free(pixels); }

void NeuQuantNet::Setup(const uint32_t* source, int64_t count) {
  if (count < 0) count = 0;
  pixelCount = count;
  // The 4 extra bytes keep the request above zero for an empty frame. If the allocation fails,
  // Learn returns at once and the palette is the starting ramp.
  pixels = static_cast<uint32_t*>(MemoryManager::Alloc(static_cast<uint64_t>(count) * 4 + 4, __FILE__, __LINE__, true));
  if (pixels != nullptr && count > 0) memcpy(pixels, source, static_cast<size_t>(count) * 4);
  memset(colourMap, 0, sizeof colourMap);
  memset(netIndex, 0, sizeof netIndex);
  // Neuron 0 starts black and 1 white; 2 waits for Learn. The rest climb from 0 at neuron 3 to 252
  // * 255 / 253, about 253.99, at neuron 255.
  for (int32_t i = 0; i < kNetSize; ++i) {
    double v = 0.0;
    if (i == 1) v = 255.0;
    else if (i >= specials) v = ((i - specials) * 255.0) / cutNetSize;
    network[i][0] = network[i][1] = network[i][2] = v;
    freq[i] = 1.0 / kNetSize;
    bias[i] = 0.0;
  }
}

void NeuQuantNet::Init() {
  Learn();
  Fix();
  BuildIndex();
}

void NeuQuantNet::Move(int32_t i, double rate, const double colour[3]) {
  for (int c = 0; c < 3; ++c) network[i][c] -= rate * (network[i][c] - colour[c]);
}

// Both limits are exclusive, so the reserved neurons never move. The pull fades with distance:
// radius 4 gives 16/16, 15/16 and 12/16 of the rate at distances 1, 2 and 3.
void NeuQuantNet::MoveNeighbours(int32_t j, int32_t radius, double rate, const double colour[3]) {
  int32_t lo = j - radius;
  if (lo < specials - 1) lo = specials - 1;
  int32_t hi = j + radius;
  if (hi > kNetSize) hi = kNetSize;
  int32_t up = j + 1, down = j - 1, q = 0;
  const int32_t r2 = radius * radius;
  while (up < hi || down > lo) {
    const double f = rate * static_cast<double>(r2 - q * q) / r2;
    ++q;
    if (up < hi) Move(up++, f, colour);
    if (down > lo) Move(down--, f, colour);
  }
}

void NeuQuantNet::Learn() {
  if (pixels == nullptr || pixelCount <= 0) return;
  const int32_t factor = sampleFactor < 1 ? 1 : sampleFactor;
  // The default factor 10 gives 30 + 9 / 3 = 33, so alpha loses about 1/33 per period: 1024
  // becomes 993.
  const int32_t rateDecay = 30 + (factor - 1) / 3;
  const int64_t samplePixels = pixelCount / factor;
  // Small frames would give a zero schedule period.
  int64_t delta = samplePixels / cycles;
  if (delta < 1) delta = 1;
  int32_t alpha = initAlpha;
  int32_t biasRadius = initBiasRadius;
  int32_t radius = biasRadius >> radiusBiasShift;
  if (radius <= 1) radius = 0;
  const int32_t step = NeuQuant_SampleStep(pixelCount);
  int64_t position = 0;
  for (int64_t i = 0; i < samplePixels;) {
    const uint32_t p = pixels[position];
    const double colour[3] = {static_cast<double>(p >> 16 & 0xFF), static_cast<double>(p >> 8 & 0xFF),
                              static_cast<double>(p & 0xFF)};
    // The first sample claims the background neuron before the search below, which therefore finds
    // it and trains nothing.
    if (i == 0) {
      for (int c = 0; c < 3; ++c) network[backgroundIndex][c] = colour[c];
    }
    int32_t j = -1;
    for (int32_t k = 0; k < specials && j < 0; ++k)
      if (network[k][0] == colour[0] && network[k][1] == colour[1] && network[k][2] == colour[2]) j = k;
    if (j < 0) j = Contest(colour[0], colour[1], colour[2]);
    if (j >= specials) {
      const double a = static_cast<double>(alpha) / initAlpha;
      Move(j, a, colour);
      if (radius > 0) MoveNeighbours(j, radius, a, colour);
    }
    // The stride can exceed a small frame, hence the loop: with 100 pixels, 499 wraps to 99.
    position += step;
    while (position >= pixelCount) position -= pixelCount;
    ++i;
    if (i % delta == 0) {
      alpha -= alpha / rateDecay;
      biasRadius -= biasRadius / radiusDec;
      radius = biasRadius >> radiusBiasShift;
      if (radius <= 1) radius = 0;
    }
  }
}

void NeuQuantNet::Fix() {
  for (int32_t i = 0; i < kNetSize; ++i) {
    for (int c = 0; c < 3; ++c) colourMap[i][c] = NeuQuant_Round(network[i][c]);
    // Keeps the neuron number with its colour through the sort.
    colourMap[i][3] = i;
  }
}

void NeuQuantNet::BuildIndex() {
  int32_t previous = 0, start = 0;
  for (int32_t i = 0; i < kNetSize; ++i) {
    int32_t smallest = i;
    for (int32_t j = i + 1; j < kNetSize; ++j)
      if (colourMap[j][1] < colourMap[smallest][1]) smallest = j;
    if (smallest != i) {
      for (int c = 0; c < 4; ++c) {
        const int32_t t = colourMap[i][c];
        colourMap[i][c] = colourMap[smallest][c];
        colourMap[smallest][c] = t;
      }
    }
    const int32_t g = colourMap[i][1];
    if (g != previous) {
      // A green value points to the middle of its run: positions 4 to 7 give (4 + 8) >> 1 = 6.
      // Unused greens up to the next run point to that run's start.
      netIndex[previous] = (start + i) >> 1;
      for (int32_t k = previous + 1; k < g; ++k) netIndex[k] = i;
      previous = g;
      start = i;
    }
  }
  netIndex[previous] = (start + maxNetPos) >> 1;
  for (int32_t k = previous + 1; k < kNetSize; ++k) netIndex[k] = maxNetPos;
}

// The plain nearest neuron gains frequency and loses bias, while the biased nearest is returned.
// Frequent winners thus grow less likely to be chosen, and idle neurons get their turn.
int32_t NeuQuantNet::Contest(double b, double g, double r) {
  double bestDist = kLargest, bestBiasDist = kLargest;
  int32_t bestPos = -1, bestBiasPos = -1;
  for (int32_t i = specials; i < kNetSize; ++i) {
    const double dist = std::fabs(network[i][0] - b) + std::fabs(network[i][1] - g) + std::fabs(network[i][2] - r);
    if (dist < bestDist) {
      bestDist = dist;
      bestPos = i;
    }
    if (dist - bias[i] < bestBiasDist) {
      bestBiasDist = dist - bias[i];
      bestBiasPos = i;
    }
    freq[i] -= beta * freq[i];
    bias[i] += betaGamma * freq[i];
  }
  freq[bestPos] += beta;
  bias[bestPos] -= betaGamma;
  return bestBiasPos;
}

// Walks outwards from netIndex in both directions. As entries are sorted on green, a side ends
// once its green difference alone reaches the best distance. 1000 exceeds the largest distance
// between byte colours, 765.
int32_t NeuQuantNet::Search(int32_t b, int32_t g, int32_t r) const {
  int32_t best = -1, bestDist = 1000;
  int32_t up = netIndex[g < 0 ? 0 : g > 255 ? 255 : g], down = up - 1;
  const auto consider = [&](int32_t at, int32_t d) {
    d = std::abs(d) + std::abs(colourMap[at][0] - b);
    if (d < bestDist) {
      d += std::abs(colourMap[at][2] - r);
      if (d < bestDist) {
        bestDist = d;
        best = at;
      }
    }
  };
  while (up < kNetSize || down >= 0) {
    if (up < kNetSize) {
      const int32_t d = colourMap[up][1] - g;
      if (d >= bestDist) up = kNetSize;
      else consider(up++, d);
    }
    if (down >= 0) {
      const int32_t d = g - colourMap[down][1];
      if (d >= bestDist) down = -1;
      else consider(down--, d);
    }
  }
  return best;
}
