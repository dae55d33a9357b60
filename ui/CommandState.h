// Which of the main window's commands can be used, worked out in one place from what the window knows:
// the batch's run state, the list and its selection, and the current item. Every action and button of the
// window takes its enabled state (and the pause button its look) from this record.
#pragma once

#include "batch/BatchSession.h"

namespace zephrion {

struct TCommandInputs {
  TBatchRunState Run = TBatchRunState::Idle;
  int Rows = 0;                    // items in the list
  int Selected = 0;                // selected items
  int SelectedConvertible = 0;     // selected items with a profile that are not in a run
  bool CurrentSelected = false;    // the current item is one of the selected ones (else there is none to act on)
  bool CurrentConverting = false;  // the current item belongs to the run
};

struct TCommandStates {
  bool Convert = false;
  bool Pause = false;
  bool PauseShowsResume = false;  // the pause command resumes (its picture and text say so)
  bool Stop = false;
  bool Remove = false;  // the selected items
  bool Clear = false;   // every item
  bool SelectAll = false;
  bool Unselect = false;
  bool EditEffects = false;  // clip and crop editor of the current item
  bool Property = false;     // the current item's media report

  bool operator==(const TCommandStates&) const = default;
};

TCommandStates CommandStates(const TCommandInputs& inputs);

}  // namespace zephrion
