#pragma once
// The drum-splitting network: the weights read from the splitter model file and the forward
// pass that turns one 1024-bin × 256-frame magnitude plane into eight class probability
// planes (kick, snare, tom, hat, cymbal, perc, other, bass). A loaded Net is read-only: any
// number of threads may run forward passes on one Net at once; each pass allocates its own
// activations (or takes them from its thread's own scratch memory).

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/util/result.h"

namespace content::extract::net {

inline constexpr std::size_t k_rows = 1024;  // frequency bins
inline constexpr std::size_t k_cols = 256;   // frames
inline constexpr std::size_t k_plane = k_rows * k_cols;
inline constexpr std::size_t k_classes = 8;

struct Tensor {
  std::vector<uint64_t> shape;
  std::vector<float> data;  // product of the shape, at least one element
};

// Leaves new elements uninitialised: every layer writes all of its output, so its activations
// need not be zeroed first.
template <class T>
struct Uninit : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = Uninit<U>;
  };
  Uninit() = default;
  template <class U>
  Uninit(const Uninit<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};

using Values = std::vector<float, Uninit<float>>;

// One activation: value of channel c, row f, column t at (c × rows + f) × cols + t.
struct Act {
  Values v;
  std::size_t ch = 0;
  std::size_t rows = 0;
  std::size_t cols = 0;
};

// Memory one thread's forward passes reuse: the activations' buffers of a finished pass, for
// the next pass of the same thread (a pass otherwise gets fresh pages from the system at every
// layer). Owned by one thread at a time.
struct Scratch {
  std::vector<Values> buffers;
};

struct Net {
  std::map<std::string, Tensor> tensors;
  std::vector<uint64_t> ch;                   // one entry per level; only the count is used
  std::vector<std::array<uint64_t, 2>> down;  // [frequency stride, time stride] per level step
  std::vector<uint64_t> mid_dil;              // dilations of the middle blocks

  // The model file's whole content. Errors: "not a Breaker splitter model", "truncated model
  // header", the JSON reader's message, "model header has no tensors", "truncated model data",
  // "model config has no channels", "model config has no strides", "model config does not
  // match this build", "model is missing inp.weight", "model is missing out.weight", and, for
  // a model whose layers do not fit together, "model tensor <name> is missing" or "model
  // tensor <name> does not fit the network".
  static util::Result<Net> from_bytes(std::string_view bytes);

  // At least k_plane values, bin-major (bin f, frame t at f × 256 + t); returns
  // k_classes × k_plane probabilities, class by class. Fails only for a Net whose layers do
  // not fit (which from_bytes refuses). Any thread; with `scratch`, the pass takes its
  // activations' memory from it and leaves it there for the caller's next pass.
  util::Result<std::vector<float>> forward(std::span<const float> plane, Scratch* scratch = nullptr) const;

  // Walks the layers without computing, checking names and shapes.
  util::Status check() const;
};

// Group normalisation's (groups, channels per group) for a layer of `channels`: at most 8
// groups of at least 4; channels past groups × per-group are left as they are. (0, 0) below 4.
std::pair<std::size_t, std::size_t> norm_groups(std::size_t channels);

// The exact GELU of the network (error function after Numerical Recipes), in 64-bit.
double gelu(double x);

}  // namespace content::extract::net
