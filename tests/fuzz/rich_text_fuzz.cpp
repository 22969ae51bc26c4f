// Rich text and embedded pictures from untrusted bytes: every input gives
// HTML, printed-paragraph data, a picture, an empty picture or a runtime
// error, never a crash or a hang. The first byte picks the path: even
// plays the rest as a metafile (also wrapped as a "{\pict" group), odd
// structures the rest as rich text and converts its paragraphs to HTML.

#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/report/RptRichText.h"
#include "app/report/RptWmfPlayer.h"
#include "app/report/RptWorks.h"
#include "platform/rtl/Exceptions.h"

namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "zr_fuzz_rich_text";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
  }();
  return *app;
}

std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

void pictures(TReportWorks& rw, std::string_view data) {
  wmf::play(data);
  if (data.size() >= 2) wmf::play(wmf::placeable_header(120, 80) + std::string(data));
  TPictureList list;
  rw.MakePictureList("{\\pict\\picwgoal100\\pichgoal50 " + hex(data) + "}", list, nullptr, 0, 0, nullptr, 0, 0,
                     nullptr, 0, 0);
}

void rich_text(TReportWorks& rw, const std::string& text) {
  TPictureList list{{"0;0", {}}, {"0;0", {}}, {"0;0", {}}, {"1440;720", {}}};
  TRtfParagraphs paragraphs;
  rw.strukturierertf(rw.MakeLinkList(text), paragraphs, 0, list);
  for (TRtfParagraph& p : paragraphs) {
    int geerbt = 0;
    try {
      rw.RtfToHtml(1, rw.Linkshtml(p.text), *p.rtfa, "f", geerbt, list);
    } catch (const Exception&) {
      // A number or index that does not read ends that paragraph only.
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  application();
  if (Size == 0) return 0;
  static TReportWorks rw;
  const std::string rest(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  try {
    if (Data[0] % 2 == 0) {
      pictures(rw, rest);
    } else {
      rich_text(rw, rest);
    }
  } catch (const Exception&) {
    // Refused input: a conversion or list-index error of the runtime.
  }
  return 0;
}
