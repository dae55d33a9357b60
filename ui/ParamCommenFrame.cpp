/*
 * Shows an item's output extension with its start and end times and writes edits straight into the
 * current item. FillParams loads the widgets, and SetTimes raises a flag so that its own changes
 * to the pickers are not taken for edits. User edits arrive in ExtensionChosen and
 * StartTimeChanged, which ask the adapter for the item each time instead of keeping a pointer to
 * it.
 */
#include "ui/ParamCommenFrame.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimeEdit>

#include "ui/ParamLists.h"

namespace zephrion {
namespace {

const QString kTimeFormat = QStringLiteral("HH:mm:ss");
const QString kZeroTime = QStringLiteral("00:00:00");

// Seconds of an "HH:MM:SS" text (hours not limited to 24); 0 when it is not one.
int64_t SecondsOf(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(':'));
  if (parts.size() != 3) return 0;
  int64_t seconds = 0;
  for (const QString& part : parts) {
    bool ok = false;
    const int value = part.toInt(&ok);
    if (!ok || value < 0) return 0;
    // Each part shifts the sum by a factor of 60: "01:02:03" gives 1, then 62, then 3723. Minutes
    // or seconds above 59 are not refused, so "00:90:00" counts as 5400.
    seconds = seconds * 60 + value;
  }
  return seconds;
}

// A picker shows at most 23:59:59.
QTime PickerTime(const QString& text) {
  // Without the cap QTime would wrap past midnight: "25:00:00" is 90000 seconds and would show as
  // 01:00:00.
  const int64_t seconds = std::min<int64_t>(SecondsOf(text), 24 * 3600 - 1);
  return QTime(0, 0).addSecs(static_cast<int>(seconds));
}

QTimeEdit* MakeTimePicker(QWidget* parent, const char* objectName) {
  auto* picker = new QTimeEdit(parent);
  picker->setObjectName(objectName);
  picker->setDisplayFormat(kTimeFormat);
  picker->setTime(QTime(0, 0));
  picker->setEnabled(false);
  return picker;
}

}  // namespace

TParamCommenFrm::TParamCommenFrm(TPfDataAdapter& adapter, QWidget* parent) : TParamSectionFrm(adapter, false, parent) {
  setObjectName(QStringLiteral("ParamCommenFrm"));
  ExtensionBox = AddChoiceRow(tr("文件扩展名:"), "cbbExtension");
  StartTime = MakeTimePicker(this, "dtpStartTime");
  AddRow(tr("开始时间:"), StartTime);
  EndTime = MakeTimePicker(this, "dtpEndTime");
  AddRow(tr("结束时间:"), EndTime);
  connect(ExtensionBox, &QComboBox::activated, this, &TParamCommenFrm::ExtensionChosen);
  // timeChanged also fires when code sets the time, so the flag tells the two cases apart. The
  // extension list needs no flag, because activated comes from the user alone.
  connect(StartTime, &QTimeEdit::timeChanged, this, [this] {
    if (!SettingTimes) StartTimeChanged();
  });
}

void TParamCommenFrm::FillParams(const TMediaInfo& item) {
  const TOptionalList* extensions = item.Profile != nullptr ? &item.Profile->Extensions : nullptr;
  FillChoices(*ExtensionBox, extensions != nullptr ? *extensions : TOptionalList());
  // The item's own extension: the profile's default until the user picks another.
  if (extensions != nullptr) SelectValue(*ExtensionBox, *extensions, std::nullopt, item.OutputExt);
  const QString start = item.StartTimeText.empty() ? kZeroTime : QString::fromStdString(item.StartTimeText);
  SetTimes(start, QString::fromStdString(item.LengthText));
}

void TParamCommenFrm::ClearParams(bool clear, bool enabled) {
  if (clear) {
    FillChoices(*ExtensionBox, std::nullopt);
    SetTimes(kZeroTime, kZeroTime);
  }
  ExtensionBox->setEnabled(enabled);
}

void TParamCommenFrm::ExtensionChosen(int index) {
  TMediaInfo* item = Item();
  if (item == nullptr || index < 0) return;
  item->OutputExt = ChosenText(*ExtensionBox);
  emit EstimatesStale();
}

void TParamCommenFrm::StartTimeChanged() {
  TMediaInfo* item = Item();
  if (item == nullptr) return;
  const QString start = StartTime->time().toString(kTimeFormat);
  const QString end = item->LengthText.empty() ? kZeroTime : QString::fromStdString(item->LengthText);
  // Compared with the item's length text and not with the end picker, which is capped. For a
  // length of 00:10:00 a start of 00:09:59 is stored and 00:10:00 is refused; with an empty length
  // the end is zero and every start is refused.
  if (SecondsOf(start) < SecondsOf(end)) {
    item->StartTimeText = start.toStdString();
    return;
  }
  SetTimes(kZeroTime, end);
  // open() returns at once, so the box must live on the heap; it deletes itself when closed.
  auto* box = new QMessageBox(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                              tr("开始时间不能大于或等于结束时间"), QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("msgStartTime"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void TParamCommenFrm::SetTimes(const QString& start, const QString& end) {
  SettingTimes = true;
  StartTime->setTime(PickerTime(start));
  EndTime->setTime(PickerTime(end.isEmpty() ? kZeroTime : end));
  SettingTimes = false;
}

}  // namespace zephrion
