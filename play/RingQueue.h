// A queue kept in a fixed ring of N slots (the picture and the subtitle queue). The writer fills the slot
// at the write end and pushes it; the reader looks at the queued slots from the oldest on and pops them.
// It holds no lock of its own: its owner guards the counts, and a slot being filled or shown is only
// touched by its writer or reader meanwhile.
#pragma once

#include <array>

namespace zephrion {

template <typename TEntry, int N>
class TRingQueue {
 public:
  static constexpr int kCapacity = N;

  int Size() const { return Count; }
  bool Empty() const { return Count == 0; }
  bool Full() const { return Count >= N; }

  // Slot numbers: the I-th queued entry from the oldest (I < Size()), and the one filled next.
  int QueuedSlot(int i = 0) const { return (ReadIndex + i) % N; }
  int WriteSlot() const { return WriteIndex; }
  TEntry& Queued(int i = 0) { return Slots[QueuedSlot(i)]; }
  const TEntry& Queued(int i = 0) const { return Slots[QueuedSlot(i)]; }
  TEntry& Writable() { return Slots[WriteIndex]; }

  // The write slot joins the queue; the oldest entry leaves it.
  void Push() {
    WriteIndex = (WriteIndex + 1) % N;
    ++Count;
  }
  void Pop() {
    ReadIndex = (ReadIndex + 1) % N;
    --Count;
  }

  TEntry& operator[](int slot) { return Slots[slot]; }
  const TEntry& operator[](int slot) const { return Slots[slot]; }
  auto begin() { return Slots.begin(); }
  auto end() { return Slots.end(); }

 private:
  std::array<TEntry, N> Slots{};
  int ReadIndex = 0;
  int WriteIndex = 0;
  int Count = 0;
};

}  // namespace zephrion
