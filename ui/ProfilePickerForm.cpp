/*
 * Lets the user choose a conversion profile from a pop-up with two lists. Each opening refills the
 * categories from the adapter; hovering one fills the profile list, and a click or Enter hands the
 * chosen profile to the adapter and hides the pop-up. Rows carry their data in item roles, which
 * the two delegates read to paint them. Hovering works through event filters on the list
 * viewports, and the remembered hover texts keep repeated mouse moves from refilling or
 * reselecting. The scroll buttons step the selection on a click and, by timer, while the pointer
 * rests on them.
 */
#include "ui/ProfilePickerForm.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "media/AppFolders.h"
#include "model/CommaText.h"
#include "ui/CatalogueText.h"
#include "ui/CategoryPictures.h"

namespace zephrion {
namespace {

// The line role and the profile role have the same value, which works because they are used on
// rows of different lists.
constexpr int kLineRole = TFloatConvertForm::kLineRole;
constexpr int kProfileRole = TFloatConvertForm::kProfileRole;
constexpr int kDescriptionRole = TFloatConvertForm::kShownDescriptionRole;
// 0xBBGGRR 0xFFC17F, 0x777777 and 0x5B5B5B as RGB.
const QColor kSelectionColor(0x7F, 0xC1, 0xFF);
const QColor kCategoryText(0x77, 0x77, 0x77);
const QColor kProfileText(0x5B, 0x5B, 0x5B);
// Stands in for the picture's width when it could not be loaded, so that the texts keep their
// place.
constexpr int kDefaultProfilePicture = 36;

struct TCategoryLine {
  std::string Name;
  int Icon = -1;
  QString ViewName;
};

// A catalogue line split like a comma text: name, icon index, view name.
TCategoryLine SplitLine(const QString& line) {
  const TStringList parts = SplitCommaText(line.toStdString());
  TCategoryLine result;
  if (!parts.empty()) result.Name = parts[0];
  if (parts.size() > 1) {
    // An icon field that is not a number gives -1, the same as a missing one, and the row is
    // painted without a picture.
    bool ok = false;
    const int icon = QString::fromStdString(parts[1]).toInt(&ok);
    result.Icon = ok ? icon : -1;
  }
  if (parts.size() > 2) result.ViewName = CatalogueText(parts[2]);
  return result;
}

// Highlights the row from fromLeft on, so that part of the picture column stays plain. A row of
// 153 by 34 with fromLeft 24 gets a box 127 wide (153 - 24 - 2) and 32 high.
void DrawSelection(QPainter& painter, const QRect& row, int fromLeft) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kSelectionColor);
  painter.drawRoundedRect(QRectF(row.left() + fromLeft, row.top() + 1, row.width() - fromLeft - 2, row.height() - 2), 5,
                          5);
  painter.restore();
}

// Text from (X, Y) of the row to its right edge, shortened with an ellipsis where it would not fit.
void DrawRowText(QPainter& painter, const QRect& row, int x, int y, const QString& text, const QFontMetrics& metrics) {
  // Six pixels stay free at the right; a row narrower than the text's start gives a width of 0
  // instead of a negative one.
  const QRect box(row.left() + x, row.top() + y, std::max(0, row.width() - x - 6), metrics.height());
  painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, metrics.elidedText(text, Qt::ElideRight, box.width()));
}

class TCategoryRowDelegate : public QStyledItemDelegate {
 public:
  TCategoryRowDelegate(std::vector<QPixmap> pictures, QObject* parent)
      : QStyledItemDelegate(parent), Pictures(std::move(pictures)) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect row = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    // The base class's paint is not called, so the background has to be filled here before
    // anything else.
    painter->fillRect(row, option.palette.base());
    if (selected) DrawSelection(*painter, row, 24);
    const TCategoryLine line = SplitLine(index.data(kLineRole).toString());
    int pictureWidth = kCategoryPictureSize;
    // The icon index comes from catalogue text, so it is checked against the loaded pictures;
    // without a picture the name still starts after the standard width.
    if (line.Icon >= 0 && line.Icon < static_cast<int>(Pictures.size()) && !Pictures[line.Icon].isNull()) {
      painter->drawPixmap(row.left() + 4, row.top() + 5, Pictures[line.Icon]);
      // The pixmap may hold more pixels than it covers on a high-density screen; the layout needs
      // the logical width.
      pictureWidth = static_cast<int>(Pictures[line.Icon].deviceIndependentSize().width());
    }
    painter->save();
    painter->setPen(selected ? QColor(Qt::black) : kCategoryText);
    DrawRowText(*painter, row, pictureWidth + 14, 7, line.ViewName, option.fontMetrics);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // The tallest of three needs wins: the standard row, the name with its margins, and the
    // picture with 5 pixels above and below. The index plays no part, as the list's uniform item
    // sizes require.
    const int height = std::max(
        {TFloatConvertForm::kCategoryRowHeight, 7 + option.fontMetrics.height() + 4, 5 + kCategoryPictureSize + 5});
    return {TFloatConvertForm::kCategoryWidth, height};
  }

 private:
  std::vector<QPixmap> Pictures;
};

// The description's line starts 25 pixels from the row's top, lower where a large font needs it.
int DescriptionTop(const QFontMetrics& metrics) { return std::max(25, 6 + metrics.height() + 1); }

class TProfileRowDelegate : public QStyledItemDelegate {
 public:
  TProfileRowDelegate(QPixmap picture, QObject* parent) : QStyledItemDelegate(parent), Picture(std::move(picture)) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect row = option.rect;
    painter->fillRect(row, option.palette.base());
    // The row holds the bare address of the adapter's profile, so the profile must live as long as
    // the row does. A row without that data reads as null and stays blank.
    const auto* profile = reinterpret_cast<const TProfile*>(index.data(kProfileRole).value<quintptr>());
    if (profile == nullptr) return;
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) DrawSelection(*painter, row, 40);
    int pictureWidth = kDefaultProfilePicture;
    if (!Picture.isNull()) {
      painter->drawPixmap(row.left() + 4, row.top() + 4, Picture);
      pictureWidth = static_cast<int>(Picture.deviceIndependentSize().width());
    }
    painter->save();
    painter->setPen(selected ? QColor(Qt::black) : kProfileText);
    DrawRowText(*painter, row, pictureWidth + 10, 6, CatalogueText(profile->FullName), option.fontMetrics);
    DrawRowText(*painter, row, pictureWidth + 10, DescriptionTop(option.fontMetrics),
                index.data(kDescriptionRole).toString(), option.fontMetrics);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // With a font 16 pixels high the description starts at 25 and the row needs 25 + 16 + 3 = 44,
    // the standard height. With 20 pixels it starts at 27 and the row grows to 50.
    return {0, std::max(TFloatConvertForm::kProfileRowHeight,
                        DescriptionTop(option.fontMetrics) + option.fontMetrics.height() + 3)};
  }

 private:
  QPixmap Picture;
};

QListWidget* MakeRowList(QWidget* parent, const char* objectName) {
  auto* list = new QListWidget(parent);
  list->setObjectName(objectName);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The list measures one row and uses its height for all, so the size hints must not differ
  // between rows.
  list->setUniformItemSizes(true);
  // Without tracking, Qt reports mouse moves only while a button is held, and hovering would
  // select nothing.
  list->setMouseTracking(true);
  list->viewport()->setMouseTracking(true);
  list->setFrameShape(QFrame::NoFrame);
  return list;
}

}  // namespace

TFloatConvertForm::TFloatConvertForm(TPfDataAdapter& adapter, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), Adapter(adapter) {
  setObjectName(QStringLiteral("FloatConvertForm"));
  setFrameShape(QFrame::Box);
  auto* columns = new QHBoxLayout(this);
  columns->setContentsMargins(1, 1, 1, 1);
  columns->setSpacing(0);

  auto* left = new QWidget(this);
  left->setObjectName(QStringLiteral("pnlCatalog"));
  left->setFixedWidth(kCategoryWidth);
  auto* leftColumn = new QVBoxLayout(left);
  leftColumn->setContentsMargins(0, 0, 0, 0);
  leftColumn->setSpacing(0);
  CatalogTitle = new QLabel(tr("转换分类"), left);
  CatalogTitle->setObjectName(QStringLiteral("pnlCatalogTitle"));
  CatalogTitle->setAlignment(Qt::AlignCenter);
  CatalogTitle->setMinimumHeight(26);
  leftColumn->addWidget(CatalogTitle);
  CatalogList = MakeRowList(left, "lstCatalog");
  std::vector<QPixmap> pictures;
  // A picture's place in this vector is the icon index that catalogue lines refer to.
  for (int i = 0; i < kCategoryPictureCount; ++i) pictures.push_back(CategoryPicture(i, devicePixelRatioF()));
  CatalogList->setItemDelegate(new TCategoryRowDelegate(std::move(pictures), CatalogList));
  leftColumn->addWidget(CatalogList, 1);
  columns->addWidget(left);

  auto* right = new QWidget(this);
  right->setObjectName(QStringLiteral("pnlProfile"));
  auto* rightColumn = new QVBoxLayout(right);
  rightColumn->setContentsMargins(0, 0, 0, 0);
  rightColumn->setSpacing(0);
  PriorButton = new QPushButton(tr("上一项"), right);
  PriorButton->setObjectName(QStringLiteral("btnPrior"));
  NextButton = new QPushButton(tr("下一项"), right);
  NextButton->setObjectName(QStringLiteral("btnNext"));
  ProfileList = MakeRowList(right, "lstProfile");
  // Drawn by the build next to the programs, whatever folder the catalogue comes from.
  ProfilePicture.load(QString::fromStdString(ExecutableDir()) + QStringLiteral("Resource/mp4.jpg"));
  ProfileList->setItemDelegate(new TProfileRowDelegate(ProfilePicture, ProfileList));
  rightColumn->addWidget(PriorButton);
  rightColumn->addWidget(ProfileList, 1);
  rightColumn->addWidget(NextButton);
  columns->addWidget(right, 1);
  // Both stay disabled until FillProfiles lists enough profiles to scroll through.
  PriorButton->setEnabled(false);
  NextButton->setEnabled(false);

  PriorTimer = new QTimer(this);
  PriorTimer->setObjectName(QStringLiteral("tmrPrior"));
  PriorTimer->setInterval(kScrollInterval);
  NextTimer = new QTimer(this);
  NextTimer->setObjectName(QStringLiteral("tmrNext"));
  NextTimer->setInterval(kScrollInterval);
  // The timers repeat, so a pointer resting on a button moves the selection one row every 100 ms;
  // a click takes one extra step.
  connect(PriorTimer, &QTimer::timeout, this, [this] { StepProfile(-1); });
  connect(NextTimer, &QTimer::timeout, this, [this] { StepProfile(1); });
  connect(PriorButton, &QPushButton::clicked, this, [this] { StepProfile(-1); });
  connect(NextButton, &QPushButton::clicked, this, [this] { StepProfile(1); });
  connect(ProfileList, &QListWidget::itemClicked, this, &TFloatConvertForm::Pick);

  // Mouse events of a list arrive at its viewport but key events at the list itself, so the
  // profile list needs a filter on both.
  CatalogList->viewport()->installEventFilter(this);
  ProfileList->viewport()->installEventFilter(this);
  ProfileList->installEventFilter(this);
  PriorButton->installEventFilter(this);
  NextButton->installEventFilter(this);

  resize(kClientWidth, kClientHeight);
}

QString TFloatConvertForm::ShownDescription(const QString& description, const QFontMetrics& metrics) {
  // A text 450 pixels wide is shown whole; at 451 it is cut. The test is in pixels but the cut is
  // in characters.
  if (metrics.horizontalAdvance(description) < kLongDescription) return description;
  return description.left(kShortDescriptionLength) + QStringLiteral("..");
}

void TFloatConvertForm::PopupAt(const QPoint& globalTopLeft) { Popup(globalTopLeft); }

void TFloatConvertForm::PopupAbove(const QWidget* profileField) {
  const QPoint fieldTopLeft = profileField->mapToGlobal(QPoint(0, 0));
  // The picker's current height places it: for a field at (300, 600) and a height of 409 the
  // top-left is (296, 187).
  Popup(QPoint(fieldTopLeft.x() - 4, fieldTopLeft.y() - height() - 4));
}

void TFloatConvertForm::Popup(QPoint globalTopLeft) {
  // A second request neither moves the open picker nor refills its categories.
  if (isVisible()) return;
  // Kept on the screen it opens on, so that no part of it is out of reach.
  const QScreen* screen = QGuiApplication::screenAt(globalTopLeft);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QRect area = screen->availableGeometry();
    // right() is the last pixel inside the area, hence the + 1: on an area from 0 to 1919 a 492
    // pixel picker starts at 1428 at most. The inner max keeps the upper limit from falling below
    // the lower one, which std::clamp does not allow, when the picker is wider than the area.
    globalTopLeft.setX(std::clamp(globalTopLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
    globalTopLeft.setY(std::clamp(globalTopLeft.y(), area.top(), std::max(area.top(), area.bottom() + 1 - height())));
  }
  move(globalTopLeft);
  show();
  raise();
  activateWindow();
}

void TFloatConvertForm::showEvent(QShowEvent* event) {
  // Filled at each showing, so the categories follow the adapter's present catalogue; the profile
  // list keeps its rows from the last hover.
  FillCategories();
  QFrame::showEvent(event);
}

void TFloatConvertForm::FillCategories() {
  CatalogList->clear();
  for (const auto& line : Adapter.CatalogList()) {
    auto* row = new QListWidgetItem(CatalogList);
    const QString text = QString::fromStdString(line);
    row->setData(kLineRole, text);
    // The delegate paints from the line role; this text is not what appears on the row.
    row->setText(SplitLine(text).ViewName);
    // The category whose profiles are still listed stays marked.
    if (text == LastHoveredCategory) CatalogList->setCurrentItem(row);
  }
}

void TFloatConvertForm::HoverCategory(const QPoint& viewportPos) {
  QListWidgetItem* row = CatalogList->itemAt(viewportPos);
  if (row == nullptr) return;
  const QString line = row->data(kLineRole).toString();
  // Moves within one category end here; refilling on each would lose the selection and scroll
  // position in the profile list.
  if (line == LastHoveredCategory) return;
  CatalogList->setCurrentItem(row);
  // The whole catalogue line is remembered, not just the name, because FillCategories compares
  // whole lines to mark the row again.
  LastHoveredCategory = line;
  FillProfiles(SplitLine(line).Name);
}

void TFloatConvertForm::FillProfiles(const std::string& categoryName) {
  ProfileList->clear();
  // New rows reuse the texts of the old ones; the first hover over them must still select.
  LastHoveredProfile.clear();
  int count = 0;
  // A category the adapter has no list for leaves the profile list empty and the scroll buttons
  // disabled.
  if (const auto* profiles = Adapter.ProfilesOf(categoryName)) {
    const QFontMetrics metrics(font());
    for (const auto& profile : *profiles) {
      // The text is only a key for HoverProfile and starts again at Profile0 in each category; the
      // delegate paints the profile's own name.
      auto* row = new QListWidgetItem(QStringLiteral("Profile%1").arg(count++), ProfileList);
      row->setData(kProfileRole, QVariant::fromValue(reinterpret_cast<quintptr>(profile.get())));
      const QString description = CatalogueText(profile->Description);
      row->setData(kDescriptionRole, ShownDescription(description, metrics));
      // The tooltip keeps the full description, which the row may show shortened.
      row->setToolTip(CatalogueText(profile->FullName) + QLatin1Char('\n') + description);
    }
  }
  // Eight profiles leave the buttons disabled, nine enable them.
  PriorButton->setEnabled(count >= kScrollButtonsFrom);
  NextButton->setEnabled(count >= kScrollButtonsFrom);
  // A timer started for a longer list must not go on stepping through this one.
  if (count < kScrollButtonsFrom) {
    PriorTimer->stop();
    NextTimer->stop();
  }
}

void TFloatConvertForm::HoverProfile(const QPoint& viewportPos) {
  // Only a change of row selects, so small moves over the same row do not undo a step made by key
  // or timer.
  if (QListWidgetItem* row = ProfileList->itemAt(viewportPos); row != nullptr && row->text() != LastHoveredProfile) {
    LastHoveredProfile = row->text();
    ProfileList->setCurrentItem(row);
  }
  // With the focus here, Enter reaches the key branch of eventFilter.
  ProfileList->setFocus();
}

void TFloatConvertForm::StepProfile(int delta) {
  const int count = ProfileList->count();
  if (count == 0) return;
  const int now = ProfileList->currentRow();
  // Steps stop at both ends without wrapping. With no current row (-1), a step down selects row 0
  // and a step up changes nothing.
  const int next = delta < 0 ? (now > 0 ? now - 1 : now) : (now < count - 1 ? now + 1 : now);
  if (next == now || next < 0) return;
  ProfileList->setCurrentRow(next);
  ProfileList->scrollToItem(ProfileList->item(next));
}

void TFloatConvertForm::Pick(QListWidgetItem* row) {
  if (row == nullptr) return;
  auto* profile = reinterpret_cast<TProfile*>(row->data(kProfileRole).value<quintptr>());
  if (profile == nullptr) return;
  Adapter.SetCurrentProfile(profile);
  hide();
}

bool TFloatConvertForm::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // A press counts as a hover, for a pointer that arrives without a move before it.
  if (watched == CatalogList->viewport() && (type == QEvent::MouseMove || type == QEvent::MouseButtonPress)) {
    HoverCategory(static_cast<QMouseEvent*>(event)->position().toPoint());
  } else if (watched == ProfileList->viewport() && type == QEvent::MouseMove) {
    HoverProfile(static_cast<QMouseEvent*>(event)->position().toPoint());
  } else if (watched == ProfileList->viewport() && type == QEvent::MouseButtonPress) {
    // The row clicked is the row picked, also when the pointer arrived without a move.
    if (QListWidgetItem* row = ProfileList->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint()))
      ProfileList->setCurrentItem(row);
  } else if (watched == ProfileList && type == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      Pick(ProfileList->currentItem());
      // Consumed, so that the list does not act on the same key as well.
      return true;
    }
  } else if (watched == PriorButton || watched == NextButton) {
    QTimer* timer = watched == PriorButton ? PriorTimer : NextTimer;
    // Only an enabled button starts its timer, so resting on the buttons of a short list does
    // nothing.
    if (type == QEvent::Enter && static_cast<QWidget*>(watched)->isEnabled()) timer->start();
    // Hide matters as well as Leave: the picker can close with the pointer still on the button,
    // and the timer would run on unseen.
    if (type == QEvent::Leave || type == QEvent::Hide) timer->stop();
  }
  // The other branches come here too, so the lists still get their mouse events and itemClicked
  // can follow a press.
  return QFrame::eventFilter(watched, event);
}

void TFloatConvertForm::keyPressEvent(QKeyEvent* event) {
  // Qt passes a key that the focused child ignores up to its parent, which is how Escape gets here
  // from the lists.
  if (event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QFrame::keyPressEvent(event);
}

}  // namespace zephrion
