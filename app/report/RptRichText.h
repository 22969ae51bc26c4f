#pragma once
// Rich text for the report component: the paragraph record, links and
// pictures, and the text-only steps of printing rich text and turning it
// into HTML. Texts are UTF-8; a character's "code" is its Windows-1252 byte.

#include <QImage>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Paragraph and running character attributes of one structured paragraph.
class TRTFAktuell {
 public:
  TRTFAktuell(int Pnummer, int Pzeile, uint8_t Palignment, double Pfirstindent, double Pleftindent,
              double Plinespacing, uint8_t Plinespacingrule, uint8_t Pnumbering, uint8_t Pnumberingnumber,
              double Prightindent, double Pspaceafter, double Pspacebefore, uint16_t Pmaxfontsize,
              uint8_t Pminfontsize, uint8_t Cnumbfont, uint8_t Cnumbsize, uint8_t Cnumbcolor);

  int paranummer() const { return paranummer_; }
  int parazeile() const { return parazeile_; }
  uint8_t paraalignment() const { return paraalignment_; }
  double parafirstindent() const { return parafirstindent_; }
  double paraleftindent() const { return paraleftindent_; }
  double paralinespacing() const { return paralinespacing_; }
  uint8_t paralinespacingrule() const { return paralinespacingrule_; }
  uint8_t paranumbering() const { return paranumbering_; }
  uint8_t paranumberingnumber() const { return paranumberingnumber_; }
  double pararightindent() const { return pararightindent_; }
  double paraspaceafter() const { return paraspaceafter_; }
  double paraspacebefore() const { return paraspacebefore_; }
  uint16_t paramaxfontsize() const { return paramaxfontsize_; }
  uint8_t paraminfontsize() const { return paraminfontsize_; }
  uint8_t charfont() const { return charfont_; }
  uint8_t charsize() const { return charsize_; }
  uint8_t charcolor() const { return charcolor_; }
  uint8_t charstyle() const { return charstyle_; }
  uint8_t charsubsuper() const { return charsubsuper_; }
  uint8_t numbcharfont() const { return numbcharfont_; }
  uint8_t numbcharsize() const { return numbcharsize_; }
  uint8_t numbcharcolor() const { return numbcharcolor_; }

  void setparanummer(int v) { paranummer_ = v; }
  void setparazeile(int v) { parazeile_ = v; }
  void setparaalignment(uint8_t v) { paraalignment_ = v; }
  void setparafirstindent(double v) { parafirstindent_ = v; }
  // Indents are capped so that the text column keeps at least 12 cm less.
  void setparaleftindent(double v) { paraleftindent_ = v >= 12 ? 12 : v; }
  void setpararightindent(double v) { pararightindent_ = paraleftindent_ + v >= 12 ? 12 - paraleftindent_ : v; }
  void setparalinespacing(double v) { paralinespacing_ = v; }
  void setparalinespacingrule(uint8_t v) { paralinespacingrule_ = v; }
  void setparanumbering(uint8_t v) { paranumbering_ = v; }
  void setparanumberingnumber(uint8_t v) { paranumberingnumber_ = v; }
  void setparaspaceafter(double v) { paraspaceafter_ = v; }
  void setparaspacebefore(double v) { paraspacebefore_ = v; }
  void setparamaxfontsize(uint16_t v) { paramaxfontsize_ = v; }
  void setparaminfontsize(uint8_t v) { paraminfontsize_ = v; }
  void setcharfont(uint8_t v) { charfont_ = v; }
  void setcharsize(uint8_t v) { charsize_ = v; }
  void setcharcolor(uint8_t v) { charcolor_ = v; }
  void setcharstyle(uint8_t v) { charstyle_ = v; }
  void setcharsubsuper(uint8_t v) { charsubsuper_ = v; }
  void setnumbcharfont(uint8_t v) { numbcharfont_ = v; }
  void setnumbcharsize(uint8_t v) { numbcharsize_ = v; }
  void setnumbcharcolor(uint8_t v) { numbcharcolor_ = v; }

  // charstyle bits
  static constexpr uint8_t kBold = 1, kItalic = 2, kUnderline = 4;

 private:
  int paranummer_;
  int parazeile_;
  uint8_t paraalignment_;
  double parafirstindent_;
  double paraleftindent_ = 0;
  double paralinespacing_;
  uint8_t paralinespacingrule_;
  uint8_t paranumbering_;
  uint8_t paranumberingnumber_;
  double pararightindent_ = 0;
  double paraspaceafter_;
  double paraspacebefore_;
  uint16_t paramaxfontsize_;
  uint8_t paraminfontsize_;
  uint8_t charfont_ = 0;
  uint8_t charsize_ = 0;
  uint8_t charcolor_ = 0;
  uint8_t charstyle_ = 0;
  uint8_t charsubsuper_ = 0;
  uint8_t numbcharfont_;
  uint8_t numbcharsize_;
  uint8_t numbcharcolor_;
};

// One structured paragraph: its rich text and its attributes, owned by the
// caller's list.
struct TRtfParagraph {
  std::string text;
  std::unique_ptr<TRTFAktuell> rtfa;
};
using TRtfParagraphs = std::vector<TRtfParagraph>;

struct TLinkPair {
  std::string name;
  std::string url;
};
using TLinkArray = std::vector<TLinkPair>;

// Picture n of a rich text: "width;height" in twips and the picture (null
// for none). Entries 0, 1 and 2 are letterhead, stamp or signature, photo.
struct TPictureEntry {
  std::string size;
  QImage picture;
};
using TPictureList = std::vector<TPictureEntry>;

namespace rtf {

// The character that stands for a paragraph left out of the target.
inline constexpr std::string_view kLeftOut = "\xC2\x8D";
// Place of a link in a text whose links have been listed.
inline constexpr std::string_view kLinkPlace = "\\href ";
// Blank runs of tabs are counted in 4-point Arial blanks.
inline constexpr std::string_view kTabMarker = "<tab>";
// Tab stops of converted rich text lie every 1.27 cm within a 16 cm line.
inline constexpr double kTabPitch = 1.27;
inline constexpr double kHtmlLineWidth = 16;
// Width in pixels of a picture as wide as the HTML line.
inline constexpr int kHtmlLinePixels = 590;

// The character style (TRTFAktuell's bits) after the control word w: \b,
// \i, \ul and their switches-off; any other word leaves it.
uint8_t apply_style_word(uint8_t style, std::string_view w);

// HTML text of one character written in the font afont (symbol fonts map
// to the Unicode character that shows the same picture).
std::string htmlersatz(std::string_view afont, std::string_view s);

// Passes that mend the HTML of converted rich text.
std::string htmlleerzeichen(std::string_view t);
int strcount(std::string_view sub, std::string_view t);
// Open inline tags as bits: 1 <u>, 2 <i>, 4 <b>, 8 <sup>, 16 <sub>.
int checkps(std::string_view t);
bool isleer(std::string_view x);
std::string entferneleerespan(std::string_view t);
std::string schliesservortabsetzen(std::string_view t);
std::string getlz(int n);
std::string leerzeichenfuertabs(std::string_view t, const std::vector<std::string>& tabs,
                                const std::vector<std::string>& tabspans);
std::string schliesservorspansetzen(std::string_view t);

// Bare web addresses ("http://…", "www.…") become HTML anchors.
std::string linkeinsetzen(std::string_view s);
// Upper-case key: umlauts spelled out, ß as SS, a-z upper-cased.
std::string upstr(std::string_view s);
// The text without hidden runs and protection words.
std::string killlinks(std::string_view instring);

// Width and height of picture n in cm; EConvertError for a size that is no
// integer, the list index error for a number outside the list.
double picwidth(const TPictureList& picturelist, int n);
double picheight(const TPictureList& picturelist, int n);

}  // namespace rtf
