// The tag data section of the full parameter panel. It holds no values; the panel shows it only for
// items whose profile carries tag data.
#pragma once

#include <QFrame>

namespace zephrion {

class TParamMetadataFrm : public QFrame {
  Q_OBJECT

 public:
  explicit TParamMetadataFrm(QWidget* parent = nullptr);
};

}  // namespace zephrion
