/*
 * Checks how a splitter model is parsed from bytes, run over a plane of 1024 bins by 256 frames,
 * and fetched to disk. Fixture models are written once per suite into a shared temporary
 * directory, read back as strings and handed to Net::from_bytes. The forward pass is judged
 * against Plain, a second implementation that reads the same tensors from the loaded Net. The
 * fetching tests redirect the home, cache and server locations through environment variables and
 * drive ex::model::get through failures and success. That state belongs to the whole process, so
 * their fixture sets it up and resets it around each test.
 */
#include "engine/content/extract/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "engine/content/extract/net.h"
#include "engine/net/fetch.h"
#include "tests/engine/content/extract/drum_loop.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ex = content::extract;
namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a mistyped fixture name surfaces as a
// parsing error in the caller.
std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The tests of a suite share one directory, so they must leave its files unchanged. ModelGet
// inherits these static functions, and its suite therefore writes a fresh set after this one has
// been torn down.
struct Models : ::testing::Test {
  static inline test_support::TempDir* dir = nullptr;
  static void SetUpTestSuite() {
    dir = new test_support::TempDir("split-models");
    ASSERT_TRUE(extract_test::write_models(dir->path()));
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  static fs::path file(const std::string& name) { return *dir / name; }
};

TEST_F(Models, EveryReaderErrorHasItsText) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"broken-magic.bin", "not a Breaker splitter model"},
      {"broken-short.bin", "not a Breaker splitter model"},
      {"broken-header.bin", "truncated model header"},
      {"broken-tensors.bin", "model header has no tensors"},
      {"broken-data.bin", "truncated model data"},
      {"broken-channels.bin", "model config has no channels"},
      {"broken-strides.bin", "model config has no strides"},
      {"broken-config.bin", "model config does not match this build"},
      {"broken-inp.bin", "model is missing inp.weight"},
      {"broken-out.bin", "model is missing out.weight"},
      {"broken-layer.bin", "model tensor enc.0.c1.weight is missing"},
      {"broken-groups.bin", "model tensor enc.0.n1.weight does not fit the network"},
  };
  for (const auto& [name, want] : cases) {
    const auto net = ex::net::Net::from_bytes(slurp(file(name)));
    // The result must be known to have failed before error() is read on the next line.
    ASSERT_FALSE(net) << name;
    EXPECT_EQ(net.error(), want) << name;
  }
  // The JSON reader's own words with the place it names; an empty header is not JSON either.
  const auto json = ex::net::Net::from_bytes(slurp(file("broken-json.bin")));
  ASSERT_FALSE(json);
  EXPECT_NE(json.error().find(" at line 2 column "), std::string::npos) << json.error();
  // The explicit length of 12 keeps the four zero bytes, where a plain C string would end: eight
  // bytes of magic, then a header length of 0.
  const auto empty = ex::net::Net::from_bytes(std::string("BKSPLIT1\0\0\0\0", 12));
  ASSERT_FALSE(empty);
  EXPECT_NE(empty.error().find("unexpected end of input"), std::string::npos) << empty.error();
  // A number beyond a double is refused in words too, without a place.
  const std::string huge = R"({"tensors": [1e999]})";
  // The header length is four bytes, lowest first. The JSON text here has 20 characters, giving
  // 20, 0, 0, 0; the single cast byte is enough only for texts of up to 255 characters.
  const auto overflow =
      ex::net::Net::from_bytes(std::string("BKSPLIT1", 8) + char(huge.size()) + std::string(3, '\0') + huge);
  ASSERT_FALSE(overflow);
  EXPECT_EQ(overflow.error(), "number overflow parsing '1e999'");
}

TEST_F(Models, ReadsTensorsAndConfigAndRunsTheNetwork) {
  const auto net = ex::net::Net::from_bytes(slurp(file("router.bin")));
  ASSERT_TRUE(net) << net.error();
  EXPECT_EQ(net->ch.size(), 2u);
  ASSERT_EQ(net->down.size(), 1u);
  EXPECT_EQ(net->down[0], (std::array<uint64_t, 2>{2, 2}));
  EXPECT_EQ(net->mid_dil, std::vector<uint64_t>{2});
  const auto& bias = net->tensors.at("inp.bias");
  EXPECT_EQ(bias.shape, std::vector<uint64_t>{4});
  EXPECT_EQ(bias.data, (std::vector<float>{20, 0, 20, 0}));  // half floats widened exactly
  // 4 output channels x 2 input channels x a 3 x 3 kernel = 72. The second input channel is the
  // frequency position, which forward adds itself.
  EXPECT_EQ(net->tensors.at("inp.weight").data.size(), 72u);

  // The router's masks follow the frequency-position channel: kick at the bottom, snare in
  // the middle, hat at the top; every cell's eight probabilities sum to 1.
  std::vector<float> plane(ex::net::k_plane);
  for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<float>((i * 7919) % 101) / 50.0f;
  const auto out = net->forward(plane);
  ASSERT_TRUE(out) << out.error();
  ASSERT_EQ(out->size(), 8 * ex::net::k_plane);
  // Output is laid out by class, then bin, then frame, with 1024 x 256 = 262144 cells per class.
  // For example, p(1, 100, 255) reads index 262144 + 25600 + 255 = 287999.
  auto p = [&](std::size_t cls, std::size_t bin, std::size_t frame) {
    return (*out)[cls * ex::net::k_plane + bin * 256 + frame];
  };
  // 997 shares no factor with the row length of 256, so the 263 sampled cells drift across frames
  // as well as bins.
  for (std::size_t cell = 0; cell < ex::net::k_plane; cell += 997) {
    double sum = 0;
    for (std::size_t c = 0; c < 8; ++c) {
      EXPECT_GE((*out)[c * ex::net::k_plane + cell], 0.0f);  // far-off classes underflow to 0
      sum += (*out)[c * ex::net::k_plane + cell];
    }
    EXPECT_NEAR(sum, 1.0, 1e-5);
  }
  // The first and last frames are used because the convolutions read padding beside them; the
  // routing has to hold there too.
  for (std::size_t frame : {0u, 255u}) {
    EXPECT_GT(p(0, 2, frame), 0.99f);
    EXPECT_GT(p(1, 100, frame), 0.99f);
    EXPECT_GT(p(3, 900, frame), 0.99f);
  }
  EXPECT_FALSE(net->forward(std::vector<float>(100)));

  // One level: no downsampling and no decoder; the output biases alone set the classes.
  const auto flat = ex::net::Net::from_bytes(slurp(file("level1.bin")));
  ASSERT_TRUE(flat) << flat.error();
  const auto probs = flat->forward(plane);
  ASSERT_TRUE(probs) << probs.error();
  double denom = 0;
  // The bias of class c equals c up to a shared constant, which the softmax cancels. Class 7 thus
  // gets e^7 over the sum of e^0 to e^7, about 0.632.
  for (int c = 0; c < 8; ++c) denom += std::exp(c);
  for (std::size_t c = 0; c < 8; ++c)
    EXPECT_NEAR((*probs)[c * ex::net::k_plane + 12345], std::exp(c) / denom, 1e-6);
  // The softmax in single precision, to the last bit: each exponential divided by the sum (a
  // product with the sum's reciprocal rounds differently).
  float e[8];
  float sum = 0;
  // Subtracting 7, the largest value, makes the biggest exponential 1. The inner assignment stores
  // e[c] before adding it, and the classes are added in rising order; another order could round
  // the sum differently and break the exact comparison below.
  for (int c = 0; c < 8; ++c) sum += e[c] = std::exp(static_cast<float>(c) - 7.0f);
  for (std::size_t c = 0; c < 8; ++c) EXPECT_EQ((*probs)[c * ex::net::k_plane + 12345], e[c] / sum) << c;
}

// The network's layers written out plainly in 64-bit, one value at a time, as a reference.
struct Plain {
  // Held by reference, so the Net must outlive this object.
  const ex::net::Net& net;
  struct A {
    std::size_t ch, rows, cols;
    std::vector<double> v;
    double& at(std::size_t c, std::size_t f, std::size_t t) { return v[(c * rows + f) * cols + t]; }
    // Coordinates are signed because a kernel at row 0 asks for row -1. Anything outside the rows
    // or columns reads as 0, which is how the convolutions get their zero padding; the channel is
    // not checked.
    double get(std::size_t c, long f, long t) const {
      if (f < 0 || t < 0 || f >= long(rows) || t >= long(cols)) return 0.0;
      return v[(c * rows + std::size_t(f)) * cols + std::size_t(t)];
    }
  };
  const std::vector<float>& w(const std::string& name) const { return net.tensors.at(name).data; }
  static A make(std::size_t ch, std::size_t rows, std::size_t cols) {
    return {ch, rows, cols, std::vector<double>(ch * rows * cols)};
  }
  // A 3 x 3 convolution that keeps the size of the plane. Weights are ordered by output channel,
  // input channel, kernel row and kernel column, and the number of outputs comes from the bias.
  // The dilation spreads the kernel in time only: with d = 2, cell (f, t) reads rows f-1 to f+1 at
  // frames t-2, t and t+2.
  A conv3(const std::string& n, const A& x, long d) const {
    const auto &wt = w(n + ".weight"), &b = w(n + ".bias");
    A out = make(b.size(), x.rows, x.cols);
    for (std::size_t o = 0; o < out.ch; ++o)
      for (std::size_t f = 0; f < x.rows; ++f)
        for (std::size_t t = 0; t < x.cols; ++t) {
          double s = b[o];
          for (std::size_t c = 0; c < x.ch; ++c)
            for (long ky = 0; ky < 3; ++ky)
              for (long kx = 0; kx < 3; ++kx)
                s += wt[((o * x.ch + c) * 3 + std::size_t(ky)) * 3 + std::size_t(kx)] *
                     x.get(c, long(f) + ky - 1, long(t) + (kx - 1) * d);
          // The sum is gathered in double but stored rounded to single precision, so each layer
          // starts from values a float network could hold.
          out.at(o, f, t) = float(s);
        }
    return out;
  }
  // Mixes channels within one cell, so rows and columns can be treated as a single run of cells.
  A conv1(const std::string& n, const A& x) const {
    const auto &wt = w(n + ".weight"), &b = w(n + ".bias");
    A out = make(b.size(), x.rows, x.cols);
    const std::size_t cells = x.rows * x.cols;
    for (std::size_t o = 0; o < out.ch; ++o)
      for (std::size_t i = 0; i < cells; ++i) {
        double s = b[o];
        for (std::size_t c = 0; c < x.ch; ++c) s += wt[o * x.ch + c] * x.v[c * cells + i];
        out.v[o * cells + i] = float(s);
      }
    return out;
  }
  // Kernel and stride are the same size, so the output cells read separate blocks of the input.
  // With sf = st = 2, output cell (1, 3) sums rows 2-3 and columns 6-7 over the input channels.
  // Input left over after the integer division is not read.
  A patch(const std::string& n, const A& x, std::size_t sf, std::size_t st) const {
    const auto &wt = w(n + ".weight"), &b = w(n + ".bias");
    A out = make(b.size(), x.rows / sf, x.cols / st);
    for (std::size_t o = 0; o < out.ch; ++o)
      for (std::size_t i = 0; i < out.rows; ++i)
        for (std::size_t j = 0; j < out.cols; ++j) {
          double s = b[o];
          for (std::size_t c = 0; c < x.ch; ++c)
            for (std::size_t a = 0; a < sf; ++a)
              for (std::size_t e = 0; e < st; ++e)
                s += wt[((o * x.ch + c) * sf + a) * st + e] * x.get(c, long(i * sf + a), long(j * st + e));
          out.at(o, i, j) = float(s);
        }
    return out;
  }
  // Normalises in place. Mean and variance are shared by the q channels of a group, while scale
  // and bias belong to single channels. Channels past groups * q keep their values and get no
  // scale or bias either; with no groups at all, nothing changes.
  void norm(const std::string& n, A& x) const {
    const auto &wt = w(n + ".weight"), &b = w(n + ".bias");
    const auto [groups, q] = ex::net::norm_groups(x.ch);
    const std::size_t cells = x.rows * x.cols, count = q * cells;
    for (std::size_t g = 0; g < groups; ++g) {
      double mean = 0, var = 0;
      for (std::size_t i = 0; i < count; ++i) mean += x.v[g * count + i];
      mean /= double(count);
      for (std::size_t i = 0; i < count; ++i)
        var += (x.v[g * count + i] - mean) * (x.v[g * count + i] - mean);
      // The variance is divided by the full count, not count - 1. The small constant keeps the
      // root above zero when a whole group holds one value.
      const double inv = 1 / std::sqrt(var / double(count) + 1e-5);
      for (std::size_t i = 0; i < count; ++i) {
        // Turns a position within the group into a channel number. In group 1 with q = 4, a
        // position in the third run of cells gives 1 * 4 + 2 = channel 6.
        const std::size_t c = g * q + i / cells;
        x.v[g * count + i] = float((x.v[g * count + i] - mean) * inv * wt[c] + b[c]);
      }
    }
  }
  static void gelu(A& x) {
    for (double& v : x.v) v = float(ex::net::gelu(v));
  }
  // The input is added back before the last activation, element by element, so both convolutions
  // must keep the channel count of x.
  A block(const std::string& n, const A& x, long d) const {
    A h = conv3(n + ".c1", x, d);
    norm(n + ".n1", h);
    gelu(h);
    A h2 = conv3(n + ".c2", h, d);
    norm(n + ".n2", h2);
    for (std::size_t i = 0; i < h2.v.size(); ++i) h2.v[i] = float(float(x.v[i]) + float(h2.v[i]));
    gelu(h2);
    return h2;
  }
  // The two-level layout of mixed.bin: one downsampling step, one middle block.
  std::vector<double> forward(const std::vector<float>& plane) const {
    A x = make(2, 1024, 256);
    for (std::size_t i = 0; i < ex::net::k_plane; ++i) x.v[i] = plane[i];
    // The position channel rises from -1 in row 0 to 1 in row 1023 and is the same in every frame.
    for (std::size_t f = 0; f < 1024; ++f)
      for (std::size_t t = 0; t < 256; ++t) x.at(1, f, t) = float(2.0 * double(f) / 1023.0 - 1.0);
    const A skip = block("enc.0", conv3("inp", x, 1), 1);
    const auto s = net.down[0];
    // Runs from the inside out: downsample, encode, then the dilated middle block. The skip copy
    // keeps the full size for the decoder.
    A cur = block("mid.0", block("enc.1", patch("down.0", skip, s[0], s[1]), 1), long(net.mid_dil[0]));
    const A y = conv1("up.0", cur);
    // The upsampled channels come first and the skip channels after them, the order in which the
    // weights of fuse.0 are applied. Upsampling repeats cells: with a stride of 2, rows 0 and 1
    // both read row 0. The clamp matters when the stride leaves a remainder: a stride of 3 gives
    // 341 rows, and row 1023 / 3 = 341 is pulled back to 340.
    A z = make(y.ch + skip.ch, skip.rows, skip.cols);
    for (std::size_t c = 0; c < z.ch; ++c)
      for (std::size_t f = 0; f < z.rows; ++f)
        for (std::size_t t = 0; t < z.cols; ++t)
          z.at(c, f, t) =
              c < y.ch ? y.get(c, long(std::min(f / s[0], y.rows - 1)), long(std::min(t / s[1], y.cols - 1)))
                       : skip.get(c - y.ch, long(f), long(t));
    const A logits = conv1("out", block("dec.0", conv1("fuse.0", z), 1));
    std::vector<double> p(8 * ex::net::k_plane);
    for (std::size_t i = 0; i < ex::net::k_plane; ++i) {
      // Taking the largest score off first makes the greatest exponential 1, so none overflows and
      // the sum is at least 1. The array holds the unnormalised values until the last loop divides
      // them.
      double top = logits.v[i], sum = 0;
      for (std::size_t c = 1; c < 8; ++c) top = std::max(top, logits.v[c * ex::net::k_plane + i]);
      for (std::size_t c = 0; c < 8; ++c)
        sum += p[c * ex::net::k_plane + i] = std::exp(logits.v[c * ex::net::k_plane + i] - top);
      for (std::size_t c = 0; c < 8; ++c) p[c * ex::net::k_plane + i] /= sum;
    }
    return p;
  }
};

// Every layer with random weights, biases and normalisations (a group of five, then two groups
// of four and one channel left alone), against the plain reference; a second pass reusing the
// first one's memory gives the same probabilities.
TEST_F(Models, TheForwardPassIsThePlainOne) {
  const auto net = ex::net::Net::from_bytes(slurp(file("mixed.bin")));
  ASSERT_TRUE(net) << net.error();
  std::vector<float> plane(ex::net::k_plane);
  for (std::size_t i = 0; i < plane.size(); ++i)
    plane[i] = static_cast<float>((i * 7919) % 101) / 25.0f + 0.3f * static_cast<float>(std::sin(double(i)));
  const std::vector<double> want = Plain{*net}.forward(plane);
  // Declared outside the loop so that the second pass meets buffers still filled by the first;
  // leftovers leaking into a result would show there.
  ex::net::Scratch scratch;
  for (int pass = 0; pass < 2; ++pass) {
    const auto got = net->forward(plane, &scratch);
    ASSERT_TRUE(got) << got.error();
    double worst = 0;
    for (std::size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::fabs((*got)[i] - want[i]));
    EXPECT_LT(worst, 2e-5) << "pass " << pass;
  }
}

// The middle block's dilation at its bounds: 0 reads the centre frame three times; one as
// wide as the plane or wider (up to the largest the file can hold) reads zeros beside it.
TEST_F(Models, MiddleDilationsAtTheirBounds) {
  const auto loaded = ex::net::Net::from_bytes(slurp(file("mixed.bin")));
  ASSERT_TRUE(loaded) << loaded.error();
  std::vector<float> plane(ex::net::k_plane);
  for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<float>((i * 104729) % 89) / 30.0f;
  // Works on a copy, so the loaded network keeps its own dilation for the other runs.
  const auto run = [&](uint64_t dilation) {
    ex::net::Net net = *loaded;
    net.mid_dil = {dilation};
    return net.forward(plane);
  };
  for (const uint64_t d : {uint64_t{0}, uint64_t{1000}}) {
    ex::net::Net net = *loaded;
    net.mid_dil = {d};
    const std::vector<double> want = Plain{net}.forward(plane);
    const auto got = net.forward(plane);
    ASSERT_TRUE(got) << got.error();
    double worst = 0;
    for (std::size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::fabs((*got)[i] - want[i]));
    EXPECT_LT(worst, 2e-5) << "dilation " << d;
  }
  // Plain computes offsets in signed long, so the widest dilations are compared with the network's
  // own result at 1000, which was checked against Plain above. The same zeros are read in each
  // case, hence exact equality.
  const auto wide = run(1000);
  ASSERT_TRUE(wide);
  for (const uint64_t d : {uint64_t{256}, uint64_t{1} << 63, ~uint64_t{0}}) {
    const auto got = run(d);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, *wide) << "dilation " << d;
  }
  // Shows that the dilation does affect the output; without this, the equalities above could hold
  // for a network that ignored it.
  EXPECT_NE(*run(0), *run(1));
}

TEST(SplitterNetwork, GroupsOfTheNormalisation) {
  using G = std::pair<std::size_t, std::size_t>;
  // These cases fit groups = min(8, channels / 4) and size = channels / groups, both rounded down.
  // For 36 channels, 36 / 4 = 9 is capped at 8 groups of 4, leaving 4 channels over.
  EXPECT_EQ(ex::net::norm_groups(24), (G{6, 4}));
  EXPECT_EQ(ex::net::norm_groups(64), (G{8, 8}));
  EXPECT_EQ(ex::net::norm_groups(30), (G{7, 4}));  // the last 2 channels are left alone
  EXPECT_EQ(ex::net::norm_groups(36), (G{8, 4}));
  EXPECT_EQ(ex::net::norm_groups(3), (G{0, 0}));
}

TEST(SplitterNetwork, GeluIsTheExactForm) {
  EXPECT_EQ(ex::net::gelu(0.0), 0.0);
  // The exact form is x times the normal distribution function at x. The common tanh approximation
  // gives about 0.84119 here, well outside this tolerance.
  EXPECT_NEAR(ex::net::gelu(1.0), 0.8413447460685429, 1e-7);
  EXPECT_NEAR(ex::net::gelu(-1.0), -0.15865525393145707, 1e-7);
  EXPECT_NEAR(ex::net::gelu(20.0), 20.0, 1e-12);
}

// The model file is got from the override, the models folder or the packs server.
struct ModelGet : Models {
  test_support::TempDir home{"model-home"};
  // Members are initialised before the constructor body runs, so these hold the values from before
  // the redirection. The text is copied at once because setenv may invalidate what getenv
  // returned; afterwards the pointer only tells whether the variable was set.
  const char* old_home = std::getenv("HOME");
  std::string saved_home = old_home ? old_home : "";
  const char* old_cache = std::getenv("XDG_CACHE_HOME");
  std::string saved_cache = old_cache ? old_cache : "";
  ModelGet() {
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    fs::create_directories(home / "server/models");
    setenv("TEMBRIX_PACKS_URL", ("file://" + (home / "server").string()).c_str(), 1);
    unsetenv("TEMBRIX_BREAKER_MODEL");
    // Drops a model kept in the process by an earlier test, which get would otherwise return
    // without looking at these folders.
    ex::model::forget();
  }
  ~ModelGet() override {
    if (old_home) {
      setenv("HOME", saved_home.c_str(), 1);
    } else {
      unsetenv("HOME");
    }
    // Not put back to its earlier value but aimed at a missing folder, so later code in this
    // process does not fetch from a real server by way of it.
    setenv("TEMBRIX_PACKS_URL", "file:///nonexistent/tembrix-test-packs/", 1);
    unsetenv("TEMBRIX_BREAKER_MODEL");
    if (old_cache) {
      setenv("XDG_CACHE_HOME", saved_cache.c_str(), 1);
    } else {
      unsetenv("XDG_CACHE_HOME");
    }
    ex::model::set_expected_digest("");
    ex::model::forget();
  }
  fs::path local() const { return ex::model::dir() / ex::model::k_file_name; }
};

// The steps build on one another: no file on the server, a digest that does not match, the right
// digest, a second get from memory, and last a changed copy on disk.
TEST_F(ModelGet, DownloadsChecksCachesAndReportsItsErrors) {
  // A model can always be fetched again, so it lives with the caches.
  EXPECT_EQ(ex::model::dir(), home.path() / "cache/tembrix/models");
  EXPECT_FALSE(ex::model::installed());
  auto missing = ex::model::get({});
  ASSERT_FALSE(missing);
  // rfind starting at position 0 can match only there, which makes this a prefix test; the rest of
  // the message depends on the temporary path.
  EXPECT_EQ(missing.error().rfind("could not download the drum splitter (cannot read ", 0), 0u)
      << missing.error();
  EXPECT_FALSE(fs::exists(local()));

  const std::string model = slurp(file("router.bin"));
  fs::copy_file(file("router.bin"), home / "server/models" / ex::model::k_file_name);
  ex::model::set_expected_digest(std::string(64, '0'));
  auto wrong = ex::model::get({});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "the downloaded drum splitter did not match its checksum; try again");
  EXPECT_FALSE(fs::exists(local()));
  // With none set in the program, the environment's digest is the one checked (any case);
  // a value that is no digest is ignored.
  ex::model::set_expected_digest("");
  setenv("TEMBRIX_BREAKER_MODEL_SHA256", std::string(64, 'A').c_str(), 1);
  EXPECT_EQ(ex::model::expected_digest(), std::string(64, 'a'));
  EXPECT_FALSE(ex::model::get({}));
  EXPECT_FALSE(fs::exists(local()));
  setenv("TEMBRIX_BREAKER_MODEL_SHA256", "not a digest", 1);
  EXPECT_EQ(ex::model::expected_digest(), "");
  // The fixture's destructor does not clear this variable. The checks since it was set are all
  // EXPECTs, which do not return early, so this line is reached even when one fails.
  unsetenv("TEMBRIX_BREAKER_MODEL_SHA256");

  ex::model::set_expected_digest(net::sha256_hex(model));
  uint64_t seen = 0, total = 0;
  auto got = ex::model::get([&](uint64_t done, uint64_t all) {
    seen = done;
    total = all;
  });
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(seen, model.size());
  EXPECT_EQ(slurp(local()), model);
  EXPECT_FALSE(fs::exists(fs::path(local()).replace_extension("part")));
  EXPECT_TRUE(ex::model::installed());
  EXPECT_EQ(ex::model::get({}).value(), got.value());  // cached for the process

  // A copy on disk whose bytes changed is fetched again; the server's file is gone, so that
  // fails, and the broken copy is not loaded.
  ex::model::forget();
  // forget() has to come first, or get would answer from memory and not notice the change. The
  // temporary stream closes at the end of this statement, so the extra byte is written before the
  // file is read again.
  std::ofstream(local(), std::ios::binary | std::ios::app) << "x";
  fs::remove(home / "server/models" / ex::model::k_file_name);
  EXPECT_FALSE(ex::model::get({}));
}

TEST_F(ModelGet, TheOverrideIsReadAsItIs) {
  setenv("TEMBRIX_BREAKER_MODEL", (home / "absent.bin").c_str(), 1);
  // Setting the override is enough to count as installed; whether the file can be read shows only
  // in get.
  EXPECT_TRUE(ex::model::installed());
  auto absent = ex::model::get({});
  ASSERT_FALSE(absent);
  EXPECT_EQ(
      absent.error().rfind("cannot read the splitter model " + (home / "absent.bin").string() + ": ", 0), 0u)
      << absent.error();
  setenv("TEMBRIX_BREAKER_MODEL", file("broken-data.bin").c_str(), 1);
  auto truncated = ex::model::get({});
  ASSERT_FALSE(truncated);
  EXPECT_EQ(truncated.error(), "truncated model data");
  // No digest is asked of the override.
  ex::model::set_expected_digest(std::string(64, '0'));
  // No forget() separates the three attempts, yet each gives its own result: a failed get is not
  // remembered.
  setenv("TEMBRIX_BREAKER_MODEL", file("router.bin").c_str(), 1);
  EXPECT_TRUE(ex::model::get({}));
}

}  // namespace
