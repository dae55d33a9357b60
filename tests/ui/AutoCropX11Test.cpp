// "自动裁剪黑边" in the effects editor's crop page: the search runs while the window stays responsive, the
// bars it finds become the item's crop shown by the frame and the fields (the user may still change them),
// and a picture without bars keeps its crop and says so.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "media/AppFolders.h"
#include "tests/support/TrackClips.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/PanelsSupport.h"
#include "ui/CropFrame.h"
#include "ui/EffectForm.h"

namespace zephrion::test {
namespace {

struct TEditorOn {
  explicit TEditorOn(TBarsKind kind) : Adapter(AppDir()) {
    const std::string path = GenerateClip(BarsClip(kind));
    Item.ItemName = "bars";
    Item.FilePath = path;
    Item.FileName = path.substr(path.rfind('/') + 1);
    Item.SourcePicture = {640, kind == TBarsKind::NoBars ? 360 : 480};
    Item.SourceSize = kind == TBarsKind::NoBars ? "640x360" : "640x480";
    Adapter.SetCurrentItem(&Item);
    Form = std::make_unique<TEffectForm>(Adapter);
    Form->SetStartPage(1);
    Form->show();
  }
  ~TEditorOn() { Form->reject(); }

  // Clicks the button and waits for the line that tells the result.
  QString FindBars() {
    auto& button = Child<QPushButton>(*Form, "btnAutoCrop");
    auto& said = Child<QLabel>(*Form, "lblAutoCrop");
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(button.isEnabled());  // once at a time
    EXPECT_TRUE(WaitUntil([&] { return button.isEnabled(); }, std::chrono::seconds(60)));
    return said.text();
  }

  TPfDataAdapter Adapter;
  TMediaInfo Item;
  std::unique_ptr<TEffectForm> Form;
};

TEST(AutoCropX11, TheFoundBarsBecomeTheCropTheEditorShows) {
  TEditorOn editor(TBarsKind::Letterbox);
  const QString said = editor.FindBars();
  EXPECT_TRUE(said.startsWith("bars_letterbox.mp4: 找到黑边, 裁剪后保留 640x3")) << said.toStdString();
  ASSERT_TRUE(editor.Item.Crop);
  EXPECT_NEAR(static_cast<double>(editor.Item.Crop->Top), 12.5, 0.5);
  EXPECT_NEAR(static_cast<double>(editor.Item.Crop->Bottom), 12.5, 0.5);
  EXPECT_EQ(editor.Item.Crop->Left, 0);
  EXPECT_NEAR(Child<QLineEdit>(*editor.Form, "editTop").text().toDouble(), 12.5, 0.5);
  // The frame cuts the top and bottom eighth of the picture; the fields can still be applied as they are.
  const QRect picture = editor.Form->PictureRect();
  const QRect frame = Child<TCropFrame>(*editor.Form, "pbPreview").geometry();
  EXPECT_NEAR(frame.top() - picture.top(), picture.height() / 8.0, 2);
  EXPECT_NEAR(picture.bottom() - frame.bottom(), picture.height() / 8.0, 2);
  EXPECT_TRUE(Child<QPushButton>(*editor.Form, "sbtbtnMarOK").isEnabled());
  SaveScreenshot(*editor.Form, "editor-auto-crop");
}

TEST(AutoCropX11, WithoutBarsTheCropStays) {
  TEditorOn editor(TBarsKind::NoBars);
  EXPECT_EQ(editor.FindBars(), "bars_none.mp4: 没有找到黑边, 裁剪保持不变");
  EXPECT_FALSE(editor.Item.Crop);
}

}  // namespace
}  // namespace zephrion::test
