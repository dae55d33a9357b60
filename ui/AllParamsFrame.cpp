/*
 * Stacks the parameter sections in a vertically scrolling column and keeps them in step with the
 * adapter's current item. The adapter's observers lead to ItemChanged, which shows or hides the
 * tag section, sets what is enabled and refills the panels from the item. Edits travel the other
 * way as signals: the section panels report stale estimates or quick values, and this frame passes
 * them on. LinkParamPanels closes the circle between the quick and the full panel.
 */
#include "ui/AllParamsFrame.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/ParamAudioFrame.h"
#include "ui/ParamCommenFrame.h"
#include "ui/ParamMetadataFrame.h"
#include "ui/ParamVideoFrame.h"
#include "ui/QuickParamsFrame.h"

namespace zephrion {
namespace {

// Scrolls the sections up and down only, so it asks for the width they need.
class TSectionScroll : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  // A plain scroll area may shrink below its content's width, which would cut the sections off
  // here as there is no horizontal bar. The vertical bar's width is counted even while it is
  // hidden: sections of 300, a bar of 14 and no frame give 314.
  QSize minimumSizeHint() const override {
    const QSize sections = widget() != nullptr ? widget()->minimumSizeHint() : QSize();
    const int bar = verticalScrollBar()->sizeHint().width();
    return {sections.width() + bar + 2 * frameWidth(), QScrollArea::minimumSizeHint().height()};
  }
  QSize sizeHint() const override {
    const QSize sections = widget() != nullptr ? widget()->sizeHint() : QSize();
    // The height of 0 leaves the base hint's height alone; only the width can grow.
    return QScrollArea::sizeHint().expandedTo(QSize(sections.width() + verticalScrollBar()->sizeHint().width(), 0));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // QScrollArea filters the events of its widget. When folding or showing a section changes the
    // layout inside, updateGeometry makes the outer layout ask for the size hints again.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
  }
};

// A section: a header bar that folds its body away and back.
QWidget* MakeSection(QWidget* parent, const QString& caption, const char* headerName, QWidget* body) {
  auto* section = new QWidget(parent);
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QToolButton(section);
  header->setObjectName(headerName);
  header->setText(caption);
  header->setCheckable(true);
  header->setChecked(true);
  header->setArrowType(Qt::DownArrow);
  header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  header->setAutoRaise(true);
  // Connected after setChecked(true), so building a section fires nothing. The body is the context
  // object, which ends the connection when the body is destroyed.
  QObject::connect(header, &QToolButton::toggled, body, [header, body](bool open) {
    header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    body->setVisible(open);
  });
  // The body arrives without a parent; from here the section owns and deletes it.
  body->setParent(section);
  column->addWidget(header);
  column->addWidget(body);
  return section;
}

}  // namespace

TAllParamsFrm::TAllParamsFrm(TPfDataAdapter& adapter, QWidget* parent) : QFrame(parent), Adapter(adapter) {
  setObjectName(QStringLiteral("AllParamsFrm"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  Header = new QLabel(tr("详细转换参数设置"), this);
  Header->setObjectName(QStringLiteral("lblAllParamsTitle"));
  Header->setContentsMargins(6, 4, 6, 4);
  column->addWidget(Header);

  auto* scroll = new TSectionScroll(this);
  scroll->setObjectName(QStringLiteral("sclAllParams"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // Works together with the minimum width of TSectionScroll: nothing could be reached sideways if
  // the area were narrower than its sections.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* sections = new QWidget(scroll);
  sections->setObjectName(QStringLiteral("pnlSections"));
  auto* stack = new QVBoxLayout(sections);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(2);
  Commen = new TParamCommenFrm(adapter);
  Video = new TParamVideoFrm(adapter);
  Audio = new TParamAudioFrm(adapter);
  Metadata = new TParamMetadataFrm();
  stack->addWidget(MakeSection(sections, tr(" 一般设置"), "btnCommenSection", Commen));
  stack->addWidget(MakeSection(sections, tr(" 视频设置"), "btnVideoSection", Video));
  stack->addWidget(MakeSection(sections, tr(" 音频设置"), "btnAudioSection", Audio));
  MetadataSection = MakeSection(sections, tr(" 标签数据设置"), "btnMetadataSection", Metadata);
  // Stays hidden until ShowSections meets an item with metadata.
  MetadataSection->hide();
  stack->addWidget(MetadataSection);
  // Takes the spare height, so folded sections gather at the top and do not spread out.
  stack->addStretch(1);
  scroll->setWidget(sections);
  column->addWidget(scroll, 1);

  // Signals wired to signals: listeners need to know this frame only, not the panels inside it.
  connect(Commen, &TParamCommenFrm::EstimatesStale, this, &TAllParamsFrm::EstimatesStale);
  connect(Video, &TParamVideoFrm::EstimatesStale, this, &TAllParamsFrm::EstimatesStale);
  connect(Audio, &TParamAudioFrm::EstimatesStale, this, &TAllParamsFrm::EstimatesStale);
  connect(Video, &TParamVideoFrm::QuickParamsStale, this, &TAllParamsFrm::QuickParamsStale);
  connect(Audio, &TParamAudioFrm::QuickParamsStale, this, &TAllParamsFrm::QuickParamsStale);

  // Registered last, when every panel the callbacks touch exists.
  Adapter.RegisterProfileObserver(kProfileSlot, [this](TProfile* profile) { ProfileChanged(profile); });
  Adapter.RegisterItemObserver(kItemSlot, [this](TMediaInfo* item) { ItemChanged(item); });
}

TAllParamsFrm::~TAllParamsFrm() {
  // The callbacks hold this, so empty ones take their slots before the frame is gone; a later
  // change in the adapter would otherwise call into a destroyed object.
  Adapter.RegisterProfileObserver(kProfileSlot, {});
  Adapter.RegisterItemObserver(kItemSlot, {});
}

// The metadata panel takes no part in clearing or enabling.
void TAllParamsFrm::ClearParams(bool clear, bool enabled) {
  Commen->ClearParams(clear, enabled);
  Video->ClearParams(clear, enabled);
  Audio->ClearParams(clear, enabled);
}

void TAllParamsFrm::FillParams() {
  const TMediaInfo* item = Adapter.CurrentItem();
  if (item == nullptr) return;
  Commen->FillParams(*item);
  Video->FillParams(*item);
  Audio->FillParams(*item);
}

void TAllParamsFrm::FillVideoParams() {
  if (const TMediaInfo* item = Adapter.CurrentItem()) Video->FillParams(*item);
}

void TAllParamsFrm::FillAudioParams() {
  if (const TMediaInfo* item = Adapter.CurrentItem()) Audio->FillParams(*item);
}

void TAllParamsFrm::ShowSections(const TMediaInfo* item) {
  MetadataSection->setVisible(item != nullptr && item->Metadata != nullptr);
}

// Shown as for a newly selected item; a converting item stays disabled, whichever profile was picked.
void TAllParamsFrm::ProfileChanged(TProfile*) {
  if (TMediaInfo* item = Adapter.CurrentItem()) ItemChanged(item);
}

void TAllParamsFrm::ItemChanged(TMediaInfo* item) {
  // An item without a profile is treated like no item: values emptied, selectors disabled, tag
  // section hidden.
  if (item == nullptr || item->Profile == nullptr) {
    ShowSections(nullptr);
    ClearParams(true, false);
    return;
  }
  ShowSections(item);
  // Nothing is emptied here, as FillParams follows. A converting item passes enabled as false, so
  // its values show but its selectors are locked.
  ClearParams(false, !item->Converting);
  FillParams();
}

// Neither panel holds a pointer to the other, and Qt drops these connections when either one is
// destroyed.
void LinkParamPanels(TQuickParamsFrm& quick, TAllParamsFrm& full) {
  QObject::connect(&quick, &TQuickParamsFrm::VideoParamsEdited, &full, &TAllParamsFrm::FillVideoParams);
  QObject::connect(&quick, &TQuickParamsFrm::AudioParamsEdited, &full, &TAllParamsFrm::FillAudioParams);
  QObject::connect(&full, &TAllParamsFrm::QuickParamsStale, &quick, &TQuickParamsFrm::FillParams);
}

}  // namespace zephrion
