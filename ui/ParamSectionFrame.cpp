/*
 * Lays out a section as a two-column grid and paints the stripes behind it. Derived constructors
 * add their rows in display order, each call taking the next row number. Painting reads the cells
 * back from the grid, so the bands follow the heights the layout really gave.
 */
#include "ui/ParamSectionFrame.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <algorithm>

namespace zephrion {

TParamSectionFrm::TParamSectionFrm(TPfDataAdapter& adapter, bool striped, QWidget* parent)
    : QFrame(parent), Adapter(adapter), Rows(new QGridLayout(this)), Striped(striped) {
  Rows->setContentsMargins(0, 0, 0, 0);
  Rows->setHorizontalSpacing(6);
  Rows->setVerticalSpacing(0);
  Rows->setColumnMinimumWidth(0, kCaptionWidth);
  Rows->setColumnStretch(1, 1);
}

QComboBox* TParamSectionFrm::AddChoiceRow(const QString& caption, const char* objectName) {
  auto* box = new QComboBox(this);
  box->setObjectName(objectName);
  box->setEditable(false);
  box->setEnabled(false);
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box->setMinimumContentsLength(16);
  AddRow(caption, box);
  return box;
}

void TParamSectionFrm::AddRow(const QString& caption, QWidget* field) {
  const int row = RowCount++;
  auto* label = new QLabel(caption, this);
  // Swaps a three-letter prefix, so "cbbZoom" gets the label "lblZoom". The field must therefore
  // have its name before it is added.
  label->setObjectName(QStringLiteral("lbl") + field->objectName().mid(3));
  label->setBuddy(field);
  label->setContentsMargins(6, 0, 0, 0);
  Rows->addWidget(label, row, 0, Qt::AlignVCenter | Qt::AlignLeft);
  Rows->addWidget(field, row, 1, Qt::AlignVCenter);
  field->setSizePolicy(QSizePolicy::Expanding, field->sizePolicy().verticalPolicy());
  Rows->setRowMinimumHeight(row, kRowHeight);
  // Keep the caption column at least as wide as its widest caption, so nothing is cut at large scales.
  Rows->setColumnMinimumWidth(0, std::max(Rows->columnMinimumWidth(0), label->sizeHint().width()));
}

void TParamSectionFrm::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (!Striped) return;
  QPainter painter(this);
  for (int row = 0; row < RowCount; ++row) {
    const QRect cell = Rows->cellRect(row, 0);
    if (!cell.isValid()) continue;
    // Only the row's top and height come from the caption cell; the band itself spans the whole
    // frame.
    const QRect band(0, cell.top(), width(), cell.height());
    // Row 0 is the first row, odd when counted from one. fromRgb ignores the alpha byte, so these
    // colours come out opaque.
    painter.fillRect(band, QColor::fromRgb(row % 2 == 0 ? kOddRowColor : kEvenRowColor));
  }
  // The separator closes the caption column (x = 78 at its narrowest).
  const QRect captions = Rows->cellRect(0, 0);
  // right() is the last pixel inside the cell: a column covering 0 to 77 puts the line at 78.
  const int separator = captions.isValid() ? captions.right() + 1 : kCaptionWidth;
  painter.setPen(QColor::fromRgb(kSeparatorColor));
  painter.drawLine(separator, 0, separator, height());
}

}  // namespace zephrion
