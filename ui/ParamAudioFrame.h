// The audio section of the full parameter panel: codec choice, sample rate, bitrate, channels and volume
// of the current item.
#pragma once

#include "ui/ParamSectionFrame.h"

namespace zephrion {

class TParamAudioFrm : public TParamSectionFrm {
  Q_OBJECT

 public:
  explicit TParamAudioFrm(TPfDataAdapter& adapter, QWidget* parent = nullptr);

  void FillParams(const TMediaInfo& item);
  void ClearParams(bool clear, bool enabled);

 signals:
  void EstimatesStale();
  void QuickParamsStale();

 private:
  void FillChoiceLists(const TMediaInfo& item);
  void CodecChosen(int index);
  void SampleRateChosen(int index);
  void BitrateChosen(int index);
  void ChannelsChosen(int index);
  void VolumeChosen(int index);

  QComboBox* CodecBox = nullptr;
  QComboBox* SampleRateBox = nullptr;
  QComboBox* BitrateBox = nullptr;
  QComboBox* ChannelsBox = nullptr;
  QComboBox* VolumeBox = nullptr;
};

}  // namespace zephrion
