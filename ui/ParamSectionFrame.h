// The common shape of the full parameter panel's sections: rows of a caption and a selector, 28 pixels
// high, the captions in a column 78 pixels wide. A striped section paints its rows alternately in two
// colours with a separator line after the caption column.
#pragma once

#include <QFrame>

#include "model/PfDataAdapter.h"

class QComboBox;
class QGridLayout;

namespace zephrion {

class TParamSectionFrm : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 28;
  static constexpr int kCaptionWidth = 78;
  // 0xBBGGRR 0xF2E9DC, 0xFFFAF5 and 0xC6C6C6 as RGB.
  static constexpr unsigned kOddRowColor = 0xDCE9F2;
  static constexpr unsigned kEvenRowColor = 0xF5FAFF;
  static constexpr unsigned kSeparatorColor = 0xC6C6C6;

 protected:
  TParamSectionFrm(TPfDataAdapter& adapter, bool striped, QWidget* parent);

  // A caption and a drop-down list without free text, disabled until the section is filled.
  QComboBox* AddChoiceRow(const QString& caption, const char* objectName);
  void AddRow(const QString& caption, QWidget* field);

  // The item the section edits; nullptr when there is none.
  TMediaInfo* Item() const { return Adapter.CurrentItem(); }

  void paintEvent(QPaintEvent* event) override;

  TPfDataAdapter& Adapter;

 private:
  QGridLayout* Rows = nullptr;
  int RowCount = 0;
  bool Striped = false;
};

}  // namespace zephrion
