/*
 * Guesses a sample library's licence by searching nearby licence and readme files for known
 * phrases. detect_license() climbs from the SFZ folder to the nearest folder holding such files
 * and reads those alone, even if they name no known licence.
 */
#include "engine/content/sfz/license.h"

#include <fstream>
#include <sstream>

#include "engine/dsp/sampled/format.h"
#include "engine/dsp/sampled/text.h"
#include "engine/platform/regular_file.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace dsp::sampled::sfz {
namespace format = dsp::sampled::format;
using dsp::sampled::lossy_utf8;
using dsp::sampled::note_name;
using dsp::sampled::path_text;
using dsp::sampled::valid_utf8;

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> matching_files(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = util::ascii_lower(it->path().filename().string());
    const bool named = name.starts_with("license") || name.starts_with("licence") ||
                       name.starts_with("copying") || name.starts_with("readme");
    if (named && format::is_file(it->path())) out.push_back(it->path());
  }
  return out;
}

// A file that is unreadable or not UTF-8 gives empty text, so it stays in the file list but
// matches no phrase. The phrases must be written in capitals to match.
std::string upper_text(const fs::path& file) {
  util::Result<std::string> read = platform::read_regular_file(file);
  if (!read) return {};
  if (!valid_utf8(*read)) return {};
  return util::unicode_upper(*read);
}

bool has_any(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (text.find(w) != std::string::npos) return true;
  return false;
}

}  // namespace

License detect_license(const fs::path& sfz_folder) {
  License out;
  fs::path dir = sfz_folder;
  // Looks in at most three folders, stopping early at the root or at the end of a relative path.
  for (int level = 0; level < 3; ++level) {
    out.files = matching_files(dir);
    if (!out.files.empty() || !dir.has_parent_path() || dir.parent_path() == dir) break;
    dir = dir.parent_path();
  }
  for (const fs::path& file : out.files) {
    const std::string text = upper_text(file);
    if (has_any(text, {"CC0", "PUBLIC DOMAIN DEDICATION"})) {
      out.id = "CC0-1.0";
      break;
    }
    // Version 4.0 replaces a 3.0 found earlier, and 3.0 never replaces anything, so file order
    // does not matter between the two. CC0 ends the search.
    if (has_any(text, {"ATTRIBUTION 4.0", "CC-BY 4.0", "CC BY 4.0"})) {
      out.id = "CC-BY-4.0";
    } else if (has_any(text, {"ATTRIBUTION 3.0", "CC-BY 3.0", "CC BY 3.0"}) && !out.id) {
      out.id = "CC-BY-3.0";
    }
  }
  return out;
}

}  // namespace dsp::sampled::sfz
