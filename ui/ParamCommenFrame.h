// The general section of the full parameter panel: the output extension and the start and end times.
// The time pickers stay disabled; the end shows the item's length.
#pragma once

#include "ui/ParamSectionFrame.h"

class QTimeEdit;

namespace zephrion {

class TParamCommenFrm : public TParamSectionFrm {
  Q_OBJECT

 public:
  explicit TParamCommenFrm(TPfDataAdapter& adapter, QWidget* parent = nullptr);

  void FillParams(const TMediaInfo& item);
  void ClearParams(bool clear, bool enabled);

 signals:
  void EstimatesStale();

 private:
  void ExtensionChosen(int index);
  void StartTimeChanged();
  void SetTimes(const QString& start, const QString& end);

  QComboBox* ExtensionBox = nullptr;
  QTimeEdit* StartTime = nullptr;
  QTimeEdit* EndTime = nullptr;
  bool SettingTimes = false;
};

}  // namespace zephrion
