#include "app/sales/K1_.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/Sizes_.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/ListBoxPort.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Messages.h"

namespace {

constexpr const char* kNeu = "neu";
constexpr int kSpracheVorgabe = 58;
constexpr int kSmtpServer = 101, kAnmeldename = 102, kPasswort = 103;
constexpr int kKorrespondenzdrucker = 1;
constexpr int kMaxKopien = 10;
constexpr int kZoom = 130;

// The option word's bits; 64, 128 and 256 belong to no box of this form.
struct option_bit {
  QCheckBox TK1::*box;
  int bit;
};
constexpr option_bit kOptionen[] = {{&TK1::CheckBox1, 1},    {&TK1::CheckBox2, 2},     {&TK1::CheckBox3, 4},
                                    {&TK1::CheckBox4, 8},    {&TK1::CheckBox5, 16},    {&TK1::CheckBox6, 32},
                                    {&TK1::CheckBox10, 512}, {&TK1::CheckBox11, 1024}, {&TK1::CheckBox12, 2048}};

bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }

void cancel_insert(TDataSet& table) {
  if (table.State() == dsInsert) table.Cancel();
}

int setting_number(int number) {
  int value = 0;
  return TryStrToInt(C1->geteinstellungstr(number, 0, Date()), value) ? value : 0;
}

bool mail_settings() {
  for (const int number : {kSmtpServer, kAnmeldename, kPasswort})
    if (C1->geteinstellungstr(number, 0, Date()).empty()) return false;
  return true;
}

int vorgang() { return B1->VK.FieldByName("Nr").AsInteger(); }
bool retoure() { return B1->VK.FieldByName("Retoure").AsInteger() >= 1; }

}  // namespace

TK1::TK1()
    : Panel4(this),
      Label2(&Panel4),
      ComboBox1(&Panel4),
      Label4(&Panel4),
      Label6(&Panel4),
      Label1(&Panel4),
      DBComboBox1(&Panel4),
      DBComboBox2(&Panel4),
      DBComboBox3(&Panel4),
      Edit3(&Panel4),
      SpeedButton1(&Panel4),
      SpeedButton2(&Panel4),
      SpeedButton3(&Panel4),
      CheckBox1(&Panel4),
      CheckBox2(&Panel4),
      CheckBox3(&Panel4),
      CheckBox4(&Panel4),
      CheckBox5(&Panel4),
      CheckBox6(&Panel4),
      CheckBox12(&Panel4),
      CheckBox10(&Panel4),
      CheckBox11(&Panel4),
      BitBtn2(&Panel4),
      Label7(&Panel4),
      UpDown1(&Panel4),
      BitBtn20(&Panel4),
      BitBtn1(&Panel4),
      UpDown2(&Panel4),
      ComboBox2(this),
      ScrollBox1(this),
      RW(nullptr) {
  build();
  connect_controls();
}

TK1::~TK1() { ScrollBox1.takeWidget(); }

void TK1::build() {
  SetName("K1");
  SetCaption("Lieferung");
  SetClientSize(1000, 760);
  Label2.setText("Lieferung");
  Label2.setBuddy(&ComboBox1);
  ComboBox1.setEditable(true);
  const std::pair<QToolButton*, const char*> modes[] = {{&SpeedButton1, "Briefbögen verwenden"},
                                                        {&SpeedButton2, "Briefkopf mit Graphik verwenden"},
                                                        {&SpeedButton3, "Standardbriefkopf"}};
  int n = 0;
  for (const auto& [button, hint] : modes) {
    button->setCheckable(true);
    button->setAutoExclusive(true);
    button->setToolTip(QString::fromUtf8(hint));
    button->setText(QString::number(++n));
  }
  SpeedButton3.setChecked(true);
  const std::pair<QCheckBox*, const char*> boxes[] = {
      {&CheckBox1, "Position Nr."}, {&CheckBox2, "Artikelnummer"}, {&CheckBox3, "Anzahl"},
      {&CheckBox4, "Einheit"},      {&CheckBox5, "Bezeichnung"},   {&CheckBox6, "Beschreibung"},
      {&CheckBox12, "Preise"},      {&CheckBox11, "Stempel und Unterschrift"},
      {&CheckBox10, "nachzuliefernde Pos. aufführen"}};
  for (const auto& [box, caption] : boxes) {
    box->setText(QString::fromUtf8(caption));
    box->setChecked(true);
  }
  Label4.setText(QString::fromUtf8("Eröffnungstext"));
  Label4.setBuddy(&DBComboBox1);
  Label6.setText(QString::fromUtf8("Schlußtext"));
  Label6.setBuddy(&DBComboBox2);
  Label1.setText("Anlage");
  Label1.setBuddy(&DBComboBox3);
  Edit3.setVisible(false);
  BitBtn2.setText(QString::fromUtf8("Lieferpositionen auswählen..."));
  Label7.setText("Kopien");
  Label7.setBuddy(&UpDown1);
  UpDown1.setRange(0, kMaxKopien);
  UpDown1.setValue(1);
  BitBtn20.setText("Drucken");
  BitBtn20.setDefault(true);
  BitBtn1.setText("EMail (PDF)");
  UpDown2.setRange(1, 1);
  RW.Destination = dPreview;
  RW.ZoomPercent = kZoom;
  ScrollBox1.setWidget(&RW);

  auto* column = new QVBoxLayout(&Panel4);
  auto* row = new QHBoxLayout();
  for (QToolButton* b : {&SpeedButton1, &SpeedButton2, &SpeedButton3}) row->addWidget(b);
  for (QWidget* w : std::initializer_list<QWidget*>{&Label2, &ComboBox1, &Label4, &DBComboBox1, &Edit3, &Label6,
                                                    &DBComboBox2, &Label1, &DBComboBox3})
    column->addWidget(w);
  column->addLayout(row);
  for (QWidget* w : std::initializer_list<QWidget*>{&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4, &CheckBox5,
                                                    &CheckBox6, &CheckBox12, &CheckBox11, &CheckBox10, &BitBtn2,
                                                    &Label7, &UpDown1, &BitBtn20, &BitBtn1, &UpDown2})
    column->addWidget(w);
  column->addStretch();
  auto* main = new QHBoxLayout(this);
  main->addWidget(&Panel4);
  auto* right = new QVBoxLayout();
  right->addWidget(&ComboBox2, 0, Qt::AlignRight);
  right->addWidget(&ScrollBox1, 1);
  main->addLayout(right, 1);
  installEventFilter(this);
}

void TK1::connect_controls() {
  auto guarded = [](auto fn) { return [fn] { ui::guarded(fn); }; };
  // Letterhead buttons render also while a note loads.
  for (QToolButton* b : {&SpeedButton1, &SpeedButton2, &SpeedButton3})
    connect(b, &QToolButton::clicked, this, guarded([this] { render_preview(); }));
  for (const option_bit& option : kOptionen)
    connect(&(this->*option.box), &QCheckBox::clicked, this, guarded([this] {
              if (!printsperre) render_preview();
            }));
  connect(&Edit3, &QLineEdit::editingFinished, this, guarded([this] {
            if (!printsperre) render_preview();
          }));
  // Written through the company table: the window's return table books a
  // return anew on every post.
  connect(&Edit3, &QLineEdit::textEdited, this, guarded([this] {
            TVDRTable& ekret = C1->EKRET;
            if (!ekret.Locate("Nr", TVariant(B1->VK.FieldByName("Retoure").AsInteger()), {})) return;
            ekret.Edit();
            ekret.FieldByName("Referenz").SetAsString(Edit3.text().toStdString());
            ekret.Post();
          }));
  const std::pair<QComboBox*, const char*> texts[] = {
      {&DBComboBox1, "Eroeffnung"}, {&DBComboBox2, "Schluss"}, {&DBComboBox3, "Anlage"}};
  for (const auto& [box, field] : texts)
    connect(box, &QComboBox::activated, this, [this, box = box, field = field](int) {
      ui::guarded([&] { choose_text(*box, field); });
    });
  connect(&ComboBox2, &QComboBox::activated, this, [this](int index) {
    ui::guarded([&] {
      spr = index;
      if (!printsperre) render_preview();
    });
  });
  connect(&ComboBox1, &QComboBox::activated, this, guarded([this] { ComboBox1Exit(); }));
  connect(ComboBox1.lineEdit(), &QLineEdit::editingFinished, this, guarded([this] {
            if (ComboBox1.currentText() != choice_) ComboBox1Exit();
          }));
  connect(&UpDown2, &QSpinBox::valueChanged, this, [this](int page) {
    ui::guarded([&] {
      if (ComboBox1.currentText().isEmpty() || page > render_pages_) return;
      RW.SetCurrentPage(page);
    });
  });
  connect(&BitBtn2, &QPushButton::clicked, this, guarded([this] { open_picker(); }));
  connect(&BitBtn20, &QPushButton::clicked, this, guarded([this] { BitBtn20Click(); }));
  connect(&BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
  OnMessage(kDrucke, [this](TMessage&) { drucke(); });
  OnMessage(kNeuAnzeigen, [this](TMessage&) {
    if (Visible()) render_preview();
  });
}

void TK1::FormCreate() {
  C1->getsetprinter(kKorrespondenzdrucker, "");
  QListWidget languages;
  {
    mainwindow::list_box_port port(languages);
    C1->setsprachenlistbox(port);
  }
  ComboBox2.clear();
  for (int i = 0; i < languages.count(); ++i) ComboBox2.addItem(languages.item(i)->text());
  select_language(setting_number(kSpracheVorgabe));
  ApplyProgramLook();
}

bool TK1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel) {
    QScrollBar* bar = ScrollBox1.verticalScrollBar();
    if (bar->isVisible()) {
      const int step = ScrollBox1.height() / 20;
      const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
      bar->setValue(std::clamp(bar->value() + (delta > 0 ? -step : step), 0, bar->maximum()));
      return true;
    }
  }
  return TForm::eventFilter(watched, event);
}

void TK1::FormShow() {
  UpDown1.setValue(C1->getKopien(kArtLieferung));
  if (!alp_) {
    alp_ = CreateForm<TALP>();
    ALP = alp_.get();
    if (Sizes != nullptr) Sizes->sset(*alp_);
  }
  meldung = false;
  show_texts();
  printsperre = true;
  fill_choice();
  if (is_new())
    start_new();
  else
    load_existing(ComboBox1.currentText().toInt());
  printsperre = false;
  fill_picker();
  render_preview();
  enable_buttons();
  if (A1_form != nullptr && A1_form->serienauftrag_art == 1) PostMessage(this, kDrucke);
}

void TK1::FormHide() {
  if (B1 != nullptr) cancel_insert(B1->VKLIEF);
  if (alp_) {
    if (Sizes != nullptr) Sizes->sstore(*alp_);
    ALP = nullptr;
    alp_.reset();
  }
}

void TK1::show_texts() {
  const bool r = retoure();
  Label4.setText(QString::fromUtf8(r ? "Referenz" : "Eröffnungstext"));
  for (QWidget* w : std::initializer_list<QWidget*>{&DBComboBox1, &DBComboBox2, &DBComboBox3, &Label1, &Label6,
                                                    &BitBtn2, &CheckBox10})
    w->setVisible(!r);
  Edit3.setVisible(r);
  Edit3.clear();
  if (r && B1->EKRET.Locate("Nr", TVariant(B1->VK.FieldByName("Retoure").AsInteger()), {}))
    Edit3.setText(QString::fromUtf8(B1->EKRET.FieldByName("Referenz").AsString().c_str()));
  const std::pair<QComboBox*, TStringList*> lists[] = {
      {&DBComboBox1, &Eroeffnungstexte}, {&DBComboBox2, &Schlusstexte}, {&DBComboBox3, &Anlagetexte}};
  for (const auto& [box, list] : lists) {
    box->clear();
    for (int i = 0; i < list->Count(); ++i) box->addItem(QString::fromUtf8((*list)[i].c_str()));
  }
}

void TK1::fill_choice() {
  bool bestaetigen = false, rechnen = false;
  const int vg = vorgang();
  C1->VKneueVorhanden(vg, bestaetigen, neuevorhanden, rechnen);
  ComboBox1.clear();
  if (neuevorhanden) ComboBox1.addItem(kNeu);
  TVDRTable& lief = B1->VKLIEF;
  lief.SetRange({TVariant(vg)}, {TVariant(vg)});
  for (lief.First(); !lief.Eof(); lief.Next())
    ComboBox1.addItem(QString::number(lief.FieldByName("Nr").AsInteger() + C1->getOffset(kArtLieferung)));
  lief.CancelRange();
  ComboBox1.setCurrentIndex(0);
  choice_ = ComboBox1.currentText();
}

void TK1::load_existing(int shown) {
  TVDRTable& lief = B1->VKLIEF;
  if (!lief.FindKey({TVariant(vorgang()), TVariant(shown - C1->getOffset(kArtLieferung))})) return;
  const int formular = lief.FieldByName("Formular").AsInteger();
  press_mode(formular % 256);
  select_language(formular / 256);
  set_options(lief.FieldByName("Positionen").AsInteger());
  lief.Edit();
  show_text_choices();
}

void TK1::start_new() {
  int eroeffnung = 0, schluss = 0, anlage = 0, positionen = 0, formular = 3, kopien = 1, offset = 0;
  C1->getStandard(kArtLieferung, eroeffnung, schluss, anlage, positionen, formular, kopien, offset);
  press_mode(formular);
  select_language(setting_number(kSpracheVorgabe));
  set_options(positionen);
  TVDRTable& lief = B1->VKLIEF;
  cancel_insert(lief);
  lief.Append();
  lief.FieldByName("Vorgang").SetAsInteger(vorgang());
  lief.FieldByName("Nr").SetAsInteger(C1->VKGetNextNr("Lieferung", 0));
  lief.FieldByName("Eroeffnung").SetAsInteger(eroeffnung);
  lief.FieldByName("Schluss").SetAsInteger(schluss);
  lief.FieldByName("Anlage").SetAsInteger(anlage);
  show_text_choices();
}

void TK1::fill_picker() {
  if (alp_) C1->VKmakeLieferbarListe(*alp_, vorgang(), alp_->tab1, alp_->tab2);
}

void TK1::open_picker() {
  if (!alp_) return;
  alp_->SetBounds(Left(), Top(), (Width() - ClientWidth()) / 2 + Panel4.width(), Height());
  alp_->ShowModal();
  render_preview();
}

void TK1::enable_buttons() {
  BitBtn20.setEnabled(true);
  BitBtn1.setEnabled(mail_settings());
  BitBtn2.setEnabled(is_new());
}

void TK1::ComboBox1Exit() {
  const QString text = ComboBox1.currentText();
  choice_ = text;
  bool number = false;
  const int shown = text.toInt(&number);
  if (!number && text != kNeu) return;
  BitBtn2.setEnabled(text == kNeu);
  printsperre = true;
  cancel_insert(B1->VKLIEF);
  if (text == kNeu)
    start_new();
  else
    load_existing(shown);
  fill_picker();
  printsperre = false;
  render_preview();
  enable_buttons();
}

void TK1::show_text_choices() {
  for (const auto& [box, field] : {std::pair{&DBComboBox1, "Eroeffnung"}, std::pair{&DBComboBox2, "Schluss"},
                                   std::pair{&DBComboBox3, "Anlage"}})
    box->setCurrentIndex(
        box->findText(QString::fromUtf8(C1->getTextText(B1->VKLIEF.FieldByName(field).AsInteger()).c_str())));
}

void TK1::choose_text(QComboBox& box, const char* field) {
  TVDRTable& lief = B1->VKLIEF;
  if (!editing(lief)) lief.Edit();
  lief.FieldByName(field).SetAsInteger(C1->getTextNr(box.currentText().toStdString()));
  if (!printsperre) render_preview();
}

void TK1::set_options(int positionen) {
  for (const option_bit& option : kOptionen) (this->*option.box).setChecked((positionen & option.bit) != 0);
}

int TK1::options() const {
  int word = 0;
  for (const option_bit& option : kOptionen)
    if ((this->*option.box).isChecked()) word |= option.bit;
  return word;
}

int TK1::mode() const {
  if (SpeedButton1.isChecked()) return 1;
  if (SpeedButton2.isChecked()) return 2;
  if (SpeedButton3.isChecked()) return 3;
  return 0;
}

void TK1::press_mode(int m) {
  QToolButton* const buttons[] = {&SpeedButton1, &SpeedButton2, &SpeedButton3};
  if (m >= 1 && m <= 3) buttons[m - 1]->setChecked(true);
}

void TK1::select_language(int index) {
  ComboBox2.setCurrentIndex(index);
  spr = std::max(0, ComboBox2.currentIndex());
}

void TK1::render(TDestination destination) {
  RW.Destination = destination;
  printlieferschein();
  RW.Destination = dPreview;
}
