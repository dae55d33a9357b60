// Subtitles in the window: files added from the effects editor, a row's menu or a drop onto a row (the
// open dialog, and adding a file to an item with the refusal shown to the user), and the track a preview
// player shows.
#pragma once

#include <QString>

#include "model/MediaInfo.h"

class QWidget;

namespace zephrion {

class TFFPlayer;

// The file the user picks in the open dialog, empty when cancelled.
QString ChooseSubtitleFile(QWidget* parent);

// Adds the file to the item (batch/ItemSubtitles.h); false after telling the user why it cannot be read.
bool AddSubtitleFileToItem(QWidget* parent, TMediaInfo& item, const QString& path);

// True when the name is one of a subtitle file.
bool IsSubtitleFile(const QString& path);

// Sets the player to show the subtitles the item keeps or burns, at its next Open.
void ShowSubtitlesOf(TFFPlayer& player, const TMediaInfo& item);

}  // namespace zephrion
