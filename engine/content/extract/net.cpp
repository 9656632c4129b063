// The splitter network's forward pass. Every layer is a dense single-precision matrix product
// with the kernels chosen for the processor (engine/wide: the stems are a stored result, so
// they may differ in their last bits between processors); 3 × 3 convolutions go through a
// patch matrix built a band of rows at a time so that wide layers stay within 16 MB of
// patches. The same walk without arithmetic checks a loaded model's names and shapes, so a
// model that does not fit is refused at loading.
#include "engine/content/extract/net.h"

#include <algorithm>
#include <cmath>

#include "engine/wide/gelu.h"
#include "engine/wide/matmul.h"

namespace content::extract::net {

namespace {

struct Layer {
  const Tensor* weight = nullptr;
  const Tensor* bias = nullptr;
  std::size_t out = 0;
};

// out (rows × cells, row stride ld) = weights (rows × k) × in (k × cells, row stride in_ld),
// then, with `bias`, each row's bias added.
void product(const Layer& l, std::size_t k, const float* in, std::size_t cells, std::size_t in_ld, float* out,
             std::size_t ld, bool bias = true) {
  wide::matmul({l.weight->data.data(), l.out, k, k}, {in, k, cells, in_ld}, {out, l.out, cells, ld});
  if (!bias) return;
  for (std::size_t oc = 0; oc < l.out; ++oc) {
    const float b = l.bias->data[oc];
    float* row = out + oc * ld;
    for (std::size_t i = 0; i < cells; ++i) row[i] += b;
  }
}

// Patch values per band of a 3 × 3 convolution. The bound on memory is 4,000,000 values (16 MB);
// bands of a quarter million stay well inside it and keep each product in cache.
constexpr std::size_t k_patch_budget = 250000;

// Walks the network; with `dry` only the activations' sizes are followed.
class Pass {
 public:
  Pass(const Net& net, bool dry, Scratch* scratch = nullptr)
      : net_(net), dry_(dry), pool_(scratch ? scratch->buffers : own_.buffers) {}

  util::Result<Layer> layer(const std::string& name, std::size_t in, std::size_t taps) const {
    const auto w = net_.tensors.find(name + ".weight");
    if (w == net_.tensors.end()) return util::fail("model tensor " + name + ".weight is missing");
    const auto b = net_.tensors.find(name + ".bias");
    if (b == net_.tensors.end()) return util::fail("model tensor " + name + ".bias is missing");
    const auto& shape = w->second.shape;
    const bool fits = shape.size() >= 2 && shape[0] > 0 && shape[1] == in &&
                      w->second.data.size() >= shape[0] * in * taps && b->second.data.size() >= shape[0];
    if (!fits) return util::fail("model tensor " + name + ".weight does not fit the network");
    return Layer{&w->second, &b->second, static_cast<std::size_t>(shape[0])};
  }

  // A buffer of n values, uninitialised: the smallest one the pass (or an earlier pass with the
  // same scratch) is done with that holds n, else a new one. Reusing buffers spares the
  // system's fresh, zeroed pages at every layer.
  Values take(std::size_t n) const {
    std::size_t best = pool_.size();
    for (std::size_t i = 0; i < pool_.size(); ++i)
      if (pool_[i].capacity() >= n && (best == pool_.size() || pool_[i].capacity() < pool_[best].capacity()))
        best = i;
    Values v;
    if (best < pool_.size()) {
      v = std::move(pool_[best]);
      pool_.erase(pool_.begin() + static_cast<std::ptrdiff_t>(best));
    }
    v.resize(n);
    return v;
  }
  void give(Values&& v) const {
    if (v.capacity() > 0) pool_.push_back(std::move(v));
    v = Values{};
  }
  void give(Act& a) const {
    give(std::move(a.v));
    a = Act{};
  }

  Act make(std::size_t ch, std::size_t rows, std::size_t cols) const {
    Act a{{}, ch, rows, cols};
    if (!dry_) a.v = take(ch * rows * cols);
    return a;
  }

  // Without `bias` the products are left without their biases (a normalisation adds them).
  util::Result<Act> conv3(const std::string& name, const Act& x, std::size_t d, bool bias = true) const {
    auto l = layer(name, x.ch, 9);
    if (!l) return util::fail(l.error());
    Act out = make(l->out, x.rows, x.cols);
    if (dry_) return out;
    const std::size_t cols = x.cols, rows = x.rows, k = 9 * x.ch;
    const std::size_t band =
        std::clamp<std::size_t>(k_patch_budget / std::max<std::size_t>(k * cols, 1), 1, rows);
    const std::size_t ld = band * cols;
    Values patch = take(k * ld);
    for (std::size_t f0 = 0; f0 < rows; f0 += band) {
      const std::size_t n = std::min(band, rows - f0);
      for (std::size_t c = 0; c < x.ch; ++c)
        for (std::size_t ky = 0; ky < 3; ++ky)
          for (std::size_t kx = 0; kx < 3; ++kx) {
            float* dst = patch.data() + (c * 9 + ky * 3 + kx) * ld;
            const long shift = (static_cast<long>(kx) - 1) * static_cast<long>(d);
            for (std::size_t r = 0; r < n; ++r) {
              const long f = static_cast<long>(f0 + r + ky) - 1;
              float* row = dst + r * cols;
              if (f < 0 || f >= static_cast<long>(rows)) {
                std::fill(row, row + cols, 0.0f);
                continue;
              }
              // The row shifted by the tap's time offset, zeros where it reads outside.
              const float* src = x.v.data() + (c * rows + static_cast<std::size_t>(f)) * cols;
              const std::size_t off =
                  static_cast<std::size_t>(std::min<long>(std::labs(shift), static_cast<long>(cols)));
              if (shift >= 0) {
                std::copy(src + off, src + cols, row);
                std::fill(row + (cols - off), row + cols, 0.0f);
              } else {
                std::fill(row, row + off, 0.0f);
                std::copy(src, src + (cols - off), row + off);
              }
            }
          }
      product(*l, k, patch.data(), n * cols, ld, out.v.data() + f0 * cols, rows * cols, bias);
    }
    give(std::move(patch));
    return out;
  }

  util::Result<Act> conv1(const std::string& name, const Act& x) const {
    auto l = layer(name, x.ch, 1);
    if (!l) return util::fail(l.error());
    Act out = make(l->out, x.rows, x.cols);
    if (dry_) return out;
    const std::size_t cells = x.rows * x.cols;
    product(*l, x.ch, x.v.data(), cells, cells, out.v.data(), cells);
    return out;
  }

  util::Result<Act> patch(const std::string& name, const Act& x, std::array<uint64_t, 2> stride) const {
    const std::size_t sf = std::max<uint64_t>(stride[0], 1), st = std::max<uint64_t>(stride[1], 1);
    const std::size_t rows = x.rows / sf, cols = x.cols / st;
    if (rows == 0 || cols == 0)
      return util::fail("model tensor " + name + ".weight does not fit the network");
    auto l = layer(name, x.ch, sf * st);
    if (!l) return util::fail(l.error());
    Act out = make(l->out, rows, cols);
    if (dry_) return out;
    const std::size_t k = x.ch * sf * st, cells = rows * cols;
    Values p = take(k * cells);
    for (std::size_t c = 0; c < x.ch; ++c)
      for (std::size_t a = 0; a < sf; ++a)
        for (std::size_t b = 0; b < st; ++b) {
          float* dst = p.data() + ((c * sf + a) * st + b) * cells;
          for (std::size_t i = 0; i < rows; ++i) {
            const float* src = x.v.data() + (c * x.rows + i * sf + a) * x.cols + b;
            for (std::size_t j = 0; j < cols; ++j) dst[i * cols + j] = src[j * st];
          }
        }
    product(*l, k, p.data(), cells, cells, out.v.data(), cells);
    give(std::move(p));
    return out;
  }

  struct NormTensors {
    const Tensor* weight;
    const Tensor* bias;
  };

  util::Result<NormTensors> norm_tensors(const std::string& name, std::size_t ch) const {
    if (norm_groups(ch).first == 0)
      return util::fail("model tensor " + name + ".weight does not fit the network");
    const auto w = net_.tensors.find(name + ".weight");
    const auto b = net_.tensors.find(name + ".bias");
    if (w == net_.tensors.end()) return util::fail("model tensor " + name + ".weight is missing");
    if (b == net_.tensors.end()) return util::fail("model tensor " + name + ".bias is missing");
    if (w->second.data.size() < ch || b->second.data.size() < ch)
      return util::fail("model tensor " + name + ".weight does not fit the network");
    return NormTensors{&w->second, &b->second};
  }

  // x ← gelu(norm(x + the convolution's bias)), or gelu(residual + norm(...)) with a residual of
  // x's shape: the bias, the normalisation and the GELU in two passes over the values (the
  // group's sums while the bias is added, then the normalised values through the GELU).
  void norm_gelu(const NormTensors& norm, const Tensor& conv_bias, Act& x, const Act* residual) const {
    if (dry_) return;
    const auto [groups, q] = norm_groups(x.ch);
    const std::size_t cells = x.rows * x.cols;
    const float* cb = conv_bias.data.data();
    const auto res = [&](std::size_t ch) { return residual ? residual->v.data() + ch * cells : nullptr; };
    for (std::size_t g = 0; g < groups; ++g) {
      float* v = x.v.data() + g * q * cells;
      const std::size_t n = q * cells;
      // The sums are taken about one of the group's values, near enough to its mean.
      const double about = static_cast<float>(v[0] + cb[g * q]);
      wide::Sums sums;
      for (std::size_t c = 0; c < q; ++c) {
        const wide::Sums s = wide::add_bias_and_sum(v + c * cells, cells, cb[g * q + c], about);
        sums.d += s.d;
        sums.dd += s.dd;
      }
      const double off = sums.d / static_cast<double>(n);
      const double var = std::max(sums.dd / static_cast<double>(n) - off * off, 0.0);
      const double mean = about + off, inv = 1.0 / std::sqrt(var + 1e-5);
      for (std::size_t c = 0; c < q; ++c) {
        const std::size_t ch = g * q + c;
        wide::normalise_gelu(v + c * cells, res(ch), cells, mean, inv * norm.weight->data[ch],
                             norm.bias->data[ch]);
      }
    }
    // Channels past the groups keep their values: only the bias, the residual and the GELU.
    for (std::size_t ch = groups * q; ch < x.ch; ++ch) {
      float* v = x.v.data() + ch * cells;
      (void)wide::add_bias_and_sum(v, cells, cb[ch], 0.0);
      wide::normalise_gelu(v, res(ch), cells, 0.0, 1.0, 0.0);
    }
  }

  const Tensor& bias_of(const std::string& conv) const { return net_.tensors.find(conv + ".bias")->second; }

  util::Result<Act> block(const std::string& name, const Act& x, std::size_t d) const {
    auto h = conv3(name + ".c1", x, d, false);
    if (!h) return h;
    auto n1 = norm_tensors(name + ".n1", h->ch);
    if (!n1) return util::fail(n1.error());
    norm_gelu(*n1, bias_of(name + ".c1"), *h, nullptr);
    auto h2 = conv3(name + ".c2", *h, d, false);
    if (!h2) return h2;
    give(*h);
    auto n2 = norm_tensors(name + ".n2", h2->ch);
    if (!n2) return util::fail(n2.error());
    if (h2->ch != x.ch) return util::fail("model tensor " + name + ".c2.weight does not fit the network");
    norm_gelu(*n2, bias_of(name + ".c2"), *h2, &x);
    return h2;
  }

  // y enlarged by the strides onto the skip's plane, followed by the skip's channels.
  Act join(const Act& y, const Act& skip, std::array<uint64_t, 2> stride) const {
    Act z = make(y.ch + skip.ch, skip.rows, skip.cols);
    if (dry_) return z;
    const std::size_t sf = std::max<uint64_t>(stride[0], 1), st = std::max<uint64_t>(stride[1], 1);
    for (std::size_t c = 0; c < y.ch; ++c)
      for (std::size_t f = 0; f < skip.rows; ++f) {
        const std::size_t fy = std::min(f / sf, y.rows - 1);
        const float* src = y.v.data() + (c * y.rows + fy) * y.cols;
        float* dst = z.v.data() + (c * skip.rows + f) * skip.cols;
        for (std::size_t t = 0; t < skip.cols; ++t) dst[t] = src[std::min(t / st, y.cols - 1)];
      }
    std::copy(skip.v.begin(), skip.v.end(),
              z.v.begin() + static_cast<std::ptrdiff_t>(y.ch * skip.rows * skip.cols));
    return z;
  }

  util::Result<Act> run(std::span<const float> plane) const {
    Act x = make(2, k_rows, k_cols);
    if (!dry_) {
      std::copy_n(plane.begin(), k_plane, x.v.begin());
      for (std::size_t f = 0; f < k_rows; ++f)
        std::fill_n(x.v.begin() + static_cast<std::ptrdiff_t>(k_plane + f * k_cols), k_cols,
                    static_cast<float>(2.0 * static_cast<double>(f) / 1023.0 - 1.0));
    }
    auto cur = conv3("inp", x, 1);
    if (!cur) return cur;
    give(x);
    // `cur` moves on to the next layer's output; the one it leaves goes back to the pool.
    const auto advance = [&](util::Result<Act>& next) {
      give(*cur);
      cur = std::move(next);
    };
    const std::size_t levels = net_.ch.size();
    std::vector<Act> skips;
    for (std::size_t l = 0; l < levels; ++l) {
      auto b = block("enc." + std::to_string(l), *cur, 1);
      if (!b) return b;
      advance(b);
      if (l + 1 < levels) {
        auto down = patch("down." + std::to_string(l), *cur, net_.down[l]);
        if (!down) return down;
        skips.push_back(std::move(*cur));
        cur = std::move(down);
      }
    }
    for (std::size_t i = 0; i < net_.mid_dil.size(); ++i) {
      // A dilation as wide as the plane or wider reads only zeros beside the centre tap, so it is
      // taken as the plane's width: the tap offsets stay far inside the index range.
      auto b = block("mid." + std::to_string(i), *cur, std::min<uint64_t>(net_.mid_dil[i], k_cols));
      if (!b) return b;
      advance(b);
    }
    for (std::size_t l = levels - 1; l-- > 0;) {
      const std::string n = std::to_string(l);
      auto y = conv1("up." + n, *cur);
      if (!y) return y;
      advance(y);
      Act z = join(*cur, skips[l], net_.down[l]);
      give(skips[l]);
      auto fused = conv1("fuse." + n, z);
      if (!fused) return fused;
      give(z);
      advance(fused);
      auto b = block("dec." + n, *cur, 1);
      if (!b) return b;
      advance(b);
    }
    auto logits = conv1("out", *cur);
    if (!logits) return logits;
    give(*cur);
    if (logits->ch != k_classes || logits->rows != k_rows || logits->cols != k_cols)
      return util::fail("model tensor out.weight does not fit the network");
    return logits;
  }

 private:
  const Net& net_;
  bool dry_;
  mutable Scratch own_;
  std::vector<Values>& pool_;
};

}  // namespace

std::pair<std::size_t, std::size_t> norm_groups(std::size_t channels) {
  const std::size_t groups = std::min<std::size_t>(channels / 4, 8);
  return {groups, groups == 0 ? 0 : channels / groups};
}

double gelu(double x) { return wide::gelu_exact(x); }

util::Status Net::check() const {
  if (ch.empty() || down.size() + 1 != ch.size()) return util::fail("model config does not match this build");
  auto r = Pass(*this, true).run({});
  if (!r) return util::fail(r.error());
  return {};
}

util::Result<std::vector<float>> Net::forward(std::span<const float> plane, Scratch* scratch) const {
  if (plane.size() < k_plane) return util::fail("the network's input plane is too small");
  const Pass pass(*this, false, scratch);
  auto logits = pass.run(plane);
  if (!logits) return util::fail(logits.error());
  const Values& v = logits->v;
  std::vector<float> out(k_classes * k_plane);
  for (std::size_t cell = 0; cell < k_plane; ++cell) {
    float top = v[cell];
    for (std::size_t c = 1; c < k_classes; ++c) top = std::max(top, v[c * k_plane + cell]);
    float sum = 0;
    for (std::size_t c = 0; c < k_classes; ++c) {
      float& e = out[c * k_plane + cell];
      e = std::exp(v[c * k_plane + cell] - top);
      sum += e;
    }
    for (std::size_t c = 0; c < k_classes; ++c) out[c * k_plane + cell] /= sum;
  }
  pass.give(*logits);
  return out;
}

}  // namespace content::extract::net
