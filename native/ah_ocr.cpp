// Text recognition for the editor driver: the text lines of a PNG image through Tesseract
// (its English model), with boxes as fractions of the image from its top-left corner.
// Any thread: one engine per thread, made at the first call on that thread, because an
// engine is not safe to share and loading its model costs far more than a recognition.

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ltrresultiterator.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "native/ah.h"

namespace {

// The lines are read in the page's own left-to-right order. The public iterator orders each
// line logically for mixed writing directions and, to do so, walks the page from its start
// at every line: on a whole window at the reading scale that walk took about a second.
// Texts, boxes and confidences are the same for left-to-right text.
struct Api : tesseract::TessBaseAPI {
  using tesseract::TessBaseAPI::GetLTRIterator;
};

struct Engine {
  Api api;
  bool ready = false;
  Engine() {
    // Quiet: the library reports on standard error by default.
    ready = api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) == 0;
    // Labels lie scattered over a window, not in paragraphs.
    if (ready) api.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    if (ready) api.SetVariable("debug_file", "/dev/null");
  }
  ~Engine() { api.End(); }
};

Engine& engine() {
  thread_local Engine e;
  return e;
}

char* text_of(const std::string& s) {
  char* out = static_cast<char*>(std::malloc(s.size() + 1));
  if (out != nullptr) std::memcpy(out, s.c_str(), s.size() + 1);
  return out;
}

}  // namespace

extern "C" char* ah_ocr_png(const std::uint8_t* png, std::int64_t length) {
  // Each box's keys in the order text, x, y, w, h, conf.
  nlohmann::ordered_json boxes = nlohmann::ordered_json::array();
  if (png == nullptr || length <= 0) return text_of(boxes.dump());
  Pix* pix = pixReadMem(png, static_cast<std::size_t>(length));
  if (pix == nullptr) return text_of(boxes.dump());
  // The recogniser's own parallel threads spin while they wait and, on a busy machine, make a
  // recognition of a fraction of a second take half a minute: its parallel regions run on
  // the calling thread alone (no level of them is active).
  omp_set_max_active_levels(0);
  Engine& e = engine();
  const double w = pixGetWidth(pix), h = pixGetHeight(pix);
  if (e.ready && w > 0 && h > 0) {
    // Tesseract reads dark text on light ground best; a 32-bit image with alpha is flattened
    // onto white first so transparent areas do not read as black.
    Pix* flat = pixGetDepth(pix) == 32 ? pixAlphaBlendUniform(pix, 0xffffff00) : pixClone(pix);
    e.api.SetImage(flat != nullptr ? flat : pix);
    e.api.SetSourceResolution(144);
    if (e.api.Recognize(nullptr) == 0) {
      std::unique_ptr<tesseract::LTRResultIterator> it(e.api.GetLTRIterator());
      if (it != nullptr) {
        do {
          std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
          if (text == nullptr) continue;
          std::string line(text.get());
          while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
          if (line.empty()) continue;
          int left = 0, top = 0, right = 0, bottom = 0;
          if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) continue;
          boxes.push_back({{"text", line},
                           {"x", left / w},
                           {"y", top / h},
                           {"w", (right - left) / w},
                           {"h", (bottom - top) / h},
                           {"conf", it->Confidence(tesseract::RIL_TEXTLINE) / 100.0}});
        } while (it->Next(tesseract::RIL_TEXTLINE));
      }
    }
    e.api.Clear();
    if (flat != nullptr) pixDestroy(&flat);
  }
  pixDestroy(&pix);
  return text_of(boxes.dump());
}
