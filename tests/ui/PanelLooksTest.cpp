#include <gtest/gtest.h>

// Mouse events go through the window system interface, as a real pointer's do, whatever the screen size.
#define QTEST_QPA_MOUSE_HANDLING

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTranslator>

#include "PanelsSupport.h"
#include "model/JobBuilder.h"
#include "ui/AllParamsFrame.h"
#include "ui/CatalogueText.h"
#include "ui/ParamLists.h"
#include "ui/ProfilePickerForm.h"
#include "ui/QuickParamsFrame.h"

namespace zephrion::test {
namespace {

bool HasChinese(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

// The panels and the picker hold no text of their own that is not in the English translation.
TEST(PanelLooksTest, EnglishTranslationCoversThePanelsAndThePicker) {
  QTranslator english;
  ASSERT_TRUE(english.load(QCoreApplication::applicationDirPath() + QStringLiteral("/translations/panels_en.qm")));
  QCoreApplication::installTranslator(&english);
  {
    auto adapter = ShippedCatalogue();
    QWidget host;
    auto* row = new QHBoxLayout(&host);
    row->addWidget(new TQuickParamsFrm(*adapter, &host));
    row->addWidget(new TAllParamsFrm(*adapter, &host));
    TFloatConvertForm picker(*adapter);
    EXPECT_EQ(Child<QLabel>(host, "lblQuickTitle").text(), QStringLiteral("Quick settings"));
    EXPECT_EQ(Child<QComboBox>(host, "cbbVideoQuality").currentText(), QStringLiteral("Normal"));

    QStringList texts;
    for (const QWidget* root : {static_cast<QWidget*>(&host), static_cast<QWidget*>(&picker)}) {
      for (const QLabel* label : root->findChildren<QLabel*>()) texts << label->text();
      for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) texts << button->text();
    }
    for (const char* name : {"cbbVideoQuality", "cbbAudioQuality", "mmoProfileText"}) {
      if (auto* box = host.findChild<QComboBox*>(name)) texts << Entries(*box);
    }
    texts << host.findChild<QWidget*>("mmoProfileText")->property("plainText").toString();
    EXPECT_GE(texts.size(), 30);
    for (const QString& text : texts) EXPECT_FALSE(HasChinese(text)) << text.toStdString();
  }
  QCoreApplication::removeTranslator(&english);
}

// Every text the catalogue shows (category and profile names, descriptions, entries of the choice lists)
// has its English text: a profile added to the catalogue without one would show Chinese in English.
TEST(PanelLooksTest, EnglishTranslationCoversTheCatalogue) {
  QTranslator catalogue;
  ASSERT_TRUE(catalogue.load(QCoreApplication::applicationDirPath() + QStringLiteral("/translations/catalogue_en.qm")));
  QCoreApplication::installTranslator(&catalogue);
  {
    auto adapter = ShippedCatalogue();
    std::vector<std::string> shown;
    const auto addList = [&shown](const TOptionalList& list) {
      if (list) shown.insert(shown.end(), list->begin(), list->end());
    };
    for (const auto& entry : adapter->General().Catalogs()) {
      shown.push_back(entry->ViewName);
      for (const auto& profile : entry->Profiles) {
        shown.insert(shown.end(), {profile->FullName, profile->Description});
        for (const auto& video : profile->VideoChoices)
          for (const TValueList* list :
               {&video->FrameSize, &video->FrameRate, &video->Zoom, &video->Aspect, &video->Level})
            addList(list->Items);
        for (const auto& audio : profile->AudioChoices)
          for (const TValueList* list : {&audio->SampleRate, &audio->Channels, &audio->RateMode}) addList(list->Items);
      }
    }
    int chinese = 0;
    for (const std::string& text : shown) {
      if (!HasChinese(QString::fromStdString(text))) continue;
      ++chinese;
      EXPECT_FALSE(HasChinese(CatalogueText(text))) << text;
    }
    EXPECT_GT(chinese, 100);
  }
  QCoreApplication::removeTranslator(&catalogue);
}

// A choice list shown in English still hands back the catalogue's value of the chosen entry, and a typed
// entry of an editable list stays what was typed.
TEST(PanelLooksTest, AChoiceShownInEnglishKeepsItsCatalogueValue) {
  QTranslator catalogue;
  ASSERT_TRUE(catalogue.load(QCoreApplication::applicationDirPath() + QStringLiteral("/translations/catalogue_en.qm")));
  QCoreApplication::installTranslator(&catalogue);
  TValueList sizes;
  sizes.SetLists("原始尺寸,640x480", "ignore_me,640x480");
  QComboBox box;
  FillChoices(box, sizes.Items);
  EXPECT_EQ(Entries(box), QStringList({QStringLiteral("Original size"), QStringLiteral("640x480")}));
  SelectValue(box, sizes, "ignore_me");
  EXPECT_EQ(box.currentIndex(), 0);
  EXPECT_EQ(ChosenText(box), "原始尺寸");
  EXPECT_EQ(ChosenValue(box, sizes), "ignore_me");
  box.setCurrentIndex(1);
  EXPECT_EQ(ChosenValue(box, sizes), "640x480");
  box.setEditable(true);
  box.setEditText(QStringLiteral("800x600"));
  EXPECT_EQ(ChosenText(box), "800x600");
  QCoreApplication::removeTranslator(&catalogue);
}

// Filled panels and an open picker at the normal font and at one and a half times its size: every caption
// and button gets the room its text needs. Pictures of both land in screenshots/ for a look.
TEST(PanelLooksTest, TextsFitAtLargerFonts) {
  auto adapter = ShippedCatalogue();
  TProbedItem probed = ProbedItem(TTestClip::Mp4H264Aac);
  for (const double scale : {1.0, 1.5}) {
    SCOPED_TRACE(scale);
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * scale);
    QWidget host;
    host.setFont(font);
    auto* row = new QHBoxLayout(&host);
    auto* quick = new TQuickParamsFrm(*adapter, &host);
    auto* full = new TAllParamsFrm(*adapter, &host);
    row->addWidget(quick);
    row->addWidget(full);
    LinkParamPanels(*quick, *full);
    adapter->SetCurrentItem(&probed.Item);
    ApplyProfile(probed.Item, ProfileById(*adapter, "mp4_h264"));
    adapter->SetCurrentProfile(probed.Item.Profile);
    host.resize(host.minimumSizeHint().expandedTo(QSize(1, 1)));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // The full panel scrolls its sections; they get the width they ask for.
    for (const QWidget* widget : host.findChildren<QWidget*>()) {
      if (!widget->isVisible()) continue;
      if (qobject_cast<const QLabel*>(widget) == nullptr && qobject_cast<const QAbstractButton*>(widget) == nullptr)
        continue;
      const QSize need = widget->minimumSizeHint();
      EXPECT_GE(widget->width(), need.width()) << widget->objectName().toStdString();
      EXPECT_GE(widget->height(), need.height()) << widget->objectName().toStdString();
    }
    host.resize(host.sizeHint().width(), host.sizeHint().height() * 2);
    QTest::qWait(0);
    SaveScreenshot(host, QStringLiteral("param_panels_x%1").arg(scale));

    TFloatConvertForm picker(*adapter);
    picker.setFont(font);
    picker.PopupAt(QPoint(0, 0));
    auto& categories = Child<QListWidget>(picker, "lstCatalog");
    QTest::mouseMove(categories.viewport(), categories.visualItemRect(categories.item(0)).center());
    auto& profiles = Child<QListWidget>(picker, "lstProfile");
    QTest::mouseMove(profiles.viewport(), profiles.visualItemRect(profiles.item(1)).center());
    for (const QWidget* widget : {static_cast<QWidget*>(&Child<QLabel>(picker, "pnlCatalogTitle")),
                                  static_cast<QWidget*>(&Child<QAbstractButton>(picker, "btnPrior")),
                                  static_cast<QWidget*>(&Child<QAbstractButton>(picker, "btnNext"))}) {
      EXPECT_GE(widget->width(), widget->minimumSizeHint().width()) << widget->objectName().toStdString();
      EXPECT_GE(widget->height(), widget->minimumSizeHint().height()) << widget->objectName().toStdString();
    }
    EXPECT_GT(profiles.visualItemRect(profiles.item(0)).height(), 0);
    SaveScreenshot(picker, QStringLiteral("profile_picker_x%1").arg(scale));
    picker.hide();
    adapter->SetCurrentItem(nullptr);
  }
}

}  // namespace
}  // namespace zephrion::test
