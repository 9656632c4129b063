// A community plugin's folder holds its manifest (plugin.json) and its module writes its own
// description: both are read from whatever text they hold, into a manifest or a refusal.
#include <string_view>

#include "fuzz/entries.h"

#if TEMBRIX_COMMUNITY
#include "community/manifest.h"
#include "sandbox/desc.h"
#endif

namespace fuzz {

void wasm_manifest(const std::uint8_t* data, std::size_t size) {
#if TEMBRIX_COMMUNITY
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)sandbox::parse_desc(text);
  (void)community::read_manifest(text);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace fuzz
