// Converting from the window: the scripted path a user takes (add files, pick a profile in the picker,
// change the frame size in the quick panel, convert, read the outputs back), and pause, stop and the
// close refusal during a run; a signal that ends the program during a run; a conversion that crashes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <csignal>
#include <filesystem>

#include "decode/FFDecoder.h"
#include "media/FFLog.h"
#include "tests/support/TestMedia.h"
#include "tests/support/WorkerProcesses.h"
#include "tests/ui/PanelsSupport.h"
#include "tests/ui/WindowSupport.h"
#include "ui/ProcessSignals.h"
#include "ui/ProfilePickerForm.h"
#include "ui/QuickParamsFrame.h"
#include "ui/VideoItemFrame.h"

namespace zephrion::test {
namespace {

struct TStreamFacts {
  std::string Format;
  std::string VideoCodec;
  std::string AudioCodec;
  int Width = 0;
  int Height = 0;
  int64_t Duration = 0;  // microseconds
};

TStreamFacts ReadBack(const std::string& file) {
  TStreamFacts facts;
  TFFDecoder decoder;
  if (!decoder.LoadFile(file)) return facts;
  const AVFormatContext* context = decoder.FormatContext();
  facts.Format = context->iformat->name;
  facts.Duration = context->duration;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVCodecParameters* codec = context->streams[i]->codecpar;
    if (codec->codec_type == AVMEDIA_TYPE_VIDEO) {
      facts.VideoCodec = av::avcodec_get_name(codec->codec_id);
      facts.Width = codec->width;
      facts.Height = codec->height;
    } else if (codec->codec_type == AVMEDIA_TYPE_AUDIO) {
      facts.AudioCodec = av::avcodec_get_name(codec->codec_id);
    }
  }
  return facts;
}

std::vector<std::string> OutputFiles(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().string());
  return files;
}

class ConversionTest : public ::testing::Test {
 protected:
  TWindowFixture Fixture;
  TVideoListFrame& List = Fixture.List();
  TMainForm& Window = Fixture.Window();

  void PickProfile(const std::string& category, int row) { ::zephrion::test::PickProfile(Window, category, row); }

  void StartLongRun(int files) {
    QStringList paths;
    for (int i = 0; i < files; ++i) paths << Clip("long_" + std::to_string(i) + ".avi", 30.0);
    Fixture.Add(paths);
    Window.Action("actSelectAll")->trigger();
    Window.Adapter().SetCurrentProfile(ProfileById(Window.Adapter(), "mp4_h264"));
    Window.Action("actSelectAll")->trigger();
    Window.Action("actConvert")->trigger();
    ASSERT_TRUE(List.Converting());
  }
};

TEST_F(ConversionTest, ConvertsThreeFilesWithThePickedProfileAndTheChosenFrameSize) {
  // The program's logger as the desktop program has it: the jobs' lines on the main thread.
  struct TLoggerAsInTheProgram {
    TLoggerAsInTheProgram() {
      GetLogger().SetTriggerEventInMainThread(true);
      GetLogger().SetLogLevel(llInfo);
    }
    ~TLoggerAsInTheProgram() {
      GetLogger().SetLogLevel(llQuiet);
      GetLogger().SetTriggerEventInMainThread(false);
    }
  } logger;
  Fixture.Add({Clip("path_a.avi"), Clip("path_b.avi"), Clip("path_c.avi")});
  ASSERT_EQ(List.Items().size(), 3);
  Window.Action("actSelectAll")->trigger();
  PickProfile("general", 0);  // MP4 (H.264/AAC)
  for (TVideoItemFrame* row : List.Items()) ASSERT_NE(row->Info().Profile, nullptr);
  ASSERT_EQ(List.Items().front()->Info().Profile->UniqueId, "mp4_h264");

  // The quick panel edits the current item: each item in turn.
  for (TVideoItemFrame* row : List.Items()) {
    Fixture.Click(row);
    Choose(Child<QComboBox>(Window.QuickParams(), "cbbFrameSize"), "426x240 (240p)");
  }
  Window.Action("actSelectAll")->trigger();
  QAction* convert = Window.Action("actConvert");
  ASSERT_TRUE(convert->isEnabled());
  convert->trigger();
  ASSERT_TRUE(List.Converting());
  EXPECT_FALSE(convert->isEnabled());
  EXPECT_TRUE(Window.Action("actCvtStop")->isEnabled());
  EXPECT_FALSE(Window.Action("actClearAll")->isEnabled());

  ASSERT_TRUE(WaitUntil([this] { return !List.Converting(); }, std::chrono::minutes(5)));
  for (TVideoItemFrame* row : List.Items()) EXPECT_EQ(row->StateText(), "转换完成");
  EXPECT_TRUE(OpenBoxes().isEmpty()) << BoxTexts().join('\n').toStdString();
  EXPECT_EQ(Window.windowTitle(), TMainForm::Caption());
  EXPECT_FALSE(Window.Action("actCvtPause")->isEnabled());
  // Nothing is selected after the run: nothing is left for the editor or the preview to act on.
  EXPECT_EQ(Window.Adapter().CurrentItem(), nullptr);
  EXPECT_FALSE(Window.Action("actClip")->isEnabled());
  EXPECT_FALSE(convert->isEnabled());
  const QString log = Child<QPlainTextEdit>(Window, "mmoLog").toPlainText();
  const QString details = Child<QPlainTextEdit>(Window, "mmoLogDetails").toPlainText();
  EXPECT_TRUE(log.contains("转换结束: 完成 3 个, 终止 0 个, 失败 0 个"));
  for (const char* name : {"path_a.avi", "path_b.avi", "path_c.avi"}) {
    // The user's log says what became of each file; the engine's lines, each naming its file, are in the
    // detailed log only.
    EXPECT_TRUE(log.contains(QString("转换完成: ") + name + " → " + name + "_(new)_")) << name << "\n"
                                                                                       << log.toStdString();
    EXPECT_TRUE(details.contains(QString(name) + ": Stream mapping:")) << name << "\n" << details.toStdString();
  }
  EXPECT_FALSE(log.contains("Stream mapping:")) << log.toStdString();
  EXPECT_FALSE(QRegularExpression("0x[0-9a-f]{6,}").match(log).hasMatch()) << log.toStdString();

  const std::vector<std::string> outputs = OutputFiles(Fixture.Scratch().Path());
  ASSERT_EQ(outputs.size(), 3u);
  for (const std::string& output : outputs) {
    SCOPED_TRACE(output);
    EXPECT_NE(output.find(".avi_(new)_"), std::string::npos);
    const TStreamFacts facts = ReadBack(output);
    EXPECT_NE(facts.Format.find("mp4"), std::string::npos);
    EXPECT_EQ(facts.VideoCodec, "h264");
    EXPECT_EQ(facts.AudioCodec, "aac");
    EXPECT_EQ(facts.Width, 426);
    EXPECT_EQ(facts.Height, 240);
  }
}

// Three rows selected, two with a profile, the last Ctrl-click on the one without: Convert acts on the
// selection, so it stays enabled; during the run the editor is not offered for an item in it.
TEST_F(ConversionTest, ConvertFollowsTheSelectionNotTheLastClickedRow) {
  Fixture.Add({Clip("sel_a.avi"), Clip("sel_b.avi"), Clip("sel_c.avi")});
  ASSERT_EQ(List.Items().size(), 3);
  TProfile* profile = ProfileById(Window.Adapter(), "mp4_h264");
  for (int i = 0; i < 2; ++i) {
    Fixture.Click(List.Items()[i]);
    Window.Adapter().SetCurrentProfile(profile);
  }
  Fixture.Click(List.Items()[0]);
  Fixture.Click(List.Items()[1], Qt::ControlModifier);
  Fixture.Click(List.Items()[2], Qt::ControlModifier);
  ASSERT_EQ(List.SelectedItems().size(), 3);
  ASSERT_EQ(List.Items()[2]->Info().Profile, nullptr);
  QAction* convert = Window.Action("actConvert");
  EXPECT_TRUE(convert->isEnabled());
  EXPECT_TRUE(Window.Action("actClip")->isEnabled());
  QTest::keyClick(&Window, Qt::Key_F5);
  ASSERT_TRUE(List.Converting());
  Fixture.Click(List.Items()[0]);
  EXPECT_FALSE(Window.Action("actClip")->isEnabled());
  EXPECT_FALSE(convert->isEnabled());
  ASSERT_TRUE(WaitUntil([this] { return !List.Converting(); }));
  EXPECT_EQ(OutputFiles(Fixture.Scratch().Path()).size(), 2u);
}

// A profile picked for the whole selection from the control panel: every row's estimate follows it, as
// for rows that got that profile directly.
TEST_F(ConversionTest, EstimatesFollowAProfileChangeFromTheControlPanel) {
  Fixture.Add({Clip("estimate_a.avi", 10.0), Clip("estimate_b.avi", 10.0), Clip("estimate_c.avi", 10.0)});
  ASSERT_EQ(List.Items().size(), 3);
  Window.Action("actSelectAll")->trigger();
  PickProfile("general", 0);  // MP4 (H.264/AAC)
  const QString videoSize = List.Items()[0]->OutputSizeText();
  // The third gets MP3 directly, from its own profile picture.
  Fixture.Click(List.Items()[2]);
  Window.OpenProfilePicker(true, {});
  Window.Adapter().SetCurrentProfile(ProfileById(Window.Adapter(), "mp3"));
  const QString audioSize = List.Items()[2]->OutputSizeText();
  ASSERT_NE(audioSize, videoSize);
  // Then all of them from the control panel's picker, as a user does with the mouse.
  Window.Action("actSelectAll")->trigger();
  for (int row = 0; row < 8 && List.Items()[0]->Info().Profile->UniqueId != "mp3"; ++row) PickProfile("audio", row);
  ASSERT_EQ(List.Items()[0]->Info().Profile->UniqueId, "mp3");
  for (TVideoItemFrame* row : List.Items()) EXPECT_EQ(row->OutputSizeText(), audioSize) << row->Info().FileName;
}

TEST_F(ConversionTest, PauseTwiceResumesAndClosingDuringARunIsRefused) {
  StartLongRun(2);
  QAction* pause = Window.Action("actCvtPause");
  ASSERT_TRUE(WaitUntil([this] { return List.Items().front()->ProgressVisible(); }));
  // The title carries the run's percent while it goes.
  ASSERT_TRUE(WaitUntil([this] { return Window.windowTitle().startsWith("["); }));
  EXPECT_TRUE(Window.windowTitle().endsWith("%] " + TMainForm::Caption())) << Window.windowTitle().toStdString();
  pause->trigger();
  EXPECT_EQ(pause->property("imageIndex").toInt(), 10);
  for (TVideoItemFrame* row : List.Items()) EXPECT_EQ(row->StateText(), "暂停中");
  pause->trigger();
  EXPECT_EQ(pause->property("imageIndex").toInt(), 6);
  for (TVideoItemFrame* row : List.Items()) EXPECT_EQ(row->StateText(), "转换中...");

  QCloseEvent close;
  QApplication::sendEvent(&Window, &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_EQ(BoxTexts(), QStringList{"确认所有转换停止后关闭窗体!\n请停止所有转换中的任务然后重试."});
  CloseBoxes();
  EXPECT_TRUE(List.Converting());
}

TEST_F(ConversionTest, StopAsksFirstAndNoKeepsTheRunGoing) {
  StartLongRun(2);
  QAction* stop = Window.Action("actCvtStop");
  stop->trigger();
  ASSERT_EQ(OpenBoxes().size(), 1);
  EXPECT_EQ(BoxTexts().first(), "确定要停止所有转换中的任务吗？");
  OpenBoxes().first()->button(QMessageBox::No)->click();
  QApplication::processEvents();
  EXPECT_TRUE(List.Converting());

  stop->trigger();
  ASSERT_EQ(OpenBoxes().size(), 1);
  OpenBoxes().first()->button(QMessageBox::Yes)->click();
  ASSERT_TRUE(WaitUntil([this] { return !List.Converting(); }));
  for (TVideoItemFrame* row : List.Items()) EXPECT_EQ(row->StateText(), "已终止");
  EXPECT_FALSE(stop->isEnabled());
  EXPECT_EQ(Window.Adapter().CurrentItem(), nullptr);
  QCloseEvent close;
  QApplication::sendEvent(&Window, &close);
  EXPECT_TRUE(close.isAccepted());
}

// A conversion whose worker crashes fails its own row; the other file converts, and the window runs the
// next batch.
TEST_F(ConversionTest, ACrashedConversionFailsItsRowAndTheWindowGoesOn) {
  const QString doomed = Clip("doomed.avi", 10.0);
  Fixture.Add({doomed, Clip("fine.avi")});
  Window.Action("actSelectAll")->trigger();
  Window.Adapter().SetCurrentProfile(ProfileById(Window.Adapter(), "avi_mpeg4"));
  Window.Action("actSelectAll")->trigger();
  Window.Action("actConvert")->trigger();
  ASSERT_TRUE(List.Converting());
  pid_t worker = -1;
  ASSERT_TRUE(WaitUntil([&] {
    worker = WaitForWorkerReading(::getpid(), doomed.toStdString(), std::chrono::milliseconds(0));
    return worker > 0;
  }));
  ::kill(worker, SIGSEGV);
  ASSERT_TRUE(WaitUntil([this] { return !List.Converting(); }));
  ASSERT_EQ(List.Items().size(), 2);
  for (TVideoItemFrame* row : List.Items())
    EXPECT_EQ(row->StateText(), row->Info().FileName == "doomed.avi" ? "转换失败" : "转换完成") << row->Info().FileName;
  // (A sanitizer build's worker turns the signal into its own exit code.)
  const QString log = Child<QPlainTextEdit>(Window, "mmoLog").toPlainText();
  EXPECT_TRUE(log.contains("doomed.avi") && log.contains("The conversion stopped unexpectedly (")) << log.toStdString();
  EXPECT_EQ(OutputFiles(Fixture.Scratch().Path()).size(), 1u);

  // The same two files again: both convert this time.
  Window.Action("actSelectAll")->trigger();
  Window.Action("actConvert")->trigger();
  ASSERT_TRUE(List.Converting());
  ASSERT_TRUE(WaitUntil([this] { return !List.Converting(); }));
  for (TVideoItemFrame* row : List.Items()) EXPECT_EQ(row->StateText(), "转换完成");
}

// A signal that ends the program stops a running conversion without asking; the program ends once the
// outputs are finalised (each opens again, cut short), with 128 + the first signal: more of them while
// the run stops change nothing, and no worker is left.
TEST_F(ConversionTest, AnEndingSignalStopsTheRunAndEndsOnceTheOutputsAreFinalised) {
  std::vector<int> ends;
  QObject::connect(&Window, &TMainForm::ReadyToEnd, [&ends](int code) { ends.push_back(code); });
  Window.EndBySignal(SIGHUP);
  EXPECT_EQ(ends, std::vector<int>{128 + SIGHUP}) << "without a run the program ends at once";
  ends.clear();

  StartLongRun(2);
  ASSERT_TRUE(WaitUntil([this] {
    for (TVideoItemFrame* row : List.Items())
      if (row->Percent() < 1) return false;
    return true;
  }));
  TProcessSignals processSignals;
  QObject::connect(&processSignals, &TProcessSignals::Received, &Window, &TMainForm::EndBySignal);
  ASSERT_EQ(::raise(SIGTERM), 0);
  for (const int again : {SIGHUP, SIGINT, SIGTERM}) {
    QCoreApplication::processEvents();
    ASSERT_EQ(::raise(again), 0);
  }
  ASSERT_TRUE(WaitUntil([&ends] { return !ends.empty(); }, std::chrono::seconds(60)));
  EXPECT_EQ(ends, std::vector<int>{128 + SIGTERM});
  EXPECT_FALSE(List.Converting());
  EXPECT_TRUE(OpenBoxes().isEmpty()) << "nothing was asked";
  EXPECT_TRUE(WaitForNoWorkers(::getpid())) << "a worker outlived the run";
  const std::vector<std::string> outputs = OutputFiles(Window.Adapter().OutputDir());
  ASSERT_EQ(outputs.size(), 2u);
  for (const std::string& output : outputs) {
    const auto facts = ReadBack(output);
    EXPECT_EQ(facts.VideoCodec, "h264") << output;
    EXPECT_GT(facts.Duration, 0) << output;
    EXPECT_LT(facts.Duration / 1e6, 29.0) << output << " was stopped, not converted to its end";
  }
}

TEST(ProcessSignals, HandsEachSignalToTheEventLoopAndPutsBackTheHandlersItFound) {
  const auto handlerOf = [](int signal) {
    struct sigaction action {};
    ::sigaction(signal, nullptr, &action);
    return action.sa_handler;
  };
  std::vector<int> received;
  {
    TProcessSignals processSignals;
    QObject::connect(&processSignals, &TProcessSignals::Received,
                     [&received](int signal) { received.push_back(signal); });
    for (const int signal : TProcessSignals::kWatched) ASSERT_EQ(::raise(signal), 0);
    ASSERT_TRUE(WaitUntil([&received] { return received.size() == TProcessSignals::kWatched.size(); }));
  }
  EXPECT_EQ(received, std::vector<int>(TProcessSignals::kWatched.begin(), TProcessSignals::kWatched.end()));
  for (const int signal : TProcessSignals::kWatched) EXPECT_EQ(handlerOf(signal), SIG_DFL) << signal;
}

TEST_F(ConversionTest, AStopQuestionStillOpenWhenTheRunEndsGoesAwayAndStopsNothing) {
  Fixture.Add({Clip("short_question.avi")});
  Window.Action("actSelectAll")->trigger();
  Window.Adapter().SetCurrentProfile(ProfileById(Window.Adapter(), "mp4_h264"));
  Window.Action("actSelectAll")->trigger();
  Window.Action("actConvert")->trigger();
  ASSERT_TRUE(List.Converting());
  Window.Action("actCvtStop")->trigger();
  ASSERT_EQ(OpenBoxes().size(), 1);
  ASSERT_TRUE(WaitUntil([this] { return !List.Converting(); }));
  ASSERT_TRUE(WaitUntil([] { return OpenBoxes().isEmpty(); }));
  for (TVideoItemFrame* row : List.Items()) EXPECT_NE(row->StateText(), "已终止");
}

// The bounding box of the bright pixels of the output's fifth picture.
QRect BrightPixels(const std::string& file) {
  TFFDecoder decoder;
  Bitmap picture;
  if (!decoder.LoadFile(file)) return {};
  for (int frame = 0; frame < 5; ++frame)
    if (!decoder.Decode(-1)) return {};
  if (!decoder.CopyToBitmap(picture)) return {};
  QRect box;
  for (int y = 0; y < picture.Height(); ++y) {
    const uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < picture.Width(); ++x)
      if (row[3 * x] > 160 && row[3 * x + 1] > 160 && row[3 * x + 2] > 160) box |= QRect(x, y, 1, 1);
  }
  return box;
}

TEST_F(ConversionTest, TheWatermarkLandsAtItsPercentagesOfTheOutputPicture) {
  TClipSpec spec;
  spec.FileName = "ui/watermark_black_640x480.avi";
  spec.VideoCodec = "mpeg4";
  spec.AudioCodec = "libmp3lame";
  spec.Width = 640;
  spec.Height = 480;
  spec.Seconds = 1.0;
  spec.VideoPattern = "color=c=black";
  Fixture.Add({QString::fromStdString(GenerateClip(spec))});
  ASSERT_EQ(List.Items().size(), 1);
  Fixture.Click(List.Items().front());
  Window.Adapter().SetCurrentProfile(ProfileById(Window.Adapter(), "mp4_h264"));
  TMediaInfo& info = List.Items().front()->Info();
  info.FrameSize = "320x240";
  info.Watermark = std::make_unique<TWarterMarkEft>();
  info.Watermark->Enabled = true;
  info.Watermark->Text = "MARK";
  info.Watermark->Left = 50;
  info.Watermark->Top = 50;
  Window.Action("actConvert")->trigger();
  ASSERT_TRUE(WaitUntil([this] { return !List.Converting(); }, std::chrono::minutes(5)));
  ASSERT_EQ(List.Items().front()->StateText(), "转换完成");

  const std::vector<std::string> outputs = OutputFiles(Fixture.Scratch().Path());
  ASSERT_EQ(outputs.size(), 1u);
  const QRect text = BrightPixels(outputs.front());
  ASSERT_FALSE(text.isEmpty());
  // The text starts at half the output's width and height (160, 120), not the source's (320, 240).
  EXPECT_NEAR(text.left(), 160, 6);
  EXPECT_NEAR(text.top(), 120, 10);
  EXPECT_LT(text.right(), 320);
  EXPECT_LT(text.bottom(), 240);
}

}  // namespace
}  // namespace zephrion::test
