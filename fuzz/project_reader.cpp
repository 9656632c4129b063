// Project files come from disk, other programs and older versions: any text must read or be
// refused with a message, and what reads must write out and read back the same.
#include <cstdlib>
#include <string_view>

#include "engine/model/project_file.h"
#include "fuzz/entries.h"

namespace fuzz {

void project_reader(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  util::Result<model::Project> read = model::read_project(text);
  if (!read) {
    if (read.error().empty()) std::abort();  // a refusal must say why
    return;
  }
  const std::string written = model::write_project(*read);
  util::Result<model::Project> again = model::read_project(written);
  if (!again || !(*again == *read)) std::abort();
}

}  // namespace fuzz
