// The main window's commands from its run state, selection and current item, as one table.
#include <gtest/gtest.h>

#include "ui/CommandState.h"

namespace zephrion::test {
namespace {

using R = TBatchRunState;

TCommandInputs Inputs(R run, int rows, int selected, int convertible, bool current, bool currentConverting = false) {
  return {run, rows, selected, convertible, current, currentConverting};
}

// Convert, Pause, resume look, Stop, Remove, Clear, SelectAll, Unselect, EditEffects, Property.
TCommandStates States(bool convert, bool pause, bool resume, bool stop, bool remove, bool clear, bool selectAll,
                      bool unselect, bool effects, bool property) {
  return {convert, pause, resume, stop, remove, clear, selectAll, unselect, effects, property};
}

TEST(CommandStateTest, EveryCommandFollowsTheRunTheSelectionAndTheCurrentItem) {
  struct TCase {
    const char* What;
    TCommandInputs In;
    TCommandStates Out;
  };
  const TCase cases[] = {
      {"empty list", Inputs(R::Idle, 0, 0, 0, false), States(0, 0, 0, 0, 0, 0, 0, 0, 0, 0)},
      {"rows, none selected", Inputs(R::Idle, 3, 0, 0, false), States(0, 0, 0, 0, 0, 1, 1, 0, 0, 0)},
      {"one selected without a profile", Inputs(R::Idle, 3, 1, 0, true), States(0, 0, 0, 0, 1, 1, 1, 1, 1, 1)},
      {"one selected with a profile", Inputs(R::Idle, 3, 1, 1, true), States(1, 0, 0, 0, 1, 1, 1, 1, 1, 1)},
      // Three selected, two with profiles, the last clicked without one: Convert follows the selection.
      {"last clicked has no profile", Inputs(R::Idle, 3, 3, 2, true), States(1, 0, 0, 0, 1, 1, 1, 1, 1, 1)},
      // After a run nothing is selected and no item is current, whatever the adapter held before.
      {"after a run", Inputs(R::Idle, 3, 0, 0, false), States(0, 0, 0, 0, 0, 1, 1, 0, 0, 0)},
      {"converting, current in the run", Inputs(R::Converting, 3, 2, 0, true, true),
       States(0, 1, 0, 1, 0, 0, 1, 1, 0, 1)},
      {"converting, current not in the run", Inputs(R::Converting, 3, 1, 1, true, false),
       States(0, 1, 0, 1, 0, 0, 1, 1, 1, 1)},
      {"paused", Inputs(R::Paused, 3, 2, 0, true, true), States(0, 1, 1, 1, 0, 0, 1, 1, 0, 1)},
      {"stopping", Inputs(R::Stopping, 3, 2, 0, false), States(0, 0, 0, 0, 0, 0, 1, 1, 0, 0)},
  };
  for (const TCase& c : cases) {
    const TCommandStates got = CommandStates(c.In);
    EXPECT_EQ(got, c.Out) << c.What << ": convert " << got.Convert << " pause " << got.Pause << " resume "
                          << got.PauseShowsResume << " stop " << got.Stop << " remove " << got.Remove << " clear "
                          << got.Clear << " all " << got.SelectAll << " unselect " << got.Unselect << " effects "
                          << got.EditEffects << " property " << got.Property;
  }
}

}  // namespace
}  // namespace zephrion::test
