// The window's list journal: it follows adding, settings and a conversion's end by itself; a list left by
// a window that did not close normally is offered ("恢复列表") and comes back with its settings, effects and
// states, in both languages; a conversion cut off by the end loses its partial output and waits again;
// a normal close leaves nothing to offer; a damaged journal is reported and ignored.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTranslator>
#include <filesystem>

#include "batch/JournalStore.h"
#include "batch/ListJournal.h"
#include "media/WholeFileWriter.h"
#include "tests/ui/PanelsSupport.h"
#include "tests/ui/WindowSupport.h"
#include "ui/CtrlPanelFrame.h"
#include "ui/ListJournalKeeper.h"
#include "ui/QuickParamsFrame.h"

namespace zephrion::test {
namespace {

TJournalRead ReadOwnJournal(TMainForm& window) {
  return ReadListJournal(window.Journal()->FileName(), window.Adapter().General());
}

QMessageBox* RestoreBox() {
  for (QMessageBox* box : OpenBoxes())
    if (box->windowTitle() == TListJournalKeeper::RestoreTitle()) return box;
  return nullptr;
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  return names;
}

void WriteWholeFileOrFail(const std::string& fileName, const std::string& bytes) {
  ASSERT_EQ(WriteWholeFile(fileName, bytes), 0) << fileName;
}

// A journal with its free lock file, as a program that was killed leaves them.
void LeaveJournal(const std::string& folder, const std::string& text) {
  std::filesystem::create_directories(folder);
  WriteWholeFileOrFail(folder + "/list-1-leftover.xml", text);
  WriteWholeFileOrFail(folder + "/list-1-leftover.lock", "");
}

class ListJournalTest : public ::testing::Test {
 protected:
  TScratchFolder State;
  const std::string Folder = State.Name("zephrion");
};

TEST_F(ListJournalTest, TheJournalFollowsAddingSettingsAndAConversionsEnd) {
  TWindowFixture fixture;
  TMainForm& window = fixture.Window();
  window.KeepJournal(Folder);
  EXPECT_EQ(RestoreBox(), nullptr);
  fixture.Add({Clip("journal_a.avi"), Clip("journal_b.avi")});
  const QList<TVideoItemFrame*>& rows = fixture.List().Items();
  ASSERT_EQ(rows.size(), 2);

  // Written by itself a moment after the change.
  TJournalRead read;
  ASSERT_TRUE(WaitUntil([&] { return (read = ReadOwnJournal(window)).Ok && read.Journal.Items.size() == 2; }))
      << read.Error;
  EXPECT_EQ(read.Journal.Items[0].Settings.FilePath, rows[0]->Info().FilePath);
  EXPECT_EQ(read.Journal.Items[1].Settings.FilePath, rows[1]->Info().FilePath);
  for (const TJournalItem& item : read.Journal.Items) {
    EXPECT_EQ(item.Run.State, TJournalState::Waiting);
    EXPECT_EQ(item.Settings.Profile, nullptr);
  }

  // A profile for both, an aspect chosen in the quick panel (an edit that changes no estimate) and a crop.
  window.Action("actSelectAll")->trigger();
  window.Adapter().SetCurrentProfile(ProfileById(window.Adapter(), "mp4_h264"));
  fixture.Click(rows[0]);
  QComboBox& aspect = Child<QComboBox>(window.QuickParams(), "cbbAspect");
  ASSERT_GE(aspect.count(), 2);
  const QString other = aspect.itemText(aspect.currentIndex() == 0 ? 1 : 0);
  Choose(aspect, other);
  const std::string chosenAspect = rows[0]->Info().Aspect;
  ASSERT_TRUE(WaitUntil([&] {
    read = ReadOwnJournal(window);
    return read.Ok && read.Journal.Items.size() == 2 && read.Journal.Items[0].Settings.Aspect == chosenAspect &&
           read.Journal.Items[1].Settings.Profile != nullptr;
  })) << read.Error;
  rows[0]->Info().Crop = std::make_unique<TCropEft>(TCropEft{true, 10, 5, 10, 5});
  fixture.List().MarkEffects(true);  // as the window does when the effects editor closes
  ASSERT_TRUE(WaitUntil([&] {
    read = ReadOwnJournal(window);
    return read.Ok && read.Journal.Items.size() == 2 && read.Journal.Items[0].Settings.Crop != nullptr;
  })) << read.Error;
  EXPECT_EQ(read.Journal.Items[0].Settings.Crop->Top, 5);
  EXPECT_EQ(read.Journal.Items[0].Settings.Profile->UniqueId, "mp4_h264");
  EXPECT_EQ(read.Journal.Items[1].Settings.Crop, nullptr);

  // The second one converted: its state and output.
  fixture.Click(rows[1]);
  window.Action("actConvert")->trigger();
  ASSERT_TRUE(fixture.List().Converting());
  ASSERT_TRUE(WaitUntil([&] { return !fixture.List().Converting(); }, std::chrono::minutes(2)));
  ASSERT_TRUE(WaitUntil([&] {
    read = ReadOwnJournal(window);
    return read.Ok && read.Journal.Items.size() == 2 && read.Journal.Items[1].Run.State == TJournalState::Converted;
  })) << read.Error;
  EXPECT_TRUE(std::filesystem::is_regular_file(read.Journal.Items[1].Run.OutputFile))
      << read.Journal.Items[1].Run.OutputFile;
  EXPECT_EQ(read.Journal.Items[0].Run.State, TJournalState::Waiting);
}

TEST_F(ListJournalTest, ALeftListIsOfferedInTheWindowsLanguageAndComesBackWhole) {
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "Chinese");
    QTranslator translator;
    if (english) {
      ASSERT_TRUE(translator.load(QApplication::applicationDirPath() + "/translations/main_en.qm"));
      QApplication::installTranslator(&translator);
    }
    TScratchFolder sources;  // the files that will be gone and the outputs: they outlive the first window
    const std::string gone = sources.Name("gone.avi");
    std::filesystem::copy_file(Clip("journal_gone.avi").toStdString(), gone);
    std::string convertedOutput;
    int64_t convertedSize = -1;
    {
      // A window that is not closed normally: it goes without its close.
      TWindowFixture first;
      ASSERT_TRUE(first.Window().CtrlPanel().CommitOutputFolder(QString::fromStdString(sources.Path())));
      first.Window().KeepJournal(Folder);
      // The list takes the last file first: the one that will be gone ends up last.
      first.Add({QString::fromStdString(gone), Clip("journal_c.avi"), Clip("journal_d.avi")});
      const QList<TVideoItemFrame*>& rows = first.List().Items();
      ASSERT_EQ(rows.size(), 3);
      first.Window().Action("actSelectAll")->trigger();
      first.Window().Adapter().SetCurrentProfile(ProfileById(first.Window().Adapter(), "mp4_h264"));
      first.Click(rows[0]);
      rows[0]->Info().Crop = std::make_unique<TCropEft>(TCropEft{true, 20, 0, 0, 10});
      rows[0]->Info().Watermark = std::make_unique<TWarterMarkEft>();
      rows[0]->Info().Watermark->Text = "journal";
      rows[0]->Info().Volume = 50;
      first.List().MarkEffects(true);
      first.Click(rows[1]);
      first.Window().Action("actConvert")->trigger();
      ASSERT_TRUE(WaitUntil([&] { return !first.List().Converting(); }, std::chrono::minutes(2)));
      first.Click(rows[0]);
      first.Window().Journal()->Flush();
      const TJournalRead read = ReadOwnJournal(first.Window());
      ASSERT_TRUE(read.Ok) << read.Error;
      convertedOutput = read.Journal.Items[1].Run.OutputFile;
      convertedSize = std::filesystem::file_size(convertedOutput);
    }
    std::filesystem::remove(gone);

    TWindowFixture second;
    second.Window().KeepJournal(Folder);
    QMessageBox* box = RestoreBox();
    ASSERT_NE(box, nullptr) << BoxTexts().join('\n').toStdString();
    EXPECT_EQ(box->windowTitle(), english ? "Restore the list" : "恢复列表");
    EXPECT_TRUE(
        box->text().contains(english ? "Files in its list: 3 (converted: 1)" : "列表中的文件: 3 个 (已转换 1 个)"))
        << box->text().toStdString();
    box->button(QMessageBox::Yes)->click();
    TVideoListFrame& list = second.List();
    ASSERT_TRUE(WaitUntil([&] { return list.Items().size() == 2 && !list.Adding(); }));
    // The file that is gone is named in one box.
    ASSERT_TRUE(WaitUntil([] { return !OpenBoxes().isEmpty(); }));
    EXPECT_EQ(OpenBoxes().size(), 1);
    EXPECT_TRUE(BoxTexts().join('\n').contains(QString::fromStdString(gone))) << BoxTexts().join('\n').toStdString();
    CloseBoxes();

    const TMediaInfo& cropped = list.Items()[0]->Info();
    ASSERT_NE(cropped.Profile, nullptr);
    EXPECT_EQ(cropped.Profile->UniqueId, "mp4_h264");
    ASSERT_TRUE(cropped.Crop && cropped.Watermark);
    EXPECT_EQ(cropped.Crop->Left, 20);
    EXPECT_EQ(cropped.Crop->Bottom, 10);
    EXPECT_EQ(cropped.Watermark->Text, "journal");
    EXPECT_EQ(cropped.Volume, 50);
    EXPECT_FALSE(list.Items()[0]->OutputSizeText().isEmpty());
    EXPECT_EQ(list.Items()[0]->RunState().State, TJournalState::Waiting);
    EXPECT_TRUE(list.Items()[0]->SelectedLook());  // it was selected
    TVideoItemFrame& converted = *list.Items()[1];
    EXPECT_EQ(converted.RunState().State, TJournalState::Converted);
    EXPECT_EQ(converted.RunState().OutputFile, convertedOutput);
    EXPECT_EQ(converted.StateText(), QCoreApplication::translate("zephrion::TVideoItemFrame", "转换完成"));
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(convertedOutput)), convertedSize);
    // The left journal is gone; this window's own one holds the list now.
    second.Window().Journal()->Flush();
    const std::vector<std::string> files = FilesIn(Folder);
    EXPECT_EQ(files.size(), 2u);  // the window's journal and its lock
    const TJournalRead own = ReadOwnJournal(second.Window());
    ASSERT_TRUE(own.Ok) << own.Error;
    EXPECT_EQ(own.Journal.Items.size(), 2u);
    second.Window().close();  // the next round starts from an empty folder
    EXPECT_TRUE(FilesIn(Folder).empty());
    if (english) QApplication::removeTranslator(&translator);
  }
}

TEST_F(ListJournalTest, AConversionCutOffByTheEndWaitsAgainWithoutItsPartialOutput) {
  TScratchFolder outputs;
  const std::string source = Clip("journal_cut.avi").toStdString();
  const std::string partial = outputs.Name("journal_cut.avi_(new)_AbCd.mp4");
  const std::string finished = outputs.Name("journal_cut.avi_(new)_WxYz.mp4");
  const std::string foreign = outputs.Name("notes.txt");  // named as an output by a damaged journal
  for (const std::string& file : {partial, finished, foreign}) WriteWholeFileOrFail(file, "bytes");
  const std::string item = "file='" + source + "' profile='mp4_h264' ext='mp4' volume='100'";
  LeaveJournal(Folder,
               "<zephrion-list version='1'>"
               "<item " +
                   item + " state='converting' output='" + partial +
                   "' selected='1'/>"
                   "<item " +
                   item + " state='converted' output='" + finished +
                   "'/>"
                   "<item " +
                   item + " state='converting' output='" + foreign +
                   "'/>"
                   "</zephrion-list>");
  TWindowFixture fixture;
  fixture.Window().KeepJournal(Folder);
  QMessageBox* box = RestoreBox();
  ASSERT_NE(box, nullptr);
  box->button(QMessageBox::Yes)->click();
  ASSERT_TRUE(WaitUntil([&] { return fixture.List().Items().size() == 3 && !fixture.List().Adding(); }));
  EXPECT_FALSE(std::filesystem::exists(partial));
  EXPECT_TRUE(std::filesystem::exists(finished));
  EXPECT_TRUE(std::filesystem::exists(foreign));
  const QList<TVideoItemFrame*>& rows = fixture.List().Items();
  EXPECT_EQ(rows[0]->RunState().State, TJournalState::Waiting);
  EXPECT_TRUE(rows[0]->SelectedLook());
  EXPECT_NE(rows[0]->StateText(), "转换完成");
  EXPECT_EQ(rows[1]->RunState().State, TJournalState::Converted);
  EXPECT_EQ(rows[2]->RunState().State, TJournalState::Waiting);
  // The one that waits converts again from its start, as any other.
  fixture.Click(rows[0]);
  fixture.Window().Action("actConvert")->trigger();
  ASSERT_TRUE(fixture.List().Converting());
  ASSERT_TRUE(WaitUntil([&] { return !fixture.List().Converting(); }, std::chrono::minutes(2)));
  EXPECT_EQ(rows[0]->RunState().State, TJournalState::Converted);
  EXPECT_TRUE(std::filesystem::is_regular_file(rows[0]->RunState().OutputFile));
}

TEST_F(ListJournalTest, NoDiscardsANormalCloseLeavesNothingAndADamagedJournalIsReported) {
  LeaveJournal(Folder, "<zephrion-list version='1'><item file='" + Clip("journal_no.avi").toStdString() +
                           "' state='waiting' volume='100'/></zephrion-list>");
  {
    TWindowFixture fixture;
    fixture.Window().KeepJournal(Folder);
    QMessageBox* box = RestoreBox();
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::No)->click();
    QApplication::processEvents();
    EXPECT_TRUE(fixture.List().Items().isEmpty());
    fixture.Add({Clip("journal_closed.avi")});
    fixture.Window().Journal()->Flush();
    EXPECT_EQ(FilesIn(Folder).size(), 2u);  // only the window's own journal and lock
    fixture.Window().close();
    EXPECT_TRUE(FilesIn(Folder).empty());
  }
  {
    TWindowFixture fixture;
    fixture.Window().KeepJournal(Folder);
    EXPECT_EQ(RestoreBox(), nullptr);
  }
  // That window went without a close but with an empty list: nothing to offer either.
  LeaveJournal(Folder, "<zephrion-list version='1'><item file='/a.avi' state='wai");
  TWindowFixture fixture;
  fixture.Window().KeepJournal(Folder);
  EXPECT_EQ(RestoreBox(), nullptr);
  const QString log = Child<QPlainTextEdit>(fixture.Window(), "mmoLog").toPlainText();
  EXPECT_TRUE(log.contains("***列表记录已损坏, 已忽略: ")) << log.toStdString();
  EXPECT_TRUE(log.contains("list-1-leftover.xml")) << log.toStdString();
  // The damaged one is gone with its lock.
  for (const std::string& name : FilesIn(Folder)) EXPECT_EQ(name.find("leftover"), std::string::npos) << name;
}

}  // namespace
}  // namespace zephrion::test
