#include "ui/OpenDialogFilter.h"

namespace zephrion {

const QString& OpenDialogFilterText() {
  static const QString kFilter = QStringLiteral(
      "Video/Audio/Picture "
      "Files|*.3GP;*.ASF;*.AVI;*.AVM;*.AVS;*.DAT;*.FLV;*.MKV;*.MOV;*.MP4;*.MPEG;*.MPG;*.NSV;*.OGM;*.RM;*.RMVB;*.TP;*."
      "TS;*.VOB;*.WMV;*.MTS;*.M2TS;*.AAC;*.AC3;*.APE;*.DTS;*.FLAC;*.M4A;*.MKA;*.MP2;*.MP3;*.MPA;*.MPC;*.OFR;*.OGG;*."
      "RA;*.TTA;*.WAV;*.WMA;*.BMP;*.GIF;*.JPEG;*.JPG;*.PNG;|Video "
      "Files|*.3GP;*.ASF;*.AVI;*.AVM;*.AVS;*.DAT;*.FLV;*.MKV;*.MOV;*.MP4;*.MPEG;*.MPG;*.NSV;*.OGM;*.RM;*.RMVB;*.TP;*."
      "TS;*.VOB;*.WMV;*.MTS;*.M2TS;|Audio "
      "Files|*.AAC;*.AC3;*.APE;*.DTS;*.FLAC;*.M4A;*.MKA;*.MP2;*.MP3;*.MPA;*.MPC;*.OFR;*.OGG;*.RA;*.TTA;*.WAV;*.WMA;|"
      "Picture Files|*.BMP;*.GIF;*.JPEG;*.JPG;*.PNG;|All Files|*.*");
  return kFilter;
}

QStringList OpenDialogNameFilters() {
  const QStringList parts = OpenDialogFilterText().split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& pattern : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      if (pattern == "*.*") {
        patterns << "*";
        continue;
      }
      patterns << pattern.toLower() << pattern;
    }
    filters << parts[i] + " (" + patterns.join(' ') + ")";
  }
  return filters;
}

}  // namespace zephrion
