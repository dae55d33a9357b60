// The profile picker: a borderless pop-up with the catalogue's categories on the left and the profiles of
// the category under the mouse on the right. Hovering a category switches the profile list; clicking a
// profile makes it the data adapter's current profile and hides the picker.
//
// For the main window:
//   auto* picker = new TFloatConvertForm(adapter, mainWindow);  // once, on first use; never destroyed early
//   picker->PopupAbove(profileField);   // from the control panel: 4 px left of the field, 4 px above it
//   picker->PopupAt(globalTopLeft);     // from an item's profile picture: top-left at that screen point
// Opening while the picker is showing does nothing. Esc hides it, so does a click outside it. The adapter
// must outlive the picker.
//
// The user's own profiles ("我的方案", listed first when there are any) can be renamed (F2) and deleted
// (Delete) from their rows' context menu: the picker hides and asks the window to do it.
#pragma once

#include <QFrame>
#include <QPixmap>
#include <QString>
#include <string>

#include "model/PfDataAdapter.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;
class QFontMetrics;

namespace zephrion {

class TFloatConvertForm : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 492;
  static constexpr int kClientHeight = 409;
  static constexpr int kCategoryWidth = 153;
  static constexpr int kCategoryRowHeight = 34;
  static constexpr int kProfileRowHeight = 44;
  static constexpr int kScrollInterval = 100;   // ms
  static constexpr int kScrollButtonsFrom = 9;  // profiles from which the scroll buttons are enabled
  static constexpr int kLongDescription = 451;  // pixels from which a description is shortened
  static constexpr int kShortDescriptionLength = 48;
  // Row data: a category row's catalogue line; a profile row's TProfile* (as quintptr) and the description
  // as the row shows it.
  static constexpr int kLineRole = Qt::UserRole;
  static constexpr int kProfileRole = Qt::UserRole;
  static constexpr int kShownDescriptionRole = Qt::UserRole + 1;

  explicit TFloatConvertForm(TPfDataAdapter& adapter, QWidget* parent = nullptr);

  void PopupAt(const QPoint& globalTopLeft);
  void PopupAbove(const QWidget* profileField);

 signals:
  void RenameOwnProfileRequested(const std::string& id);
  void DeleteOwnProfileRequested(const std::string& id);

 public:
  // The description as a profile row shows it: 451 pixels or wider in Metrics' font, its first 48
  // characters and "..".
  static QString ShownDescription(const QString& description, const QFontMetrics& metrics);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Popup(QPoint globalTopLeft);
  void FillCategories();
  void HoverCategory(const QPoint& viewportPos);
  void FillProfiles(const std::string& categoryName);
  void HoverProfile(const QPoint& viewportPos);
  void StepProfile(int delta);
  void Pick(QListWidgetItem* row);
  // The own profile of the row; nullptr for a profile of the catalogue.
  static const TProfile* OwnProfileOf(const QListWidgetItem* row);
  void ShowOwnProfileMenu(const QPoint& viewportPos);
  void RequestRename(const QListWidgetItem* row);
  void RequestDelete(const QListWidgetItem* row);

  TPfDataAdapter& Adapter;
  QLabel* CatalogTitle = nullptr;
  QListWidget* CatalogList = nullptr;
  QListWidget* ProfileList = nullptr;
  QPushButton* PriorButton = nullptr;
  QPushButton* NextButton = nullptr;
  QTimer* PriorTimer = nullptr;
  QTimer* NextTimer = nullptr;
  QPixmap ProfilePicture;
  QString LastHoveredCategory;
  QString LastHoveredProfile;
};

}  // namespace zephrion
