#pragma once
// TReportWorks: the output path of every printed document and list. A print
// routine lays pages out in units measured from the margins (StartDoc,
// drawing calls, NewPage, EndDoc); the component converts to the device
// units of the destination: a preview image, the system printer or a PDF.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/report/RptRichText.h"
#include "platform/print/Canvas.h"
#include "platform/rtl/StringList.h"

class TStrings;

enum TDestination { dPreview = 0, dPrinter = 1, dFile = 2 };
enum TUnits { uInch = 0, uMM = 1, uPoint = 2 };
enum TLineMeasure { lmTextHeight = 0, lmLinesPerInch = 1 };
enum TJustify { jLeft = 0, jRight = 1, jCenter = 2 };
enum TLineWidth { lwDefault, lwFine, lwNormal, lwDouble, lwThick, lwHeavy };
enum TTextStyle { tsDefault = 0, tsTransparent = 1 };
enum TPrinterOrientation { poPortrait, poLandscape };

struct ATab {
  int position;  // device units from the physical page's left edge
  TJustify justify;
};

class TReportWorks : public QWidget {
 public:
  explicit TReportWorks(QWidget* parent = nullptr);
  ~TReportWorks() override;

  // Published properties without side effects.
  TDestination Destination = dPreview;
  TLineMeasure LineMeasure = lmTextHeight;
  int LinesPerInch = 0;
  TLineWidth LineWidth = lwDefault;
  bool PageBorder = false;
  int PrintPageFirst = 1;
  int PrintPageLast = 999;
  TTextStyle TextStyle = tsTransparent;
  std::string Title;
  int ZoomPercent = 100;
  int PDFResolution = 300;
  bool PDFautolaunch = false;
  std::function<void(TReportWorks*)> OnPrint;

  double TopMargin() const { return FTopMargin; }
  double BottomMargin() const { return FBottomMargin; }
  double LeftMargin() const { return FLeftMargin; }
  double RightMargin() const { return FRightMargin; }
  void SetTopMargin(double value);
  void SetBottomMargin(double value);
  void SetLeftMargin(double value);
  void SetRightMargin(double value);
  TUnits Units() const { return FUnits; }
  void SetUnits(TUnits value);
  TPrinterOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TPrinterOrientation value);
  const std::string& FileName() const { return FFileName; }
  void SetFilename(const std::string& value) { FFileName = value; }
  int CurrentPage() const { return FCurrentPage; }
  void SetCurrentPage(int page);
  int LineNum() const { return FLineNum + 1; }
  int PageNum() const { return FPageNum; }
  int PageTotal() const { return FPageTotal; }
  bool printing() const { return IsPrinting; }
  const print::Font& ReportFont() const { return FReportFont; }
  // Device units per inch of the destination, horizontally and vertically.
  int UnitsPerInchX() const { return IX; }
  int UnitsPerInchY() const { return IY; }
  void SetReportFont(const print::Font& font);

  // Document and pages.
  void StartDoc();
  void NewPage();
  void EndDoc();
  void FirstPage() { SetCurrentPage(1); }
  void NextPage() { SetCurrentPage(FCurrentPage + 1); }
  void PreviousPage() { SetCurrentPage(FCurrentPage - 1); }
  void LastPage() { SetCurrentPage(FPageTotal); }
  void Init();
  void clearpage();
  int Zoom(int value) const;
  int Scale(int number, int percent) const;
  void ExceptionHandler(const std::exception& error);
  // While set, a failure of the printer or PDF output is kept instead of
  // shown: the caller reports it together with what it took back.
  bool HoldOutputErrors = false;
  // The first output failure kept since ClearOutputError; empty when none.
  const std::string& OutputError() const { return output_error_; }
  void ClearOutputError() { output_error_.clear(); }

  // Cursor, in units from the left and top margins.
  void GoToXY(double x, double y);
  void GotoY(double y);
  double WhereX() const;
  double WhereY() const;
  int PixX() const;
  int PixY() const;
  void GetXYPos();
  void SetXYPos();
  void LineStart();
  void LineEnd();
  void LineCenter();
  void NextLine();
  void PreviousLine();
  void SetLineNum(int lnum);
  int GetLineNum() const { return FLineNum + 1; }
  bool IsPageEnd();
  void SetPagePosition();
  void ResetPagePosition();
  void GoToPageTop();
  void GoToPageBottom();

  // Text (UTF-8).
  void Print(const std::string& s);
  void PrintLine(const std::string& s);
  void PrintLeft(const std::string& s);
  void PrintCenter(const std::string& s);
  void PrintRight(const std::string& s);
  void PrintEx(const std::string& s, const std::string& zs, double sp);
  void PrintParagraph(const std::string& pgraph);
  void PrintMemo(const TStrings& mlLines);
  double GetTextLength(const std::string& s);

  // Fonts; sizes are points on every destination.
  void SetFont(const std::string& fontname, int fontsize);
  void SetFontEx(const std::string& fontname, int fontsize, const QColor& FontColor,
                 print::FontStyles fontstyle);
  void SetFontName(const std::string& fontname);
  void SetFontSize(int fontsize);
  void SetFontColor(const QColor& FontColor);
  void SetFontStyle(print::FontStyles fontstyle);
  void FontBold() { SetFontStyle(FReportFont.style | print::fsBold); }
  void FontItalic() { SetFontStyle(FReportFont.style | print::fsItalic); }
  void FontUnderline() { SetFontStyle(FReportFont.style | print::fsUnderline); }
  void FontStrikeout() { SetFontStyle(FReportFont.style | print::fsStrikeOut); }
  void FontRegular() { SetFontStyle(0); }
  const std::string& GetFontName() const { return FReportFont.name; }
  int GetFontSize() const { return FReportFont.size; }
  bool GetFontBold() const { return FReportFont.style & print::fsBold; }
  print::FontStyles GetFontStyle() const { return FReportFont.style; }
  int GetFontCharset() const { return FReportFont.charset; }
  QColor getFontColor() const { return FReportFont.color; }
  void AssignFont();

  // Tab stops.
  void ClearTabs() { TabList.clear(); }
  int SetTab(double tpos, TJustify tjus);
  void Savetabs() { OldTabList = TabList; }
  void RestoreTabs();
  void PrintTab(int tTab, const std::string& s);

  // Word wrapping. The first family advances below every printed line, the
  // second (new...) only while text remains.
  std::string mts(const std::string& s, std::string& rest, double width);
  std::string newmts(const std::string& s, std::string& rest, double width) { return mts(s, rest, width); }
  std::string printwrapped(const std::string& s, double left, double width, double start, double steps,
                           double& lastY, double lz);
  std::string printwrappedbp(const std::string& s, double left, double width, double start, double steps,
                             double& lastY, double lz);
  std::string simulateprintwrapped(const std::string& s, double left, double width, double start,
                                   double steps, double lz);
  double getwrappedheight(const std::string& s, double width, double steps);
  std::string newprintwrapped(const std::string& s, double left, double width, double start, double steps,
                              double& lastY, double lz);
  std::string newprintwrappedbp(const std::string& s, double left, double width, double start,
                                double steps, double& lastY, double lz);
  std::string newsimulateprintwrapped(const std::string& s, double left, double width, double start,
                                      double steps, double lz);
  double newgetwrappedheight(const std::string& s, double width, double steps) {
    return getwrappedheight(s, width, steps);
  }

  // Pens, shapes and pictures.
  void SetPenDefault();
  void SetBrushDefault();
  void SetPen(const QColor& pColor, int pWidth, Qt::PenStyle pStyle, QPainter::CompositionMode pMode);
  void SetBrush(const QColor& bColor, Qt::BrushStyle bStyle);
  void DrawLine();
  void ShadeLine(const QColor& bColor);
  void LineTo(double x, double y);
  void Rectangle(double x1, double y1, double x2, double y2);
  void Ellipse(double x1, double y1, double x2, double y2);
  void DrawGraphic(const QImage& APicture);
  void PositionGraphic(TJustify AJustify, const QImage& APicture);
  void StretchGraphic(double x1, double y1, double x2, double y2, const QImage& APicture);
  // The surface of the page being drawn, for a component that draws on it
  // itself at PixX/PixY (a barcode); null while no page of the run is drawn
  // (another preview page, outside the printed range, no document running).
  print::Canvas* PageCanvas();

  // The preview page (null before the first preview).
  const QImage* PageBitMap() const;
  // Lets a test or tool wrap the surface of each new document (recording).
  using CanvasWrapper = std::function<std::unique_ptr<print::Canvas>(std::unique_ptr<print::Canvas>)>;
  void SetCanvasWrapper(CanvasWrapper wrapper) { canvas_wrapper_ = std::move(wrapper); }

  // Rich text (RTF): split into paragraphs, printed line by line, links and
  // pictures prepared beforehand, paragraphs turned into HTML.
  TStringList fonttable;
  std::vector<int> colortable;  // red + green * 256 + blue * 65536; entry n is RTF colour n + 1
  TLinkArray linklist;
  // Paragraph and character state while structuring.
  int Pnummer = 0;
  int Pzeile = 0;
  uint8_t Palignment = 0;
  double Pfirstindent = 0;
  double Pleftindent = 0;
  double Plinespacing = 0;
  uint8_t Plinespacingrule = 0;
  uint8_t Pnumbering = 0;
  uint8_t Pnumberingnumber = 0;
  double Prightindent = 0;
  double Pspaceafter = 0;
  double Pspacebefore = 0;
  uint16_t Pmaxfontsize = 0;
  uint8_t Pminfontsize = 0;
  uint8_t Cfont = 0;
  uint8_t Csize = 0;
  uint8_t Ccolor = 0;

  void strukturierertf(const std::string& s, TRtfParagraphs& paragraphen, int ziel, const TPictureList& picturelist);
  std::string printrtf(const std::string& s, TRTFAktuell& rtfa, double left, double width, double& lastY, double lz,
                       const TPictureList& picturelist);
  std::string MakeLinkList(const std::string& instring);
  std::string LinksDruck(const std::string& instring);
  std::string Linkshtml(const std::string& instring);
  std::string killlinks(const std::string& instring) const { return rtf::killlinks(instring); }
  // p1..p3 (letterhead, stamp or signature, photo) may be null; sizes in twips.
  std::string MakePictureList(const std::string& instring, TPictureList& picturelist, const QImage* p1, int w1,
                              int h1, const QImage* p2, int w2, int h2, const QImage* p3, int w3, int h3);
  double picwidth(const TPictureList& picturelist, int n) const { return rtf::picwidth(picturelist, n); }
  double picheight(const TPictureList& picturelist, int n) const { return rtf::picheight(picturelist, n); }
  std::string RtfToHtml(int id, const std::string& instring, TRTFAktuell& rtfa, const std::string& artstr,
                        int& geerbt, const TPictureList& picturelist);
  double getrtfheight(const std::string& s, double width, double steps);
  std::string htmlersatz(const std::string& afont, const std::string& s) const { return rtf::htmlersatz(afont, s); }
  // Metrics of a font on the screen: ascent, descent, leadings in cm.
  struct TRtfMetrics {
    int height;
    double ascent, descent, internal_leading, external_leading, ascent_less_leading;
  };
  TRtfMetrics getmetrics(const std::string& fontname, int size);

 private:
  class RtfHtmlConversion;
  class RtfLine;
  void read_paragraph_words(std::string& p);
  void append_paragraph(const std::string& p, TRtfParagraphs& paragraphen, int ziel);

 public:

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  enum class Family { first, second };
  enum class Wrap { print, simulate };

  print::Canvas& canvas();
  void adopt_canvas(std::unique_ptr<print::Canvas> canvas);
  bool page_wanted() const;
  template <class Step>
  void guarded(Step&& step);
  void compute_margins();
  void move_pen();
  QPoint canvas_point(int x, int y) const;
  int device_units_per_inch() const;
  int text_width(const std::string& s);
  int font_height() const;
  void draw_underline(int from_x, int to_x, int y, int width);
  // Cuts the next line off text; returns how many characters it took.
  size_t cut_line(std::u32string_view text, double width, std::u32string& result);
  std::string wrap(const std::string& s, double left, double width, double start, double steps, double* lastY,
                   double lz, Family family, Wrap mode);
  std::string wrap_with_note(const std::string& s, double left, double width, double start, double steps,
                             double& lastY, double lz, Family family);
  QRect picture_area(const QImage& picture) const;

  double FTopMargin = 1.0;
  double FBottomMargin = 1.0;
  double FLeftMargin = 1.0;
  double FRightMargin = 1.0;
  TUnits FUnits = uInch;
  TPrinterOrientation FOrientation = poPortrait;
  std::string FFileName;
  int FCurrentPage = 1;
  print::Font FReportFont;

  double FUnitX = 1;
  double FUnitY = 1;
  int IX = 1;
  int IY = 1;
  int internX = 0;
  int internY = 0;
  int widthmm = 0;
  int heightmm = 0;
  QSize PhysPageSize;
  QPoint PrintingOffset;
  int PageWidth = 0;
  int PageHeight = 0;
  int FMarginLP = 0;
  int FMarginTP = 0;
  int FMarginRP = 0;
  int FMarginBP = 0;
  int XPos = 0;
  int YPos = 0;
  int XPosMem = 0;
  int YPosMem = 0;
  QPoint pen_position_;  // canvas coordinates
  std::vector<ATab> TabList;
  std::vector<ATab> OldTabList;
  bool IsPrinting = false;
  int FLineNum = 0;
  int FPageNum = 1;
  int FPageTotal = 1;

  std::unique_ptr<print::Canvas> canvas_;
  // The surface of the running document is open; false after a failed start.
  bool canvas_open_ = false;
  // The preview page being drawn, and the last finished one, which the
  // control keeps showing while other destinations print.
  const QImage* preview_ = nullptr;
  QImage shown_;
  CanvasWrapper canvas_wrapper_;
  std::string output_error_;
};

// Every surface call is guarded: its failure is shown and the document goes
// on after the failed step.
template <class Step>
void TReportWorks::guarded(Step&& step) {
  try {
    step();
  } catch (const std::exception& error) {
    ExceptionHandler(error);
  }
}
