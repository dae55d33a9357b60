// The rate-control choice of an item's video: a bitrate (the bitrate lists decide) or a constant quality
// with its value, for the codecs that have such a mode. Shown in the quick panel and the video section of
// the full panel; both edit the adapter's current item through it.
#pragma once

#include <QWidget>
#include <functional>

#include "model/MediaInfo.h"

class QComboBox;
class QSpinBox;

namespace zephrion {

class TRateControlBox : public QWidget {
  Q_OBJECT

 public:
  // Edits what Item() returns at the time of the edit.
  TRateControlBox(std::function<TMediaInfo*()> item, QWidget* parent = nullptr);

  // Shows the item's choice; disabled without an item, a video choice or a codec with a quality mode.
  void ShowItem(const TMediaInfo* item, bool enabled);
  // Whether the choice can be changed now (it is shown enabled).
  bool Editable() const;

 signals:
  // The current item's rate control or quality changed here.
  void Edited();

 private:
  void ModeChosen(int index);
  void ValueChosen(int value);

  std::function<TMediaInfo*()> Item;
  QComboBox* ModeBox = nullptr;
  QSpinBox* ValueBox = nullptr;
};

}  // namespace zephrion
