/*
 * Lets the user choose between a bitrate and a constant quality for a video. ShowItem sets both
 * inner widgets with their signals blocked; user edits go through ModeChosen or ValueChosen into
 * the item the getter returns, and Edited follows. No item is remembered between calls, so
 * ShowItem has to be called again when another item becomes current.
 */
#include "ui/RateControlBox.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSpinBox>

#include "model/RateControl.h"

namespace zephrion {

TRateControlBox::TRateControlBox(std::function<TMediaInfo*()> item, QWidget* parent)
    : QWidget(parent), Item(std::move(item)) {
  setObjectName(QStringLiteral("pnlRateControl"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  ModeBox = new QComboBox(this);
  ModeBox->setObjectName(QStringLiteral("cbbRateControl"));
  ModeBox->addItems({tr("按码率"), tr("恒定质量")});
  // Its longer entry is shown elided where the panel leaves it little room.
  ModeBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  ModeBox->setMinimumContentsLength(7);
  ModeBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  ValueBox = new QSpinBox(this);
  ValueBox->setObjectName(QStringLiteral("spnVideoQuality"));
  ValueBox->setToolTip(tr("质量值: 越小画质越好, 文件越大"));
  // A typed number is reported once it is complete: typing 23 gives 23, not 2 and then 23.
  ValueBox->setKeyboardTracking(false);
  row->addWidget(ModeBox, 1);
  row->addWidget(ValueBox);
  setFocusProxy(ModeBox);
  connect(ModeBox, &QComboBox::activated, this, &TRateControlBox::ModeChosen);
  connect(ValueBox, &QSpinBox::valueChanged, this, &TRateControlBox::ValueChosen);
  ShowItem(nullptr, false);
}

void TRateControlBox::ShowItem(const TMediaInfo* item, bool enabled) {
  const QSignalBlocker quietMode(ModeBox);
  // Changing the range can clamp the old number and raise valueChanged. Unblocked, that would
  // reach ValueChosen and overwrite the item's quality with a number nobody picked.
  const QSignalBlocker quietValue(ValueBox);
  const std::optional<TQualityScale> scale =
      item != nullptr && item->VideoChoice != nullptr ? QualityScaleOf(item->VideoCodec) : std::nullopt;
  const bool quality = scale && item->RateControl == TRateControl::Quality;
  ModeBox->setCurrentIndex(quality ? 1 : 0);
  if (scale) {
    ValueBox->setRange(scale->Lowest, scale->Highest);
    // With a bitrate in use the typical value waits in the disabled field, as the starting point
    // for a switch to quality.
    ValueBox->setValue(quality ? item->VideoQuality : scale->Typical);
  }
  ModeBox->setEnabled(enabled && scale.has_value());
  ValueBox->setEnabled(enabled && quality);
}

bool TRateControlBox::Editable() const { return ModeBox->isEnabled(); }

void TRateControlBox::ModeChosen(int index) {
  TMediaInfo* item = Item();
  if (item == nullptr || item->VideoChoice == nullptr || !QualityScaleOf(item->VideoCodec)) return;
  item->RateControl = index == 1 ? TRateControl::Quality : TRateControl::Bitrate;
  // The number on show becomes the item's quality, so the item and the field agree from the first
  // moment of the new mode.
  if (item->RateControl == TRateControl::Quality) item->VideoQuality = ValueBox->value();
  ValueBox->setEnabled(item->RateControl == TRateControl::Quality);
  emit Edited();
}

// Outside quality mode the number is only a suggestion and is not stored.
void TRateControlBox::ValueChosen(int value) {
  TMediaInfo* item = Item();
  if (item == nullptr || item->RateControl != TRateControl::Quality) return;
  item->VideoQuality = value;
  emit Edited();
}

}  // namespace zephrion
