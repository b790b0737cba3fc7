// The shell's main window built from store rows (the fetched text form) over
// a real session with the reference server, which answers the invisible
// list: for the user "demo" it is "mnuAdministration,mnuUsers#and#roles".
// The last suite loads the server's own demo data and opens real modules.
// With KS_SCREENSHOT_DIR set, the demo window is saved there as a picture
// (run under xvfb-run for a real display).
#include <gmock/gmock.h>

#include <QBuffer>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <functional>

#include "AppExceptionHandler.h"
#include "AppUIUtils.h"
#include "Application.h"
#include "CacheManager.h"
#include "ClientParams.h"
#include "ComObject.h"
#include "DemoSessionFixture.h"
#include "DialogDriver.h"
#include "Kelda2DataModules.h"
#include "KsBase64.h"
#include "KsComObj.h"
#include "LocalKernel.h"
#include "LocalKernelRef.h"
#include "MainForm.h"
#include "NError.h"
#include "PanelPicture.h"
#include "RecordingInteraction.h"
#include "SessionFixture.h"
#include "ShellMessages.h"
#include "SysDM.h"
#include "Utils.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using TRows = std::vector<std::vector<std::string>>;

// Rows as the server's fetch delivers them: [field][row] texts.
void FillStore(TDataStore& AStore, const TNServerFieldDefs& AFields, const TRows& ARows) {
  // One TVariantArray per field, filled below by transposing the rows, so each field holds its
  // values in row order. For example, rows {"1","a"} and {"2","b"} over ID and NAME become
  // [["1","2"],["a","b"]].
  TVariantArray columns(AFields.size(), TVariant(TVariantArray()));
  for (const auto& row : ARows)
    for (size_t f = 0; f < AFields.size(); ++f) std::get<TVariantArray>(columns[f].value).push_back(TVariant(row.at(f)));
  // No rows at all load a null variant rather than a list of empty columns, matching a fetch that
  // returned nothing.
  AStore.Load(AFields, ARows.empty() ? TVariant() : TVariant(columns));
}

// ID, NAME, ACCESS_COUNT[, CLASS_GUID, PARAMS]: a module when it names a class
void FillObjects(TDataStore& AStore, const TRows& ARows) {
  TRows rows;
  for (const auto& r : ARows)
    rows.push_back({r[0], r[1], "0", r.size() > 3 ? r[3] : "", r.size() > 4 ? r[4] : "", r[2], r[1]});
  FillStore(AStore,
            {{"ID", dtLong}, {"NAME", dtString, 50}, {"OBJ_TYPE", dtLong}, {"CLASS_GUID", dtString, 80},
             {"PARAMS", dtString, 0}, {"ACCESS_COUNT", dtLong}, {"CAPTION", dtString, 100}},
            rows);
}

// ID, SHOW_ORDER, CAPTION, SHORTCUT_KEY, CLIENTOBJECT_ID, PARENT_ID ("" is null)
void FillMenu(TDataStore& AStore, const TRows& ARows) {
  TRows rows;
  // HINT_MESSAGE is the caption prefixed with "Подсказка " and OBJECT_PARAMS is "P=" plus the ID.
  // The menu test reads these back as the status tip "Подсказка Бюджеты" and the params "P=21".
  // The sixth text becomes PARENT_ID.
  for (const auto& r : ARows) rows.push_back({r[0], r[1], r[2], "Подсказка " + r[2], r[3], r[4], "P=" + r[0], r[5]});
  FillStore(AStore,
            {{"ID", dtLong}, {"SHOW_ORDER", dtLong}, {"CAPTION", dtString, 100}, {"HINT_MESSAGE", dtString, 255},
             {"SHORTCUT_KEY", dtString, 30}, {"CLIENTOBJECT_ID", dtLong}, {"OBJECT_PARAMS", dtString, 0},
             {"PARENT_ID", dtLong}},
            rows);
}

// ID, SHOW_ORDER, HINT_MESSAGE, SHORTCUT_KEY, CLIENTOBJECT_ID, IMAGE (Base64, "" is null)
void FillPanel(TDataStore& AStore, const TRows& ARows) {
  TRows rows;
  // VERSION is always "1" and OBJECT_PARAMS is "P=" plus the ID. The sixth text is the Base64
  // picture, stored under IMAGE.
  for (const auto& r : ARows) rows.push_back({r[0], "1", r[1], r[2], r[3], r[4], "P=" + r[0], r[5]});
  FillStore(AStore,
            {{"ID", dtLong}, {"VERSION", dtLong}, {"SHOW_ORDER", dtLong}, {"HINT_MESSAGE", dtString, 255},
             {"SHORTCUT_KEY", dtString, 30}, {"CLIENTOBJECT_ID", dtLong}, {"OBJECT_PARAMS", dtString, 0},
             {"IMAGE", dtBinary}},
            rows);
}

// --- pictures ---

std::string Saved(const QImage& AImage, const char* AFormat) {
  // Encodes the image with Qt's writer for AFormat into memory. If that writer fails, the
  // expectation names the format and the returned bytes may be empty.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(AImage.save(&buffer, AFormat)) << AFormat;
  return bytes.toStdString();
}

// White with a red square in the middle: the bottom-left pixel is white.
QImage Sample(int AWidth, int AHeight) {
  // The red square spans the middle half on each axis. For 20 x 10, x runs over 5..14 and y over
  // 2..6. The y range stops at 3h/4, so row h-1 stays white.
  QImage image(AWidth, AHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  for (int y = AHeight / 4; y < AHeight * 3 / 4; ++y)
    for (int x = AWidth / 4; x < AWidth * 3 / 4; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
  return image;
}

void PutWord(std::string& AOut, int AValue) {
  // The value is written little-endian, low byte first: 0x0300 is written as the bytes 0x00, 0x03.
  AOut += static_cast<char>(AValue & 0xFF);
  AOut += static_cast<char>((AValue >> 8) & 0xFF);
}
void PutLong(std::string& AOut, uint32_t AValue) {
  // A 32-bit value is written as two little-endian words, low word first, so the whole value is
  // little-endian.
  PutWord(AOut, static_cast<int>(AValue & 0xFFFF));
  PutWord(AOut, static_cast<int>(AValue >> 16));
}
void PutRecord(std::string& AOut, int AFunction, std::initializer_list<int> AWords) {
  // The record size is counted in 16-bit words: two for this size, one for the function and one
  // per parameter. A record with {0, 0} therefore has size 5, which is 10 bytes.
  PutLong(AOut, static_cast<uint32_t>(3 + AWords.size()));
  PutWord(AOut, AFunction);
  for (int w : AWords) PutWord(AOut, w);
}

// A placeable metafile of AWidth x AHeight pixels (96 per inch): a white
// background with a red rectangle over its top-right quarter.
std::string Metafile(int AWidth, int AHeight) {
  std::string records;
  PutRecord(records, 0x020B, {0, 0});               // window origin
  PutRecord(records, 0x020C, {AHeight, AWidth});     // window extent
  PutRecord(records, 0x02FC, {0, 0xFFFF, 0x00FF, 0});  // white solid brush
  PutRecord(records, 0x012D, {0});
  PutRecord(records, 0x041B, {AHeight, AWidth, 0, 0});
  PutRecord(records, 0x02FC, {0, 0x00FF, 0x0000, 0});  // red solid brush
  PutRecord(records, 0x012D, {1});
  PutRecord(records, 0x041B, {AHeight / 2, AWidth, 0, AWidth / 2});
  // A record with no parameters, three words long, ends the record list.
  PutRecord(records, 0x0000, {});
  std::string header;
  PutWord(header, 1);
  PutWord(header, 9);
  PutWord(header, 0x0300);
  // The total length in words: the 18 header bytes written here plus all records, halved.
  PutLong(header, static_cast<uint32_t>((18 + records.size()) / 2));
  PutWord(header, 2);
  PutLong(header, 7);
  PutWord(header, 0);
  std::string placeable;
  PutLong(placeable, 0x9AC6CDD7);
  // After the key come eight words. Among them are the bounds AWidth and AHeight and 96 units per
  // inch, the size that the reader is expected to report.
  for (int w : {0, 0, 0, AWidth, AHeight, 96, 0, 0}) PutWord(placeable, w);
  int checksum = 0;
  // The checksum is the XOR of every 16-bit word written so far, the key's two words included. It
  // is appended as the last word of the placeable part.
  for (size_t i = 0; i < placeable.size(); i += 2)
    checksum ^= static_cast<unsigned char>(placeable[i]) | static_cast<unsigned char>(placeable[i + 1]) << 8;
  PutWord(placeable, checksum);
  // The layout is the 22-byte placeable part, then the 18-byte header, then the records.
  return placeable + header + records;
}

// An enhanced metafile: its header record and the end record.
std::string EnhancedMetafile() {
  std::string bytes;
  // The fields below add up to exactly 88 bytes: 4+4+32+4+4+4+4+2+2+28. That is the length given
  // in the second field.
  PutLong(bytes, 1);
  PutLong(bytes, 88);
  for (int i = 0; i < 8; ++i) PutLong(bytes, i % 4 < 2 ? 0 : 32);  // bounds and frame
  PutLong(bytes, 0x464D4520);  // " EMF"
  PutLong(bytes, 0x10000);
  // The file length written here is the 88-byte first record plus the 20-byte record appended
  // after it, with the record count of 2 on the next line.
  PutLong(bytes, 88 + 20);
  PutLong(bytes, 2);
  PutWord(bytes, 1);
  PutWord(bytes, 0);
  for (int i = 0; i < 7; ++i) PutLong(bytes, i >= 3 ? 100 : 0);
  bytes.resize(88, '\0');
  // The closing record, 20 bytes long as its second field states.
  PutLong(bytes, 14);
  PutLong(bytes, 20);
  PutLong(bytes, 0);
  PutLong(bytes, 0);
  PutLong(bytes, 20);
  return bytes;
}

std::string Cursor() {
  // An icon written by Qt, with the header word that the comment below calls the resource type
  // changed. The reader is expected to accept it at the same 16 x 16 size.
  std::string bytes = Saved(Sample(16, 16), "ICO");
  bytes[2] = 2;  // the resource type: cursor
  return bytes;
}

// Each case either names the size the reader must report or, with an empty QSize, must be refused
// with the fixed message and code -1. A bitmap of 1024 x 1024 at 32 bits holds 4 MB of pixels,
// which is over the byte limit even though its sides are allowed.
TEST(PanelPicture, BitmapsIconsAndMetafilesAreReadAndEverythingElseIsRefused) {
  struct TCase {
    const char* What;
    std::function<std::string()> Bytes;
    QSize Size;  // empty: refused
  } cases[] = {
      {"bitmap", [] { return Saved(Sample(20, 10), "BMP"); }, {20, 10}},
      {"icon", [] { return Saved(Sample(16, 16), "ICO"); }, {16, 16}},
      {"cursor", Cursor, {16, 16}},
      {"metafile", [] { return Metafile(48, 40); }, {48, 40}},
      {"PNG", [] { return Saved(Sample(16, 16), "PNG"); }, {}},
      {"JPEG", [] { return Saved(Sample(16, 16), "JPG"); }, {}},
      {"enhanced metafile", EnhancedMetafile, {}},
      {"bitmap wider than 1024", [] { return Saved(Sample(1025, 2), "BMP"); }, {}},
      {"bitmap of 1024 x 1024 in more than 1 MB", [] { return Saved(Sample(1024, 1024), "BMP"); }, {}},
      {"metafile taller than 1024", [] { return Metafile(10, 2000); }, {}},
      {"truncated bitmap", [] { return Saved(Sample(20, 10), "BMP").substr(0, 40); }, {}},
      {"text", [] { return std::string("not a picture at all"); }, {}},
      {"nothing", [] { return std::string(); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string bytes = c.Bytes();
    // An empty size marks a refusal. Any exception other than ENError escapes the try and fails
    // the test.
    if (c.Size.isEmpty()) {
      try {
        ReadPanelPicture(bytes);
        // Reached only when the reader returned a picture for bytes that had to be refused.
        ADD_FAILURE() << "accepted";
      } catch (const ENError& e) {
        EXPECT_EQ(e.Message(), "Неверный формат графического файла");
        EXPECT_EQ(e.Code(), -1);
      }
    } else {
      EXPECT_EQ(ReadPanelPicture(bytes).size(), c.Size);
    }
  }
  // 1024 x 1024 itself passes when the bytes stay within the limit (8 bits per pixel).
  QImage gray = Sample(1024, 1024).convertToFormat(QImage::Format_Indexed8);
  // The same 1024 x 1024 sample stored with one byte per pixel. Its side equals the allowed
  // maximum, so the size is reported unchanged.
  EXPECT_EQ(ReadPanelPicture(Saved(gray, "BMP")).size(), QSize(1024, 1024));
}

// Returns true when the bytes are refused with the usual message. An accepted picture must still
// keep both sides within kMaxPanelPictureSide, so damage can never yield an oversized image.
bool Refused(const std::string& ABytes) {
  try {
    const QImage picture = ReadPanelPicture(ABytes);
    EXPECT_LE(std::max(picture.width(), picture.height()), kMaxPanelPictureSide);
    return false;
  } catch (const ENError& e) {
    EXPECT_EQ(e.Message(), "Неверный формат графического файла");
    return true;
  }
}

// Server data is not trusted: a cut metafile is refused, a damaged one read or refused, nothing else.
TEST(PanelPicture, DamagedMetafilesAreReadOrRefused) {
  const std::string whole = Metafile(48, 40);
  // Every proper prefix of the metafile, from zero bytes up to one short of the whole, must be
  // refused.
  for (size_t length = 0; length < whole.size(); ++length) EXPECT_TRUE(Refused(whole.substr(0, length))) << length;
  // Each byte in turn is overwritten with three values. Either outcome is allowed, so only
  // Refused's own checks apply, and any other exception or a crash fails the test.
  for (size_t at = 0; at < whole.size(); ++at)
    for (char value : {'\x00', '\x7F', '\xFF'}) {
      std::string bytes = whole;
      bytes[at] = value;
      Refused(bytes);
    }
}

TEST(PanelPicture, StretchedToTheImageSizeWithTheBottomLeftColourTransparent) {
  // A 64 x 48 bitmap and a 64 x 48 metafile both go through the same stretch to a square of
  // kPanelImageSize.
  for (const std::string& bytes : {Saved(Sample(64, 48), "BMP"), Metafile(64, 48)}) {
    const QImage image = PanelImage(ReadPanelPicture(bytes)).toImage();
    ASSERT_EQ(image.size(), QSize(kPanelImageSize, kPanelImageSize));
    // The picture's bottom-left colour is white. Every pixel of that colour turns transparent,
    // here the bottom-left and bottom-right corners.
    EXPECT_EQ(qAlpha(image.pixel(0, 31)), 0) << "the bottom-left colour";
    EXPECT_EQ(qAlpha(image.pixel(31, 31)), 0) << "the same colour elsewhere";
    // (20, 10) lies inside the red area of both stretched pictures: the centred square of the
    // bitmap and the top-right quarter of the metafile.
    const QRgb red = image.pixel(20, 10);
    EXPECT_EQ(qAlpha(red), 255);
    EXPECT_EQ(qRed(red), 255);
    EXPECT_EQ(qGreen(red), 0);
  }
}

// Known key names joined by '+' map to one key combination. An empty text, an unknown name or a
// list separated by commas all give an empty QKeySequence.
TEST(MainFormShortcut, KeyNamesJoinedByPlusSigns) {
  struct TCase {
    const char* Text;
    QKeySequence Keys;
  } cases[] = {
      {"Ctrl+F5", QKeySequence(Qt::CTRL | Qt::Key_F5)},
      {"Shift+Ins", QKeySequence(Qt::SHIFT | Qt::Key_Insert)},
      {"Alt+BkSp", QKeySequence(Qt::ALT | Qt::Key_Backspace)},
      {"Ctrl+PgDn", QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
      {"Ctrl+Shift+B", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B)},
      {"F12", QKeySequence(Qt::Key_F12)},
      {"", QKeySequence()},
      {"Nokey+Q", QKeySequence()},
      {"Ctrl+Q, Ctrl+W", QKeySequence()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TMainForm::TextToShortCut(c.Text), c.Keys) << c.Text;
}

// --- the window over store rows ---

class MainFormTest : public sessiontest::DemoSessionTest {
protected:
  // The fixed current date and financial year make the caption predictable. The exit question is
  // switched off so that destroying forms never asks. Each object row below has a role in the menu
  // test.
  MainFormTest() {
    FSysDM.SetCurDate(45352.0);  // 01.03.2024
    FSysDM.SetFinYear(2024);
    ClientParams().ShowDialogueOnExit = false;
    // Object 2 has no access. Object 3 is named like an entry of the invisible list. Object 4
    // matches the budget code below. Object 5 matches it only in other letter case. Object 6 has
    // no budget code row.
    FillObjects(FSysDM.ClientObject, {{"1", "REFERENCE", "1"},
                                      {"2", "LOCKED", "0"},
                                      {"3", "mnuAdministration", "1"},
                                      {"4", "CODE_FUNC", "1"},
                                      {"5", "code_func", "1"},
                                      {"6", "CODE_ECON", "1"}});
    // The single budget code CODE_FUNC carries the caption that replaces the own caption of a menu
    // item whose object bears that name.
    FillStore(FStdDM.BudgetCodes, {{"BUDGET_ID", dtLong}, {"CODE_NAME", dtString, 50}, {"CAPTION", dtString, 100}},
              {{"1", "CODE_FUNC", "Разделы и подразделы"}});
  }
  // Releases the kernel and the exception handler set by the demo suite, and switches the exit
  // question back on for later tests.
  ~MainFormTest() override {
    ReleaseLocalKernel();
    SetApplicationExceptionHandler(nullptr);
    ClientParams().ShowDialogueOnExit = true;
  }

  // Records message boxes in place of showing them. Tests read and clear its Dialogs and set the
  // answer it returns.
  kstest::TInteractionScope FInteraction;
};

// "caption" for an enabled item, "caption(-)" for a disabled one, a submenu in brackets.
std::string MenuText(const QList<QAction*>& AActions) {
  // Recurses into submenus, so a nested menu prints as a bracketed list after its caption.
  std::string text;
  for (QAction* a : AActions) {
    if (!text.empty()) text += ", ";
    text += a->text().toStdString() + (a->isEnabled() ? "" : "(-)");
    if (QMenu* sub = a->menu()) text += " [" + MenuText(sub->actions()) + "]";
  }
  return text;
}

TEST_F(MainFormTest, MenuFollowsTheRowsAccessInvisibleListAndBudgetCodes) {
  // The expected text follows from these rows: top-level items sort by SHOW_ORDER, and item 40
  // with PARENT_ID 0 never appears. Item 24's object is on the invisible list, as are captions 26
  // and 27, the first written with # for its spaces there and the second in other letter case.
  // Objects 2 and 99 give disabled items. Item 29's lowercase code keeps its own caption, as does
  // item 30.
  FillMenu(FSysDM.MenuItem, {
                                {"10", "2", "Файл", "", "0", ""},
                                {"13", "1", "Сохранить", "", "0", "10"},
                                {"12", "1", "Открыть", "Ctrl+O", "1", "10"},
                                {"20", "1", "Справочники", "", "0", ""},
                                {"21", "2", "Бюджеты", "Ctrl+B", "1", "20"},
                                {"22", "1", "Запрещённый", "Ctrl+L", "2", "20"},
                                {"23", "3", "Функциональная", "", "4", "20"},
                                {"24", "4", "Скрытый объект", "", "3", "20"},
                                {"25", "1", "Дочерний скрытого", "", "1", "24"},
                                {"26", "5", "mnuUsers and roles", "", "0", "20"},
                                {"27", "6", "MNUADMINISTRATION", "", "0", "20"},
                                {"28", "7", "Нет объекта", "", "99", "20"},
                                {"29", "8", "Регистр кода", "", "5", "20"},
                                {"30", "9", "Код без названия", "", "6", "20"},
                                {"40", "3", "Уровень ноль", "", "0", "0"},
                                {"31", "10", "Бюджеты ещё раз", "Ctrl+B", "1", "20"},
                            });
  TMainForm form;
  form.Init();
  EXPECT_TRUE(FInteraction.Recorder().NothingShown());
  // Both items under "Файл" have SHOW_ORDER 1, and "Открыть" (ID 12) comes before "Сохранить" (ID
  // 13) although it is listed after it.
  EXPECT_EQ(MenuText(form.menuBar()->actions()),
            "Справочники [Запрещённый(-), Бюджеты, Разделы и подразделы, Нет объекта(-), Регистр кода, "
            "Код без названия, Бюджеты ещё раз], Файл [Открыть, Сохранить]");

  // Menu actions are named "mi" plus their row ID.
  auto item = [&](const char* AName) { return form.findChild<QAction*>(AName); };
  ASSERT_NE(item("mi21"), nullptr);
  EXPECT_EQ(item("mi21")->shortcut(), QKeySequence("Ctrl+B"));
  EXPECT_TRUE(item("mi31")->shortcut().isEmpty()) << "the key stays with the first item that has it";
  EXPECT_EQ(item("mi21")->statusTip(), "Подсказка Бюджеты");
  // The definition carries the menu item's own ID (21, not object 1), the object's NAME and the
  // item's OBJECT_PARAMS.
  const TClientObjectDef* budgets = form.DefOf(item("mi21"));
  ASSERT_NE(budgets, nullptr);
  EXPECT_EQ(budgets->ID, 21);
  EXPECT_EQ(budgets->ObjName, "REFERENCE");
  EXPECT_EQ(budgets->Params, "P=21");
  // An item without access still has a definition, but with an empty object name.
  const TClientObjectDef* locked = form.DefOf(item("mi22"));
  ASSERT_NE(locked, nullptr);
  EXPECT_EQ(locked->ObjName, "") << "no access: the item opens nothing";
  EXPECT_EQ(item("mi25"), nullptr) << "the children of a hidden item are never built";
}

std::string Base64Of(const std::string& ABytes) { return Base64Encode(ABytes); }

// Left to right: "id" for a button, "id|" for a separator, "id(-)" disabled, "*" with a picture.
std::string ToolBarText(QToolBar* AToolBar) {
  // Button names begin with a two-letter prefix that mid(2) drops, leaving the row ID. Separators
  // must have kSeparatorWidth and all other buttons the fixed button size.
  std::string text;
  for (QAction* a : AToolBar->actions()) {
    auto* button = qobject_cast<QToolButton*>(AToolBar->widgetForAction(a));
    if (!button) continue;
    if (!text.empty()) text += " ";
    text += button->objectName().mid(2).toStdString();
    if (button->property("separator").toBool()) {
      text += "|";
      EXPECT_EQ(button->width(), TMainForm::kSeparatorWidth);
    } else {
      EXPECT_EQ(button->size(), QSize(TMainForm::kButtonWidth, TMainForm::kButtonHeight));
    }
    if (!button->isEnabled()) text += "(-)";
    if (!button->icon().isNull()) text += "*";
  }
  return text;
}

TEST_F(MainFormTest, ToolBarOrderSeparatorsPicturesAndShortcuts) {
  const std::string bitmap = Base64Of(Saved(Sample(24, 24), "BMP"));
  // Rows with CLIENTOBJECT_ID 0 become separators. Row 7 (SHOW_ORDER 0) leads the bar, and among
  // the two rows with order 2, row 3 is shown before row 2. Row 4 has no access and row 8's object
  // is missing, so both are disabled. Rows 1, 4, 5 and 6 have pictures.
  FillPanel(FSysDM.PanelItem, {
                                  {"1", "1", "Первая", "F5", "1", bitmap},
                                  {"2", "2", "", "", "0", bitmap},
                                  {"3", "2", "", "", "0", ""},
                                  {"4", "3", "Запрещённая", "F7", "2", bitmap},
                                  {"5", "4", "Иконка", "F8", "1", Base64Of(Saved(Sample(16, 16), "ICO"))},
                                  {"6", "5", "Метафайл", "Ctrl+F9", "1", Base64Of(Metafile(48, 40))},
                                  {"7", "0", "", "F4", "0", ""},
                                  {"8", "6", "Без объекта", "F3", "99", ""},
                              });
  TMainForm form;
  form.Init();
  EXPECT_TRUE(FInteraction.Recorder().NothingShown());
  // A separator shows no picture mark even when its row has one, as row 2 does here.
  EXPECT_EQ(ToolBarText(form.ToolBar()), "7| 1* 3| 2| 4(-)* 5* 6* 8(-)");
  // The five pictures belong to rows 1, 2, 4, 5 and 6. The separator's picture is loaded even
  // though it is never drawn.
  EXPECT_EQ(form.PanelImages().size(), 5u) << "the separator's picture joins the list too";
  EXPECT_EQ(form.findChild<QToolButton*>("tb1")->toolTip(), "Первая");

  std::vector<std::string> shortcuts;
  // Each keyed button also gets an action on the window itself, in the order the buttons were
  // built: highest SHOW_ORDER first.
  for (QAction* action : form.ShortcutActions()) {
    EXPECT_EQ(action->shortcutContext(), Qt::WindowShortcut);
    EXPECT_TRUE(form.actions().contains(action)) << "an action of the window itself";
    shortcuts.push_back(action->shortcut().toString().toStdString() + "=" +
                        std::to_string(form.DefOf(action)->ID));
  }
  // F7 (disabled row 4), F4 (separator row 7) and F3 (disabled row 8) are dropped. DefOf reports
  // the panel row's ID.
  EXPECT_THAT(shortcuts, ElementsAre("Ctrl+F9=6", "F8=5", "F5=1")) << "disabled buttons and separators get no key";
}

TEST_F(MainFormTest, AKeyAlreadyTakenStaysWithItsFirstOwner) {
  // The menu's Ctrl+B clashes with panel row 1, and panel rows 2 and 3 share F2.
  FillMenu(FSysDM.MenuItem, {{"20", "1", "Справочники", "", "0", ""}, {"21", "1", "Бюджеты", "Ctrl+B", "1", "20"}});
  FillPanel(FSysDM.PanelItem, {{"1", "1", "", "Ctrl+B", "1", ""}, {"2", "2", "", "F2", "1", ""},
                               {"3", "3", "", "F2", "1", ""}});
  TMainForm form;
  form.Init();
  // Only row 3 keeps a key. The menu already holds Ctrl+B, so the menu is built before the panel,
  // and row 3 is built before row 2.
  ASSERT_EQ(form.ShortcutActions().size(), 1u);
  EXPECT_EQ(form.DefOf(form.ShortcutActions()[0])->ID, 3) << "built first: the highest SHOW_ORDER";
  int menuClicks = 0;
  QObject::connect(form.findChild<QAction*>("mi21"), &QAction::triggered, [&] { ++menuClicks; });
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // A single trigger shows that no second owner of Ctrl+B exists to make the shortcut ambiguous.
  QTest::keyClick(&form, Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(menuClicks, 1) << "the menu item's key is not made ambiguous by the button's";
}

TEST_F(MainFormTest, APictureOfAnotherFormatStopsTheToolBarWithOneMessage) {
  const std::string bitmap = Base64Of(Saved(Sample(24, 24), "BMP"));
  struct TCase {
    const char* What;
    std::string Image;
  } cases[] = {
      {"PNG", Base64Of(Saved(Sample(16, 16), "PNG"))},
      {"enhanced metafile", Base64Of(EnhancedMetafile())},
      {"oversize bitmap", Base64Of(Saved(Sample(1100, 4), "BMP"))},
      {"not Base64", "@@@@"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    FInteraction.Recorder().Dialogs.clear();
    // The bad picture sits in the middle row. With descending SHOW_ORDER, row 3 is built first,
    // row 2 fails, and row 1 is never reached.
    FillPanel(FSysDM.PanelItem, {{"1", "1", "", "", "1", bitmap}, {"2", "2", "", "", "1", c.Image},
                                 {"3", "3", "", "", "1", bitmap}});
    TMainForm form;
    form.Init();
    // Exactly one message per failed build, whatever the cause: a wrong format, an oversized
    // bitmap or text that is not Base64.
    ASSERT_EQ(FInteraction.Recorder().Dialogs.size(), 1u);
    const kstest::TShownDialog& shown = FInteraction.Recorder().Dialogs[0];
    EXPECT_EQ(shown.Message, "Неверный формат графического файла");
    EXPECT_EQ(shown.Caption, ApplicationName);
    EXPECT_EQ(shown.Flags, 0x10 | 0x200000);
    EXPECT_EQ(ToolBarText(form.ToolBar()), "3*") << "built in descending order: the rest is left out";
  }
}

TEST_F(MainFormTest, CaptionWithAndWithoutBudgetFollowsTheRefreshMessage) {
  TMainForm form;
  // With no budget name, the title is the current date, the application name and the user in
  // brackets.
  form.UpdateCaption();
  EXPECT_EQ(form.windowTitle().toStdString(), "01.03.2024 " + ApplicationName + " (demo)");
  EXPECT_EQ(ApplicationTitle(), form.windowTitle().toStdString());

  // With a budget name, the title gains that name and the financial year before a dash. The
  // current date moved by one day shows as the next day.
  FSysDM.SetBudgetName("Бюджет города");
  FSysDM.SetCurDate(45353.0);
  // The message is queued, so the title changes only once processEvents delivers it.
  PostShellMessage(WM_REFRESH_CAPTION);
  QCoreApplication::processEvents();
  EXPECT_EQ(form.windowTitle().toStdString(), "02.03.2024 Бюджет города 2024 - " + ApplicationName + " (demo)");
}

TEST_F(MainFormTest, OnlyTheWidthChanges) {
  FillMenu(FSysDM.MenuItem, {{"10", "1", "Файл", "", "0", ""}});
  TMainForm form;
  form.Init();
  form.show();
  QCoreApplication::processEvents();
  // The client area keeps the fixed height kClientHeight. A resize to 500 x 300 changes the width
  // and leaves the height as it was.
  EXPECT_EQ(form.ClientHeight(), TMainForm::kClientHeight);
  const int height = form.height();
  form.resize(500, 300);
  QCoreApplication::processEvents();
  EXPECT_EQ(form.width(), 500);
  EXPECT_EQ(form.height(), height);
  EXPECT_EQ(form.ClientHeight(), TMainForm::kClientHeight);
}

// The first form is shown, moved and destroyed. The second is destroyed without having been shown,
// so the third finds the first form's geometry.
TEST_F(MainFormTest, GeometryIsSavedWhenTheWindowGoesAndRestoredWhenShown) {
  {
    TMainForm form;
    form.show();
    QCoreApplication::processEvents();
    // Only position and width are changed here. The current height is passed back unchanged.
    form.setGeometry(30, 40, 640, form.height());
    QCoreApplication::processEvents();
  }
  {
    TMainForm neverShown;  // a start that ended before the window was shown
    neverShown.setGeometry(0, 0, 100, 100);
  }
  TMainForm again;
  again.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(again.width(), 640) << "a window that was never shown saved nothing";
  EXPECT_EQ(again.geometry().topLeft(), QPoint(30, 40));
  // The client height comes from the fixed value even after geometry is restored.
  EXPECT_EQ(again.ClientHeight(), TMainForm::kClientHeight) << "the saved height does not undo the fixed one";
}

// --- closing ---

TEST_F(MainFormTest, TheCloseQuestionAsksOnlyWhenSwitchedOn) {
  struct TCase {
    bool Ask;
    int Answer;
    bool Closes;
  } cases[] = {{false, IDNO, true}, {true, IDNO, false}, {true, IDYES, true}};
  // When the question is switched off, close succeeds without a dialog. When it is on, the answer
  // decides: IDNO keeps the window visible and IDYES closes it.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Ask) + " " + std::to_string(c.Answer));
    ClientParams().ShowDialogueOnExit = c.Ask;
    FInteraction.Recorder().Dialogs.clear();
    FInteraction.Recorder().MessageBoxAnswer = c.Answer;
    TMainForm form;
    form.show();
    EXPECT_EQ(form.close(), c.Closes);
    EXPECT_EQ(form.isVisible(), !c.Closes);
    if (!c.Ask) {
      EXPECT_TRUE(FInteraction.Recorder().NothingShown());
      continue;
    }
    ASSERT_EQ(FInteraction.Recorder().Dialogs.size(), 1u);
    EXPECT_EQ(FInteraction.Recorder().Dialogs[0].Message, "Завершить работу с системой?");
    EXPECT_EQ(FInteraction.Recorder().Dialogs[0].Caption, "Информация");
    EXPECT_EQ(FInteraction.Recorder().Dialogs[0].Flags, 0x42024);
  }
}

// --- with the server's demo data, the kernel and the real modules ---

class MainFormDemoTest : public MainFormTest {
protected:
  MainFormDemoTest() {
    // Budget 1 and the cache over the "demo" user and budget 1 load the server's demo data. The
    // modules' type library is registered before the kernel is created. Exceptions are routed to
    // the main form's handler.
    FSysDM.SetBudget_ID(1);
    CacheManager().RegisterModule(&FSysDM);
    CacheManager().RegisterModule(&FStdDM);
    CacheManager().Init("KELDA2", "demo", 1);
    RegisterTypeLibFile(KS_KELDA_MODULES_PLUGIN);
    Kernel = CreateLocalKernel();
    SetApplicationExceptionHandler(TMainForm::HandleException);
  }
  ~MainFormDemoTest() override {
    // Windows opened by modules during a test are closed before the cache is finalized.
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    CacheManager().Finalize();
  }

  // Returns the first visible top-level window with exactly this title, or nullptr.
  static QWidget* WindowTitled(const QString& ATitle) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == ATitle) return w;
    return nullptr;
  }

  ComPtr<ILocalKernel> Kernel;
};

TEST_F(MainFormDemoTest, TheDemoMenuAndToolBarOpenRealModulesThroughTheKernel) {
  TMainForm form;
  form.Init();
  form.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(FInteraction.Recorder().NothingShown());
  // The demo data's administration menu is hidden because its name is on the invisible list for
  // "demo".
  EXPECT_EQ(MenuText(form.menuBar()->actions()),
            "Справочники [Бюджеты, Финансовые годы, Разделы и подразделы], Документы [Расходы, Доходы]")
      << "the administration menu is invisible to this user, its forbidden item with it";
  EXPECT_EQ(ToolBarText(form.ToolBar()), "1* 2| 3*");

  // The key belongs to the main window: it works while that window is the active one.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // F6 is the key of toolbar button 3, which opens the INCOMES window.
  QTest::keyClick(&form, Qt::Key_F6);
  EXPECT_NE(WindowTitled("INCOMES"), nullptr) << "the toolbar's key opened its object";

  form.findChild<QToolButton*>("tb1")->click();
  QWidget* expenses = WindowTitled("EXPENSES");
  ASSERT_NE(expenses, nullptr) << "the button opened the reference through the kernel";
  ComPtr<IClientObject> heartBeat;
  // get_Children looks up the kernel's child named HEART_BEAT. It exists only after the form has
  // been shown.
  CheckCall(Kernel->get_Children("HEART_BEAT", heartBeat.Put()));
  EXPECT_TRUE(heartBeat) << "showing the window started the session keep-alive";

  form.findChild<QAction*>("mi11")->trigger();
  EXPECT_NE(WindowTitled("BUDGETS"), nullptr) << "the menu item opened its object";

  // The toolbar popup's setup item opens the panel setup window.
  form.PanelPopup()->findChild<QAction*>("miSetupPanel")->trigger();
  EXPECT_NE(WindowTitled("Настройка панели"), nullptr);
}

// A kernel created while a main form exists takes that form as its own. Showing the kernel shows
// the form, and the kernel reports itself as visible.
TEST_F(MainFormTest, AKernelMadeAfterTheWindowHasItAsItsForm) {
  TMainForm form;
  ComPtr<ILocalKernel> kernel = CreateLocalKernel();
  CheckCall(kernel->Show());
  EXPECT_TRUE(form.isVisible());
  bool visible = false;
  CheckCall(kernel->get_Visible(&visible));
  EXPECT_TRUE(visible);
}

TEST_F(MainFormDemoTest, AnObjectThatIsNoModuleIsReportedAsNotLoaded) {
  TMainForm form;
  // EXPENSE_DOC is a document: the kernel creates no module of that name.
  FillMenu(FSysDM.MenuItem, {{"1", "1", "Документ", "", "2", ""}});
  form.Init();
  QString shown;
  // The modal error window is closed by the driver once the text of its "memMsg" field has been
  // read.
  kstest::ModalDialogDriver driver([&](QWidget* AWindow) {
    if (auto* message = AWindow->findChild<QTextEdit*>("memMsg")) shown = message->toPlainText();
    AWindow->close();
  });
  form.findChild<QAction*>("mi1")->trigger();
  EXPECT_TRUE(driver.Handled());
  EXPECT_THAT(shown.toStdString(), HasSubstr("Объект не загружен"));
}

TEST_F(MainFormDemoTest, CloseAndSessionEndAskTheKernelWhichClosesOnlyOnClose) {
  ClientParams().ShowDialogueOnExit = true;
  // Opens the EXPENSES reference as a kernel child, so the closing steps have a window to close.
  auto module = [&] {
    ComPtr<IClientObject> object;
    CheckCall(Kernel->CreateModule("REFERENCE", "PROVIDER=EXPENSES", object.Put()));
    return object;
  }();
  CheckCall(module->Show());
  TMainForm form;
  form.show();

  // QueryEndSession asks the exit question on each call and returns the answer. It closes neither
  // the form nor the module's window.
  FInteraction.Recorder().MessageBoxAnswer = IDNO;
  EXPECT_FALSE(form.QueryEndSession());
  FInteraction.Recorder().MessageBoxAnswer = IDYES;
  EXPECT_TRUE(form.QueryEndSession());
  EXPECT_EQ(FInteraction.Recorder().Dialogs.size(), 2u) << "the session end asks the exit question";
  EXPECT_TRUE(form.isVisible()) << "a query of the session end closes nothing";
  EXPECT_NE(WindowTitled("EXPENSES"), nullptr);

  // The recorded answer is still IDYES, so close succeeds and closes the kernel's children with
  // the form.
  EXPECT_TRUE(form.close());
  EXPECT_EQ(WindowTitled("EXPENSES"), nullptr) << "closing the window closed the kernel's children";
}

TEST_F(MainFormTest, MessagesFromTheProcessReachTheWindow) {
  RegisterTypeLibFile(KS_KELDA_MODULES_PLUGIN);
  // This object list replaces the fixture's. The one object names a class and params, so the
  // kernel can create it as a module.
  FillObjects(FSysDM.ClientObject, {{"1", "MAIL_NOTIFICATION", "1", "KeldaModules.HeartBeat", "INTERVAL=3600"}});
  ComPtr<ILocalKernel> kernel = CreateLocalKernel();
  TMainForm form;
  auto childNames = [&] {
    std::string names;
    CheckCall(kernel->GetChildNames(&names));
    return names;
  };
  EXPECT_EQ(childNames(), "");
  // The queued message makes the form create the notification object. Its name then appears among
  // the kernel's children.
  PostShellMessage(CM_CREATE_MAIL_NOTIFICATION);
  QCoreApplication::processEvents();
  EXPECT_EQ(childNames(), "MAIL_NOTIFICATION");
}

TEST_F(MainFormTest, TheToolBarOpensItsOwnPopup) {
  TMainForm form;
  form.show();
  // Emitting the signal directly opens the popup at the given point, with no mouse needed.
  emit form.ToolBar()->customContextMenuRequested(QPoint(2, 2));
  QMenu* popup = form.PanelPopup();
  ASSERT_TRUE(popup->isVisible());
  QStringList items;
  for (QAction* a : popup->actions()) items << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(items.join("|").toStdString(), "Настроить...|-|Тема приложения");
  popup->close();

  // Themes loaded after the window was made are listed the next time the popup opens.
  LoadThemes("");  // the shipped ones, next to the programs
  emit form.ToolBar()->customContextMenuRequested(QPoint(2, 2));
  QStringList themes, checked;
  for (QAction* a : form.ThemesMenu()->actions()) {
    themes << a->data().toString();
    if (a->isChecked()) checked << a->data().toString();
  }
  form.PanelPopup()->close();
  EXPECT_TRUE(themes.contains("Тёмная")) << themes.join("|").toStdString();
  EXPECT_EQ(checked, QStringList{QString::fromStdString(ActiveStyleName())});
}

// Run under xvfb-run with KS_SCREENSHOT_DIR set (QT_QPA_PLATFORM=xcb): the
// demo window as the user sees it. Without a window manager no window becomes
// active there, so the keys are tested above, offscreen.
TEST_F(MainFormDemoTest, ScreenshotOfTheDemoWindow) {
  const char* dir = std::getenv("KS_SCREENSHOT_DIR");
  // Without the variable the test is skipped, so ordinary runs write no file.
  if (!dir) GTEST_SKIP() << "KS_SCREENSHOT_DIR is not set";
  TMainForm form;
  form.Init();
  form.show();
  // The wait gives the window time to lay out and paint before it is grabbed.
  QTest::qWait(300);
  const QImage shot = form.grab().toImage();
  EXPECT_TRUE(shot.save(QString(dir) + "/main_window.png"));
  // The minus of the first button is drawn in red on the bar's own ground.
  QToolButton* first = form.findChild<QToolButton*>("tb1");
  // The centre of button 1 lies on the red of its picture. A point three pixels in from its
  // lower-left corner lies on the picture's white, which must show the bar's ground instead.
  const QPoint centre = first->mapTo(&form, first->rect().center());
  EXPECT_GT(qRed(shot.pixel(centre)), 150);
  EXPECT_LT(qGreen(shot.pixel(centre)), 100);
  const QRgb ground = shot.pixel(first->mapTo(&form, QPoint(3, first->height() - 4)));
  EXPECT_NE(ground, qRgb(255, 255, 255)) << "the picture's white is transparent";
}

// --- the walk that frees closed windows ---

// A client object that logs when it is asked to release its closed window.
// No module of the client libraries holds windows this way yet, so the test brings its own.
class TFormHolderProbe final : public TClientObjectOf<IClientObject, IFormHolder> {
public:
  // HasForm and FormClosed always report true, so every probe is a candidate for release.
  // ReleaseClosedForm only logs the probe's name.
  explicit TFormHolderProbe(std::vector<std::string>* ALog) : TClientObjectOf("Test.FormHolderProbe"), FLog(ALog) {}
  HRESULT HasForm(bool* Value) override {
    *Value = true;
    return S_OK;
  }
  HRESULT FormClosed(bool* Value) override {
    *Value = true;
    return S_OK;
  }
  HRESULT ReleaseClosedForm() override {
    FLog->push_back(FCore.Name());
    return S_OK;
  }

private:
  std::vector<std::string>* FLog;
};

TEST_F(MainFormDemoTest, DeleteChildrenWalksChildrenBeforeTheirParents) {
  std::vector<std::string> log;
  // Each probe is initialised under the kernel with the given parent and name. The returned
  // pointer keeps it alive for the test.
  auto add = [&](IClientObject* AParent, const std::string& AName) {
    auto probe = MakeComObject<TFormHolderProbe>(&log);
    CheckCall(probe->Init(Kernel.Get(), AParent, AName, "", AName));
    return probe;
  };
  // The tree is A with children A1 (which has child A11) and A2, plus B, all under the kernel.
  auto a = add(Kernel.Get(), "A");
  auto a1 = add(a->Self(), "A1");
  add(a1->Self(), "A11");
  add(a->Self(), "A2");
  add(Kernel.Get(), "B");
  TMainForm form;
  PostShellMessage(CM_DELETE_CHILDREN);
  QCoreApplication::processEvents();
  // The walk releases each child before its parent, and siblings in the order they were added:
  // A11, A1, A2, A, then B.
  EXPECT_THAT(log, ElementsAre("A11", "A1", "A2", "A", "B"));
}

}  // namespace
