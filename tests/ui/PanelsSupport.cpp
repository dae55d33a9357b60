/*
 * Builds the model objects the panel and picker tests work on and plays a user's choice in a combo
 * box. A catalogue comes from the source tree, and an item comes from decoding a generated clip,
 * so the tests see real values instead of invented ones. Failures are reported through gtest from
 * inside these helpers, which does not end the calling test.
 */
#include "PanelsSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>

#include "decode/FFDecoder.h"
#include "model/ItemProbe.h"

namespace zephrion::test {

std::unique_ptr<TPfDataAdapter> ShippedCatalogue() {
  auto adapter = std::make_unique<TPfDataAdapter>(std::string(ZEPHRION_SOURCE_DIR) + "/");
  EXPECT_EQ(adapter->LoadError(), "");
  return adapter;
}

TProfile* ProfileById(const TPfDataAdapter& adapter, const std::string& uniqueId) {
  for (const auto& entry : adapter.General().Catalogs())
    for (const auto& profile : entry->Profiles)
      if (profile->UniqueId == uniqueId) return profile.get();
  // This failure is not fatal: the caller gets null and runs on, so a wrong id may also show up as
  // a crash right after the message.
  ADD_FAILURE() << "no profile " << uniqueId;
  return nullptr;
}

TProbedItem ProbedItem(TTestClip clip) {
  TProbedItem probed;
  TFFDecoder decoder;
  const std::string path = TestMediaPath(clip);
  EXPECT_TRUE(decoder.LoadFile(path)) << decoder.LastErrorMessage();
  TFileStreamInfo info;
  decoder.GetFileStreamInfo(info);
  ReadProbeResult(probed.Item, decoder.GetFileName(), decoder.GetFileInfoText(), info.Duration);
  probed.Item.ItemName = probed.Item.FileName;
  // Kept next to the item because the size estimate takes the duration as a separate argument.
  probed.Duration = info.Duration;
  return probed;
}

void Choose(QComboBox& box, const QString& text) {
  // A fatal assertion leaves only this function; the calling test continues with the box
  // unchanged.
  ASSERT_TRUE(box.isEnabled()) << box.objectName().toStdString();
  const int index = box.findText(text);
  ASSERT_GE(index, 0) << box.objectName().toStdString() << " has no entry " << text.toStdString();
  box.setCurrentIndex(index);
  // Setting the index from code does not send activated, which Qt keeps for choices made by the
  // user. It is sent by hand, also when the entry was already the current one.
  emit box.activated(index);
}

QStringList Entries(const QComboBox& box) {
  QStringList entries;
  for (int i = 0; i < box.count(); ++i) entries << box.itemText(i);
  return entries;
}

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

QStringList Texts(const TOptionalList& list) {
  QStringList texts;
  if (list)
    for (const auto& text : *list) texts << Text(text);
  return texts;
}

void SaveScreenshot(QWidget& widget, const QString& name) {
  QDir().mkpath(QStringLiteral("screenshots"));
  const QString file = QStringLiteral("screenshots/") + name + QStringLiteral(".png");
  EXPECT_TRUE(widget.grab().save(file)) << file.toStdString();
}

}  // namespace zephrion::test
