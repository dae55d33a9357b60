/*
 * Plays a clip through a real player on in-memory outputs, then compares the times at which
 * flashes and beeps reached them. The calling thread waits until the end state sets the event, and
 * stops the player before it reads the records.
 */
#include "tests/support/PlayedSync.h"

#include <chrono>
#include <memory>
#include <stdexcept>

#include "media/Event.h"
#include "media/MainThread.h"
#include "play/FFPlayer.h"
#include "play/MemoryAudioOutput.h"
#include "play/MemoryVideoOutput.h"
#include "play/PlayerOutputs.h"
#include "tests/support/SyncOffsets.h"

namespace zephrion::test {

std::vector<double> PlayedSoundMinusPicture(const std::string& clip) {
  auto video = std::make_shared<TMemoryVideoRecord>();
  auto audio = std::make_shared<TMemoryAudioRecord>();
  video->KeepPresentedPictures();
  TFFPlayer player;
  // The factories share ownership of the records, so these outlive the outputs the player makes
  // and can be read after it has stopped.
  player.SetOutputFactory({[audio] { return std::make_unique<TMemoryAudioOutput>(audio); },
                           [video] { return std::make_unique<TMemoryVideoOutput>(video); }});
  TEvent ended;
  player.SetOnState([&ended](TCustomPlayer*, TPlayState state) {
    if (state == psEnd) ended.Set();
  });
  if (!player.Open(clip)) throw std::runtime_error(player.LastErrorMessage());
  if (!WaitServingCalls(ended, std::chrono::steady_clock::now() + std::chrono::seconds(60)))
    throw std::runtime_error(clip + " did not play to its end within a minute");
  player.Stop(true);
  return SoundMinusPicture(video->BrightPictureOnsets(), audio->SoundOnsets());
}

}  // namespace zephrion::test
