/*
 * Edits the video settings of the current item. FillParams offers the profile's codec choices, and
 * FillChoiceLists fills the dependent lists from the choice the item holds. Picking a codec
 * applies that choice and refills those lists, while the other handlers store one value each and
 * signal what has become stale. The bitrate list follows an extra rule: it is disabled while the
 * item uses a constant quality.
 */
#include "ui/ParamVideoFrame.h"

#include <QComboBox>

#include "model/JobBuilder.h"
#include "ui/ParamLists.h"

namespace zephrion {

TParamVideoFrm::TParamVideoFrm(TPfDataAdapter& adapter, QWidget* parent) : TParamSectionFrm(adapter, true, parent) {
  setObjectName(QStringLiteral("ParamVideoFrm"));
  CodecBox = AddChoiceRow(tr("视频编码器:"), "cbbVideoCodec");
  FrameSizeBox = AddChoiceRow(tr("视频分辨率:"), "cbbVideoSize");
  BitrateBox = AddChoiceRow(tr("比特率:"), "cbbVideoBitrate");
  // Passed as a function so that the box can ask for the item current at that moment instead of
  // keeping one from construction.
  RateBox = new TRateControlBox([this] { return Item(); }, this);
  AddRow(tr("码率控制:"), RateBox);
  FrameRateBox = AddChoiceRow(tr("帧率:"), "cbbFrameRate");
  ZoomBox = AddChoiceRow(tr("缩放模式:"), "cbbZoom");
  AspectBox = AddChoiceRow(tr("宽高比:"), "cbbVideoAspect");
  // activated is emitted for user picks only, so filling the lists from code does not reach these
  // handlers.
  connect(CodecBox, &QComboBox::activated, this, &TParamVideoFrm::CodecChosen);
  connect(FrameSizeBox, &QComboBox::activated, this, &TParamVideoFrm::FrameSizeChosen);
  connect(BitrateBox, &QComboBox::activated, this, &TParamVideoFrm::BitrateChosen);
  connect(FrameRateBox, &QComboBox::activated, this, &TParamVideoFrm::FrameRateChosen);
  connect(ZoomBox, &QComboBox::activated, this, &TParamVideoFrm::ZoomChosen);
  connect(AspectBox, &QComboBox::activated, this, &TParamVideoFrm::AspectChosen);
  connect(RateBox, &TRateControlBox::Edited, this, [this] {
    // The codec list's enabled state stands for that of the whole section: the bitrate comes back
    // only if the section is enabled and constant quality is off.
    if (const TMediaInfo* item = Item()) BitrateBox->setEnabled(CodecBox->isEnabled() && !QualityModeOn(*item));
    emit QuickParamsStale();
    emit EstimatesStale();
  });
}

void TParamVideoFrm::FillParams(const TMediaInfo& item) {
  if (item.Profile == nullptr || item.Profile->VideoChoices.empty()) {
    ClearParams(true, false);
    return;
  }
  TStringList names;
  for (const auto& choice : item.Profile->VideoChoices) names.push_back(choice->Name);
  FillChoices(*CodecBox, names);
  // The item's own choice: the profile's default until the user picks another.
  if (const TVideoCodc* own = OwnVideoChoice(item)) SelectValue(*CodecBox, names, std::nullopt, own->Name);
  FillChoiceLists(item);
}

void TParamVideoFrm::FillChoiceLists(const TMediaInfo& item) {
  const TVideoCodc* choice = OwnVideoChoice(item);
  if (choice == nullptr) {
    // Empties the dependent lists but leaves the codec list, so the user can still pick one of the
    // profile's choices.
    for (QComboBox* box : {FrameSizeBox, BitrateBox, FrameRateBox, ZoomBox, AspectBox}) FillChoices(*box, std::nullopt);
    RateBox->ShowItem(nullptr, false);
    return;
  }
  // Each list is filled before its value is selected, because filling drops the selection and
  // SelectValue checks its index against the entries present.
  FillChoices(*FrameSizeBox, choice->FrameSize.Items);
  SelectValue(*FrameSizeBox, choice->FrameSize, item.FrameSize);
  FillChoices(*AspectBox, choice->Aspect.Items);
  // An item without an aspect shows the first entry, but nothing is written to the item until the
  // user picks one.
  if (item.Aspect.empty())
    AspectBox->setCurrentIndex(AspectBox->count() > 0 ? 0 : -1);
  else
    SelectValue(*AspectBox, choice->Aspect, item.Aspect);
  FillChoices(*BitrateBox, choice->Bitrate.Items);
  SelectValue(*BitrateBox, choice->Bitrate, item.VideoBitrate);
  FillChoices(*FrameRateBox, choice->FrameRate.Items);
  SelectValue(*FrameRateBox, choice->FrameRate, item.FrameRate);
  FillChoices(*ZoomBox, choice->Zoom.Items);
  SelectValue(*ZoomBox, choice->Zoom, item.Zoom);
  // A constant quality leaves the bitrate without a use.
  RateBox->ShowItem(&item, CodecBox->isEnabled());
  if (QualityModeOn(item)) BitrateBox->setEnabled(false);
}

void TParamVideoFrm::ClearParams(bool clear, bool enabled) {
  // The two flags are independent: clear false with enabled true switches the lists on again with
  // their contents kept.
  for (QComboBox* box : {CodecBox, FrameSizeBox, BitrateBox, FrameRateBox, ZoomBox, AspectBox}) {
    if (clear) FillChoices(*box, std::nullopt);
    box->setEnabled(enabled);
  }
  const TMediaInfo* item = clear ? nullptr : Item();
  RateBox->ShowItem(item, enabled);
  // Must follow the loop, which has just enabled the bitrate list along with the others.
  if (enabled && item != nullptr && QualityModeOn(*item)) BitrateBox->setEnabled(false);
}

void TParamVideoFrm::CodecChosen(int index) {
  TMediaInfo* item = Item();
  if (item == nullptr || item->Profile == nullptr || index < 0) return;
  // The choice is looked up by name, with the first match winning; the index serves only to reject
  // an empty selection.
  const std::string name = ChosenText(*CodecBox);
  for (const auto& choice : item->Profile->VideoChoices) {
    if (choice->Name != name) continue;
    // Applied first, since FillChoiceLists reads both the choice and the values to select from the
    // item.
    ApplyVideoChoice(*item, choice.get());
    FillChoiceLists(*item);
    emit QuickParamsStale();
    emit EstimatesStale();
    return;
  }
}

void TParamVideoFrm::FrameSizeChosen(int index) {
  TMediaInfo* item = Item();
  // The picked entry is translated through the choice's own list, so a choice left from an earlier
  // profile ends the edit here.
  const TVideoCodc* choice = item != nullptr ? OwnVideoChoice(*item) : nullptr;
  if (choice == nullptr || index < 0) return;
  item->FrameSize = ChosenValue(*FrameSizeBox, choice->FrameSize);
  emit QuickParamsStale();
  emit EstimatesStale();
}

void TParamVideoFrm::BitrateChosen(int index) {
  TMediaInfo* item = Item();
  if (item == nullptr || index < 0) return;
  item->VideoBitrate = ChosenText(*BitrateBox);
  emit QuickParamsStale();
  emit EstimatesStale();
}

void TParamVideoFrm::FrameRateChosen(int index) {
  TMediaInfo* item = Item();
  const TVideoCodc* choice = item != nullptr ? OwnVideoChoice(*item) : nullptr;
  if (choice == nullptr || index < 0) return;
  item->FrameRate = ChosenValue(*FrameRateBox, choice->FrameRate);
}

void TParamVideoFrm::ZoomChosen(int index) {
  TMediaInfo* item = Item();
  const TVideoCodc* choice = item != nullptr ? OwnVideoChoice(*item) : nullptr;
  if (choice == nullptr || index < 0) return;
  item->Zoom = ChosenValue(*ZoomBox, choice->Zoom);
}

void TParamVideoFrm::AspectChosen(int index) {
  TMediaInfo* item = Item();
  const TVideoCodc* choice = item != nullptr ? OwnVideoChoice(*item) : nullptr;
  if (choice == nullptr || index < 0) return;
  item->Aspect = ChosenValue(*AspectBox, choice->Aspect);
  // Only the quick parameters are reported stale; a new aspect does not ask for new estimates.
  emit QuickParamsStale();
}

}  // namespace zephrion
