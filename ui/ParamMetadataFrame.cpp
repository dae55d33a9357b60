/*
 * Sets only the object name; the frame creates no child widgets.
 */
#include "ui/ParamMetadataFrame.h"

namespace zephrion {

TParamMetadataFrm::TParamMetadataFrm(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("ParamMetadataFrm"));
}

}  // namespace zephrion
