/*
 * Keeps one process-wide copy of the stretch functions, null until installed.
 */
#include "engine/tempo/stretch_seam.h"

namespace tempo {

namespace {
StretchSeam g_seam;
}

void install_stretch(const StretchSeam& seam) noexcept { g_seam = seam; }

const StretchSeam& stretch_seam() noexcept { return g_seam; }

}  // namespace tempo
