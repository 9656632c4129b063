/*
 * Finds a mark's embedded PNG, decodes it once and draws it through the texture store.
 * paint_mark_picture leads the way: mark_picture supplies the pixels from a per-mark cache,
 * texture() turns them into a handle under the mark's key, and the draw list receives one tinted
 * image. Its false result covers a null draw list, no renderer, a failed decode and a refused
 * texture alike.
 */
#include "app/kit/widgets/marks.h"

#include <imgui.h>

#include <array>
#include <optional>
#include <span>

#include "app/kit/widgets/pictures.h"

namespace app::widgets {

namespace {

#include "app/mark_pictures.inc"

struct MarkSource {
  const char* key;
  std::span<const unsigned char> png;
};

MarkSource mk_source(Mark m) {
  switch (m) {
    case Mark::videz:
      return {"videz-mark", k_mark_videz_png};
    case Mark::current:
      return {"current-mark", k_mark_current_png};
    case Mark::core:
      return {"core-mark", k_mark_core_png};
    case Mark::tide:
      return {"tide-mark", k_mark_tide_png};
    case Mark::record_disc:
      return {"record-mark-disc", k_mark_record_disc_png};
    case Mark::phantom:
      return {"phantom-mark", k_mark_phantom_png};
    case Mark::breaker:
      return {"breaker-mark", k_mark_breaker_png};
    case Mark::record_label:
      break;
  }
  return {"record-mark-label", k_mark_record_label_png};
}

// Each mark decoded once: its picture, or the decoding failed (never tried again). Constant in
// all but name: decoded from the program's own bytes on first use, the same for every window.
struct MarkDecoded {
  bool tried = false;
  std::optional<Picture> picture;
};
// Indexed by the enumerator's value, so the array length must keep up with Mark: breaker, the
// last, uses index 7 of 8.
std::array<MarkDecoded, 8>& mk_decoded() {
  static std::array<MarkDecoded, 8> d;
  return d;
}

}  // namespace

const Picture* mark_picture(Mark m) {
  MarkDecoded& d = mk_decoded()[static_cast<std::size_t>(m)];
  if (!d.tried) {
    // Set before decoding, so a failure also counts as the one attempt and later calls return null
    // at once.
    d.tried = true;
    const MarkSource s = mk_source(m);
    if (auto pic = decode_png(s.png, s.key)) d.picture = std::move(*pic);
  }
  return d.picture ? &*d.picture : nullptr;
}

bool paint_mark_picture(ImDrawList* p, Mark m, ::panels::Rect r, ::panels::theme::Color tint) {
  if (p == nullptr || !have_renderer()) return false;
  const Picture* pic = mark_picture(m);
  if (pic == nullptr) return false;
  // The key must differ for each mark, since texture() looks up by key alone and would hand a
  // second mark the first one's picture.
  const std::optional<std::uint64_t> t = texture(mk_source(m).key, *pic);
  if (!t) return false;
  p->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(*t)), ImVec2(r.left, r.top),
              ImVec2(r.right, r.bottom), ImVec2(0, 0), ImVec2(1, 1),
              IM_COL32(tint.r, tint.g, tint.b, tint.a));
  return true;
}

}  // namespace app::widgets
