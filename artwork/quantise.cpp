// Reduction of a canvas to an 8-bit palette.
//
// Pure black is the transparent colour, so index 0 is pure black and only
// exactly-black pixels may use it; every other pixel maps to an entry that
// is not pure black, however dark it is. Mask pixels (1,1,1) keep an exact
// entry of their own. Pictures with at most 255 other colours keep them
// all; larger ones get a median-cut palette refined by a few k-means passes.
// Everything is ordered, so the same picture always gives the same bytes.
#include "artwork/art.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace art {
namespace {

constexpr std::size_t kPaletteSize = 256;
constexpr int kRefinementPasses = 4;

struct ColourCount {
  Rgb colour;
  std::uint64_t count;
};

int channel(const Rgb& c, int axis) { return axis == 0 ? c.r : axis == 1 ? c.g : c.b; }

int distance2(const Rgb& a, const Rgb& b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// A run [begin, end) of the colour list, with its weighted statistics.
struct Box {
  std::size_t begin, end;
  std::array<double, 3> mean{};
  std::array<double, 3> variance{};  // weighted sum of squared deviations per axis
  double error() const { return variance[0] + variance[1] + variance[2]; }
};

Box measure(const std::vector<ColourCount>& colours, std::size_t begin, std::size_t end) {
  Box box{begin, end};
  double weight = 0;
  std::array<double, 3> sum{}, sum2{};
  for (std::size_t i = begin; i < end; ++i) {
    const double w = static_cast<double>(colours[i].count);
    weight += w;
    for (int a = 0; a < 3; ++a) {
      const double v = channel(colours[i].colour, a);
      sum[a] += w * v;
      sum2[a] += w * v * v;
    }
  }
  for (int a = 0; a < 3; ++a) {
    box.mean[a] = sum[a] / weight;
    box.variance[a] = std::max(0.0, sum2[a] - sum[a] * sum[a] / weight);
  }
  return box;
}

// Splits the box along its most varied axis where half its pixels lie on
// each side. Both halves are non-empty; the box must hold two colours.
std::pair<Box, Box> split(std::vector<ColourCount>& colours, const Box& box) {
  const int axis = static_cast<int>(
      std::max_element(box.variance.begin(), box.variance.end()) - box.variance.begin());
  const auto first = colours.begin() + static_cast<std::ptrdiff_t>(box.begin);
  const auto last = colours.begin() + static_cast<std::ptrdiff_t>(box.end);
  std::sort(first, last, [axis](const ColourCount& a, const ColourCount& b) {
    const int ca = channel(a.colour, axis), cb = channel(b.colour, axis);
    return ca != cb ? ca < cb : a.colour < b.colour;
  });
  std::uint64_t total = 0;
  for (auto it = first; it != last; ++it) total += it->count;
  std::uint64_t running = 0;
  std::size_t cut = box.begin + 1;
  for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
    running += colours[i].count;
    cut = i + 1;
    if (2 * running >= total) break;
  }
  return {measure(colours, box.begin, cut), measure(colours, cut, box.end)};
}

Rgb rounded(const std::array<double, 3>& mean) {
  auto c = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
  return {c(mean[0]), c(mean[1]), c(mean[2])};
}

std::vector<Rgb> median_cut(std::vector<ColourCount> colours, std::size_t boxes_wanted) {
  std::vector<Box> boxes{measure(colours, 0, colours.size())};
  while (boxes.size() < boxes_wanted) {
    // Split the box that costs most, among those that can be split.
    auto worst = boxes.end();
    for (auto it = boxes.begin(); it != boxes.end(); ++it) {
      if (it->end - it->begin >= 2 && it->error() > 0 &&
          (worst == boxes.end() || it->error() > worst->error())) {
        worst = it;
      }
    }
    if (worst == boxes.end()) break;
    auto [low, high] = split(colours, *worst);
    *worst = low;
    boxes.push_back(high);
  }
  std::vector<Rgb> palette;
  for (const Box& b : boxes) palette.push_back(rounded(b.mean));
  return palette;
}

// Index of the nearest entry, never 0 (pure black is reserved).
std::uint8_t nearest(const std::vector<Rgb>& palette, const Rgb& c) {
  std::size_t best = 1;
  int best_distance = distance2(palette[1], c);
  for (std::size_t i = 2; i < palette.size() && best_distance > 0; ++i) {
    const int d = distance2(palette[i], c);
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return static_cast<std::uint8_t>(best);
}

// Moves every adjustable entry (from `first_free` on) to the weighted mean
// of the colours nearest to it; entries nobody chose stay where they are.
void refine(std::vector<Rgb>& palette, std::size_t first_free, const std::vector<ColourCount>& colours) {
  for (int pass = 0; pass < kRefinementPasses; ++pass) {
    std::vector<std::array<double, 4>> sums(palette.size());
    for (const ColourCount& c : colours) {
      auto& s = sums[nearest(palette, c.colour)];
      const double w = static_cast<double>(c.count);
      s[0] += w * c.colour.r;
      s[1] += w * c.colour.g;
      s[2] += w * c.colour.b;
      s[3] += w;
    }
    for (std::size_t i = first_free; i < palette.size(); ++i) {
      if (sums[i][3] > 0) palette[i] = rounded({sums[i][0] / sums[i][3], sums[i][1] / sums[i][3], sums[i][2] / sums[i][3]});
    }
  }
}

std::vector<Rgb> build_palette(const std::map<Rgb, std::uint64_t>& histogram) {
  std::vector<Rgb> palette{kBlack};
  if (histogram.size() < kPaletteSize) {
    for (const auto& [colour, count] : histogram) palette.push_back(colour);
    return palette;
  }
  if (histogram.contains(kMask)) palette.push_back(kMask);
  const std::size_t first_free = palette.size();
  std::vector<ColourCount> colours;
  for (const auto& [colour, count] : histogram) {
    if (colour != kMask) colours.push_back({colour, count});
  }
  for (const Rgb& c : median_cut(colours, kPaletteSize - first_free)) palette.push_back(c);
  refine(palette, first_free, colours);
  // A mean of non-black colours can only round to black for colours of
  // value (0,0,1)-like darkness; such an entry must still not be black.
  for (std::size_t i = 1; i < palette.size(); ++i) {
    if (palette[i] == kBlack) palette[i] = kMask;
  }
  return palette;
}

}  // namespace

IndexedImage quantise(const Canvas& c) {
  const std::vector<Rgb> pixels = c.pixels();
  std::map<Rgb, std::uint64_t> histogram;
  for (const Rgb& p : pixels) {
    if (p != kBlack) ++histogram[p];
  }
  IndexedImage image{c.width(), c.height(), build_palette(histogram), {}};
  std::map<Rgb, std::uint8_t> index_of{{kBlack, 0}};
  for (const auto& [colour, count] : histogram) index_of[colour] = nearest(image.palette, colour);
  image.indices.reserve(pixels.size());
  for (const Rgb& p : pixels) image.indices.push_back(index_of.at(p));
  return image;
}

}  // namespace art
