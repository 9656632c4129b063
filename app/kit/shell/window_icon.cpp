/*
 * Exposes a PNG compiled into the program as a view over static bytes, and decodes it afresh on
 * each call, moving the pixels out of the decoded picture.
 */
#include "app/kit/shell/window_icon.h"

#include "app/kit/widgets/pictures.h"

namespace app::shell {

namespace {

constexpr std::uint8_t k_window_icon_png[] = {
#include "app/window_icon.inc"
};

}  // namespace

std::span<const std::uint8_t> window_icon_png() { return k_window_icon_png; }

std::optional<Image> window_icon() {
  util::Result<widgets::Picture> picture = widgets::decode_png(window_icon_png(), "window icon");
  if (!picture) return std::nullopt;
  return Image{picture->width, picture->height, std::move(picture->rgba)};
}

}  // namespace app::shell
