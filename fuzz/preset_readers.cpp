// Preset files come from anywhere: plugin vendors, downloads, other people's folders. Every
// reader of them answers any bytes with a preset or a refusal, and the preset store's index
// reads back what it writes.
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "engine/presets/formats_au.h"
#include "engine/presets/formats_nks.h"
#include "engine/presets/formats_vst.h"
#include "engine/presets/store.h"
#include "fuzz/entries.h"

namespace fuzz {

void preset_readers(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)presets::formats::parse_vstpreset(bytes);
  (void)presets::formats::parse_fx(bytes);
  (void)presets::formats::parse_nksf(bytes, true);
  (void)presets::formats::parse_aupreset(bytes);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto index = presets::store::read_index(text)) {
    const std::string written = presets::store::index_text(*index);
    auto again = presets::store::read_index(written);
    if (!again || presets::store::index_text(*again) != written) std::abort();
  }
}

}  // namespace fuzz
