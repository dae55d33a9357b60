#include "ui/CommandState.h"

namespace zephrion {

TCommandStates CommandStates(const TCommandInputs& inputs) {
  const bool idle = inputs.Run == TBatchRunState::Idle;
  const bool running = inputs.Run == TBatchRunState::Converting || inputs.Run == TBatchRunState::Paused;
  TCommandStates states;
  // What Convert acts on is the selection: any selected item with a profile, whichever was clicked last.
  states.Convert = idle && inputs.SelectedConvertible > 0;
  states.Pause = running;
  states.PauseShowsResume = inputs.Run == TBatchRunState::Paused;
  states.Stop = running;
  // The items of a run stay in the list until it ends.
  states.Remove = idle && inputs.Selected > 0;
  states.Clear = idle && inputs.Rows > 0;
  states.SelectAll = inputs.Rows > 0;
  states.Unselect = inputs.Selected > 0;
  states.EditEffects = inputs.CurrentSelected && !inputs.CurrentConverting;
  states.Property = inputs.CurrentSelected;
  return states;
}

}  // namespace zephrion
