// A window source as the statics check reads it: two pieces of state it must name, and a
// constant, a per-thread scratch and a listed variable it must let be.
namespace {
constexpr int k_rows = 3;
bool g_open = false;
}  // namespace

int rows() {
  static const int k_cached = k_rows;
  thread_local int scratch = 0;
  static int listed = 0;
  static int frames = 0;
  return k_cached + scratch + listed + frames + (g_open ? 1 : 0);
}
