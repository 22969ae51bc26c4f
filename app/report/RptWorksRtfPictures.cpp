// The picture list of a rich text: letterhead, stamp or signature and photo
// as entries 0 to 2, then every embedded metafile, each replaced by its
// place "\pic" n. The metafile is assembled and played in memory.

#include "app/report/RptRichText.h"
#include "app/report/RptWmfPlayer.h"
#include "app/report/RptWorks.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

// Picture words of the metafile data that hold its height and width.
constexpr size_t kHeightWord = 25;
constexpr size_t kWidthWord = 26;

std::string place(size_t n) { return "\\pic" + std::to_string(n) + " "; }

// A 24-bit picture whose colour at the bottom-left pixel is transparent.
QImage transparent(const QImage& picture) {
  if (picture.isNull()) return QImage();
  QImage image = picture.convertToFormat(QImage::Format_RGB888).convertToFormat(QImage::Format_ARGB32);
  const QRgb key = image.pixel(0, image.height() - 1);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == key) image.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
  }
  return image;
}

std::string size_text(int w, int h) { return IntToStr(w) + ";" + IntToStr(h); }

// From the first "{\pict" through its matching brace (to the end when it
// does not close).
std::string getpicturestring(std::string_view s) {
  const size_t at = s.find("{\\pict");
  int depth = 0;
  for (size_t i = at; i < s.size(); ++i) {
    if (s[i] == '{') ++depth;
    if (s[i] == '}' && --depth == 0) return std::string(s.substr(at, i + 1 - at));
  }
  return std::string(s.substr(at));
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Goals in twips and the picture the group's metafile data draw.
TPictureEntry getpicturedata(std::string_view group) {
  const size_t w_at = group.find("\\picwgoal");
  const size_t h_at = group.find("\\pichgoal");
  const size_t w_from = w_at == std::string_view::npos ? group.size() : w_at + 9;
  const size_t h_from = h_at == std::string_view::npos ? group.size() : h_at + 9;
  const std::string_view width = group.substr(w_from, h_at > w_from ? h_at - w_from : 0);
  size_t blank = group.find(' ');
  if (blank == std::string_view::npos || blank < h_from) blank = group.find(' ', h_from);
  if (blank == std::string_view::npos) blank = group.size();
  const std::string_view height = group.substr(h_from, blank > h_from ? blank - h_from : 0);
  TPictureEntry entry{IntToStr(StrToInt(width)) + ";" + IntToStr(StrToInt(height)), QImage()};

  std::string data;
  int high = -1;
  for (char c : group.substr(std::min(blank + 1, group.size()))) {
    const int digit = hex(c);
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      data += static_cast<char>(high * 16 + digit);
      high = -1;
    }
  }
  if (data.size() < (kWidthWord + 1) * 2) return entry;
  auto word = [&](size_t i) {
    return static_cast<int16_t>(static_cast<unsigned char>(data[i * 2]) | static_cast<unsigned char>(data[i * 2 + 1]) << 8);
  };
  entry.picture = transparent(wmf::play(wmf::placeable_header(word(kWidthWord), word(kHeightWord)) + data));
  return entry;
}

}  // namespace

std::string TReportWorks::MakePictureList(const std::string& instring, TPictureList& picturelist, const QImage* p1,
                                          int w1, int h1, const QImage* p2, int w2, int h2, const QImage* p3, int w3,
                                          int h3) {
  // Entries are added to the caller's list only when the whole text has
  // been read: a size that does not convert leaves the list as it was.
  std::string s = instring;
  TPictureList added;
  const size_t base = picturelist.size();
  auto fixed = [&](const QImage* picture, int w, int h, std::initializer_list<std::string_view> words, bool letterhead) {
    bool named = false;
    for (std::string_view word : words) named = named || s.find(word) != std::string::npos;
    if (picture && (letterhead || named)) {
      added.push_back({size_text(w, h), letterhead ? *picture : transparent(*picture)});
    } else {
      added.push_back({"0;0", QImage()});
    }
    for (std::string_view word : words) s = StringReplace(s, word, place(base + added.size() - 1), rfReplaceAll);
  };
  fixed(p1, w1, h1, {"BRIEFKOPF"}, true);
  fixed(p2, w2, h2, {"STEMPEL", "UNTERSCHRIFT"}, false);
  fixed(p3, w3, h3, {"FOTO"}, false);
  while (s.find("{\\pict") != std::string::npos) {
    const std::string group = getpicturestring(s);
    s.replace(s.find(group), group.size(), place(base + added.size()));
    added.push_back(getpicturedata(group));
  }
  for (TPictureEntry& entry : added) picturelist.push_back(std::move(entry));
  return s;
}
