#include "engine/control/backend.h"

#include "engine/catalog/catalog.h"
#include "engine/catalog/library_specs.h"

namespace control {

std::vector<commands::CmdSpec> Backend::catalog() { return library::with_specs(commands::specs()); }

}  // namespace control
