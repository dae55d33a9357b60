// The smaller parts of the main window: the fitted picture rule, the item detail window, the control
// panel's output folder and log, the log relay, and the English texts chosen by the locale.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include "tests/ui/PanelsSupport.h"
#include "tests/ui/WindowSupport.h"
#include "ui/BatchTexts.h"
#include "ui/CtrlPanelFrame.h"
#include "ui/ItemDetailForm.h"
#include "ui/MessageBoxes.h"
#include "ui/Translations.h"

namespace zephrion::test {
namespace {

TEST(TranslationsTest, TheLocaleChoosesAShippedLanguageElseTheChineseTexts) {
  TScratchFolder folder;
  // The file's content is no real translation: the choice has to come out right from its presence
  // under this name. en_US and en_GB both find main_en.qm through their language part, while de_DE
  // has no file here and gets zh_CN.
  folder.Write("main_en.qm", "x");
  const QString dir = QString::fromStdString(folder.Path());
  struct TCase {
    const char* Locale;
    const char* Language;
  } cases[] = {{"en_US", "en"},    {"en_GB", "en"},    {"zh_CN", "zh_CN"},
               {"zh_TW", "zh_CN"}, {"de_DE", "zh_CN"}, {"C", "zh_CN"}};
  for (const TCase& c : cases) EXPECT_EQ(ChooseLanguage(dir, QLocale(c.Locale)), c.Language) << c.Locale;
}

class WindowPartsTest : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, and each reference below is taken from
  // one above it, so Fixture has to stay first and Window second.
  TWindowFixture Fixture;
  TMainForm& Window = Fixture.Window();
  QLineEdit& OutputField = Child<QLineEdit>(Window, "edtOutputDir");
  QPlainTextEdit& Log = Child<QPlainTextEdit>(Window, "mmoLog");
};

TEST_F(WindowPartsTest, DetailWindowShowsTheClickedItemsReportOrNoDatas) {
  Fixture.Add({Clip("detail.avi")});
  // Adding a file is not enough to fill the report: until an item is clicked the window says No
  // Datas.
  Window.ShowItemDetail();
  ASSERT_NE(Window.DetailForm(), nullptr);
  EXPECT_EQ(Window.DetailForm()->Text(), "No Datas");
  EXPECT_EQ(Window.DetailForm()->size(), QSize(464, 262));
  // Hidden first, so that the visibility check below proves that the click on the thumbnail opened
  // the window again.
  Window.DetailForm()->hide();

  auto* thumbnail = Window.List().Items().front()->findChild<QWidget*>("imgThumb");
  QTest::mouseClick(thumbnail, Qt::LeftButton, {}, thumbnail->rect().center());
  EXPECT_TRUE(Window.DetailForm()->isVisible());
  EXPECT_TRUE(Window.DetailForm()->Text().contains("Format Name:")) << Window.DetailForm()->Text().toStdString();
  EXPECT_TRUE(Window.DetailForm()->Text().contains("detail.avi"));
}

TEST_F(WindowPartsTest, AnOutputFolderThatDoesNotExistPutsThePreviousOneBack) {
  const QString before = OutputField.text();
  OutputField.setText("/no/such/folder/anywhere");
  // The signal is emitted directly, so the test needs neither keyboard focus nor a shown window.
  // The first emission restores the text, so the second one already sees the previous folder; a
  // second message would make BoxTexts return two entries.
  emit OutputField.editingFinished();
  emit OutputField.editingFinished();  // focus leaving after Return: no second message
  EXPECT_EQ(OutputField.text(), before);
  EXPECT_EQ(BoxTexts(), QStringList{"路径不存在或发生错误!"});
  CloseBoxes();

  const std::string other = Fixture.Scratch().Name("other");
  // The folder has to exist before the signal, or this path would be turned down like the first
  // one.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(other)));
  OutputField.setText(QString::fromStdString(other));
  emit OutputField.editingFinished();
  EXPECT_EQ(Window.Adapter().OutputDir(), other);
  EXPECT_TRUE(OpenBoxes().isEmpty());
}

// The user's lines reach the log box; the logger's (the libraries' and the engine's) only the detailed
// log behind the toggle, which holds the user's lines as well, in order.
TEST_F(WindowPartsTest, TheLoggersLinesGoToTheDetailedLogNotTheUsersLog) {
  QPlainTextEdit& details = Child<QPlainTextEdit>(Window, "mmoLogDetails");
  auto& toggle = Child<QToolButton>(Window, "btnLogFile");
  EXPECT_EQ(Log.toPlainText(), "系统操作日志");
  Window.Adapter().Log("");
  Window.Adapter().Log("first");
  TFFLogger& logger = GetLogger();
  const TLogLevel level = logger.LogLevel();
  // The level is set here so that the warning passes whatever level was in force, and put back
  // right after the one line so that the change does not reach other tests.
  logger.SetLogLevel(llInfo);
  logger.Log(nullptr, llWarning, "[mp3 @ 0x5581d2c0] relayed");
  logger.SetLogLevel(level);
  Window.Adapter().Log("second");
  // The empty line logged first shows up as the blank line, and nothing of the relayed warning
  // stands between first and second.
  EXPECT_EQ(Log.toPlainText(), "系统操作日志\n\nfirst\nsecond");
  // The pattern takes any number after the # sign but fixes the order: the relayed line comes
  // directly after first, and second ends the text.
  EXPECT_TRUE(QRegularExpression("(^|\n)first\n#\\d+\\.4: \\[mp3 @ 0x5581d2c0\\] relayed\nsecond$")
                  .match(details.toPlainText())
                  .hasMatch())
      << details.toPlainText().toStdString();

  // A child widget counts as visible only when its window is shown, so the toggle's effect can be
  // checked only from here on. Exactly one of the two logs is visible after each click.
  Window.show();
  EXPECT_TRUE(toggle.isVisible());
  EXPECT_TRUE(Log.isVisible());
  EXPECT_FALSE(details.isVisible());
  toggle.click();
  EXPECT_TRUE(details.isVisible());
  EXPECT_FALSE(Log.isVisible());
  toggle.click();
  EXPECT_TRUE(Log.isVisible());

  // Unlike Log, which appends, this drops everything the user's log held.
  Window.Adapter().LogReplace("fresh");
  EXPECT_EQ(Log.toPlainText(), "fresh");
}

// A box with a short text is still wide enough for its whole title (which the window manager draws, in
// bold, beside the window's icon and its buttons), in a font as large as 150 % makes it.
TEST_F(WindowPartsTest, BoxesAreWideEnoughForTheirTitles) {
  // The font belongs to the whole application, so it is kept here and put back at the end for the
  // tests that run after this one.
  const QFont normal = QApplication::font();
  for (const double scale : {1.0, 1.5}) {
    QFont font = normal;
    font.setPointSizeF(normal.pointSizeF() * scale);
    QApplication::setFont(font);
    // The text is a single character, so that it cannot be what makes the box wide; the width has
    // to come from the title.
    for (QMessageBox* box : {ShowMessage(&Window, QMessageBox::Warning, "?"), AskYesNo(&Window, "?", {})}) {
      QApplication::processEvents();
      QFont bold = box->font();
      bold.setBold(true);
      const int title = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
      // The title is measured in bold and 100 pixels are added for the icon and buttons: a title
      // of 180 pixels needs a box of at least 280.
      EXPECT_GE(box->width(), title + 100) << scale << ": " << box->width() << " for a title of " << title;
    }
    // The boxes are closed before the next pass, which makes new ones under the larger font.
    CloseBoxes();
  }
  QApplication::setFont(normal);
}

// Every text the main window shows, its panels', menus' and actions' included.
QStringList VisibleTexts(const QWidget& window) {
  QStringList texts{window.windowTitle()};
  // The search goes through all levels of children and does not ask whether a widget is visible,
  // so texts of hidden panels are collected too. Only actions and menus are filtered by visibility
  // below.
  for (const QWidget* widget : window.findChildren<QWidget*>()) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) texts << label->text();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) texts << edit->toPlainText();
    if (const auto* box = qobject_cast<const QComboBox*>(widget))
      for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    if (!widget->toolTip().isEmpty()) texts << widget->toolTip();
  }
  for (const QAction* action : window.findChildren<QAction*>())
    if (action->isVisible()) texts << action->text() << action->toolTip() << action->iconText();
  // The actions of the menu bar itself are the menus' titles. The window must have a menu bar,
  // since the pointer is used unchecked.
  for (const QAction* menu : window.findChild<QMenuBar*>()->actions())
    if (menu->isVisible()) texts << menu->text();
  return texts;
}

TEST(EnglishWindowTest, EveryVisibleTextOfTheMainWindowIsTranslated) {
  QTranslator english;
  QTranslator panels;
  QTranslator effects;
  ASSERT_TRUE(english.load(QApplication::applicationDirPath() + "/translations/main_en.qm"));
  ASSERT_TRUE(panels.load(QApplication::applicationDirPath() + "/translations/panels_en.qm"));
  ASSERT_TRUE(effects.load(QApplication::applicationDirPath() + "/translations/effects_en.qm"));
  // The translators are installed before the window is built, so that texts looked up during its
  // construction are already English. The inner block destroys the window before they are removed.
  QApplication::installTranslator(&english);
  QApplication::installTranslator(&panels);
  QApplication::installTranslator(&effects);
  {
    TWindowFixture fixture;
    fixture.Add({Clip("english.avi")});
    EXPECT_EQ(fixture.Window().windowTitle(), "Zephrion HD Video Converter 1.2.1");
    // The three ranges cover ideographs, Chinese punctuation and full-width forms, so a text whose
    // words are translated but which keeps a full-width comma (U+FF0C) still fails.
    const QRegularExpression chinese("[\\x{4e00}-\\x{9fff}\\x{3000}-\\x{303f}\\x{ff00}-\\x{ffef}]");
    for (const QString& text : VisibleTexts(fixture.Window()))
      EXPECT_FALSE(chinese.match(text).hasMatch()) << text.toStdString();
  }
  QApplication::removeTranslator(&english);
  QApplication::removeTranslator(&panels);
  QApplication::removeTranslator(&effects);
}

// The batch layer's log lines: in the English window English, in the Chinese one the system's own text.
TEST(BatchLogLanguageTest, AFileThatFailsToOpenIsLoggedInTheWindowsLanguage) {
  const QRegularExpression chinese("[\\x{4e00}-\\x{9fff}\\x{3000}-\\x{303f}\\x{ff00}-\\x{ffef}]");
  // Each pass has its own translators and its own window. In the Chinese pass the translators stay
  // unloaded and uninstalled, so the source texts show.
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "Chinese");
    QTranslator translator;
    QTranslator catalogue;
    if (english) {
      ASSERT_TRUE(translator.load(QApplication::applicationDirPath() + "/translations/main_en.qm"));
      ASSERT_TRUE(catalogue.load(QApplication::applicationDirPath() + "/translations/catalogue_en.qm"));
      QApplication::installTranslator(&translator);
      QApplication::installTranslator(&catalogue);
    }
    {
      TWindowFixture fixture;
      TMainForm& window = fixture.Window();
      const QString copy = QString::fromStdString(fixture.Scratch().Name("vanishing.avi"));
      // A copy is used because the test deletes it. It must exist while it is added and be gone
      // before actConvert runs, so that the failure comes from opening the file for the
      // conversion.
      ASSERT_TRUE(QFile::copy(Clip("vanishing_src.avi"), copy));
      fixture.Add({copy});
      ASSERT_EQ(fixture.List().Items().size(), 1);
      fixture.Click(fixture.List().Items().front());
      window.Adapter().SetCurrentProfile(ProfileById(window.Adapter(), "mp4_h264"));
      ASSERT_TRUE(QFile::remove(copy));
      window.Action("actConvert")->trigger();
      // The only file has failed, so the batch must already be over when trigger returns; no wait
      // is needed.
      EXPECT_FALSE(fixture.List().Converting());

      const QStringList lines = Child<QPlainTextEdit>(window, "mmoLog").toPlainText().split('\n');
      const QString prefix = english ? "***Could not open the file: " : "***文件打开失败: ";
      const auto failure =
          std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(prefix); });
      ASSERT_NE(failure, lines.end()) << lines.join('\n').toStdString();
      EXPECT_GT(failure->size(), prefix.size());  // the library's reason follows
      EXPECT_EQ(WindowText({TBatchTextKind::AudioOnly, "a.wav", {}}),
                english ? "a.wav has no video: only its audio is converted" : "a.wav 没有视频, 只转换其中的音频");
      // A reason is worded in the same language, the profile's name as the catalogue shows it.
      EXPECT_EQ(WindowText({TBatchTextKind::CannotConvert, "a.avi", "MP3 音频", TBatchTextKind::NoAudio}),
                english ? "***Cannot convert, error: a.avi has no audio to convert: the profile MP3 audio makes an "
                          "audio file"
                        : "***不能进行转换, 错误: a.avi 没有可转换的音频: 配置 MP3 音频 生成的是音频文件");
      if (english) {
        EXPECT_FALSE(chinese.match(*failure).hasMatch()) << failure->toStdString();
        // Every kind the window shows is translated, its parts in place, into the words the command line
        // uses under an English locale.
        for (const TBatchTextKind kind :
             {TBatchTextKind::NotSupported, TBatchTextKind::DecodeFailed, TBatchTextKind::BitmapFailed,
              TBatchTextKind::OpenFailed, TBatchTextKind::CannotConvert, TBatchTextKind::AudioOnly,
              TBatchTextKind::Busy, TBatchTextKind::NoAudio, TBatchTextKind::SubtitleTrackMissing,
              TBatchTextKind::SubtitlesNotCarried, TBatchTextKind::SubtitleBitmapNotCarried,
              TBatchTextKind::SubtitleBurnUnavailable, TBatchTextKind::SubtitleFileUnreadable,
              TBatchTextKind::SubtitleFileDropped}) {
          // Every kind gets the same two parts, so a translation that loses or swaps one it should
          // show differs from the command line's words.
          const TBatchText text{kind, "clip.avi", "the reason"};
          EXPECT_EQ(WindowText(text).toStdString(), BatchTextString(text, TTextLanguage::English));
        }
      }
    }
    // The window is gone by now, and the translators end with this pass, so they are taken out
    // before the next use of the application.
    if (english) {
      QApplication::removeTranslator(&translator);
      QApplication::removeTranslator(&catalogue);
    }
  }
}

}  // namespace
}  // namespace zephrion::test
