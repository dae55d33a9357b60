/*
 * Looks a catalogue text up in the shared translation context.
 */
#include "ui/CatalogueText.h"

#include <QCoreApplication>

namespace zephrion {

QString CatalogueText(const std::string& text) { return QCoreApplication::translate(kCatalogueContext, text.c_str()); }

}  // namespace zephrion
