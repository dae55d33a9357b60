// The video section of the full parameter panel: codec choice, frame size, bitrate or constant quality,
// frame rate, zoom and aspect of the current item.
#pragma once

#include "ui/ParamSectionFrame.h"
#include "ui/RateControlBox.h"

namespace zephrion {

class TParamVideoFrm : public TParamSectionFrm {
  Q_OBJECT

 public:
  explicit TParamVideoFrm(TPfDataAdapter& adapter, QWidget* parent = nullptr);

  // Without video choices in the item's profile the section is cleared and disabled.
  void FillParams(const TMediaInfo& item);
  void ClearParams(bool clear, bool enabled);

 signals:
  void EstimatesStale();
  void QuickParamsStale();

 private:
  void FillChoiceLists(const TMediaInfo& item);
  void CodecChosen(int index);
  void FrameSizeChosen(int index);
  void BitrateChosen(int index);
  void FrameRateChosen(int index);
  void ZoomChosen(int index);
  void AspectChosen(int index);

  QComboBox* CodecBox = nullptr;
  QComboBox* FrameSizeBox = nullptr;
  QComboBox* BitrateBox = nullptr;
  QComboBox* FrameRateBox = nullptr;
  QComboBox* ZoomBox = nullptr;
  QComboBox* AspectBox = nullptr;
  TRateControlBox* RateBox = nullptr;
};

}  // namespace zephrion
