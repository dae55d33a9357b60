// The option table of a job as data: one row per option name with its kind, the field or handler it sets,
// whether it takes a value on a command line and what an option text block does with it. SetOption, the
// value-less check and the option text block all read these rows.
#pragma once

#include <span>
#include <string>
#include <variant>

#include "engine/OptionState.h"

namespace zephrion {

class TCustomFFmpeg;

enum class TOptionKind { Flag, Number, Text, StreamKind, Handler };

// What an option text block does with a line of the row's name.
enum class TOptionTextUse {
  Applied,
  StreamOption,  // applied only when the block includes the stream options
  Skipped,       // the encoder component applies it when it sets up the streams
};

using TOptionHandler = void (TCustomFFmpeg::*)(const std::string& name, const std::string& value);
using TStreamKindHandler = void (TCustomFFmpeg::*)(AVMediaType kind, const std::string& value);

// A field of the option state: one of its own, or one in the options of a stream kind.
template <typename T>
struct TStateField {
  constexpr TStateField(T TOptionState::*field) : Field(field) {}
  constexpr TStateField(AVMediaType kind, T TStreamKindOptions::*field) : Kind(kind), KindField(field) {}

  T& In(TOptionState& state) const { return Field != nullptr ? state.*Field : state.PerKind[Kind].*KindField; }

  T TOptionState::*Field = nullptr;
  AVMediaType Kind = AVMEDIA_TYPE_UNKNOWN;
  T TStreamKindOptions::*KindField = nullptr;
};

// true unless the value is exactly "0"; or true whatever the value.
struct TFlagTarget {
  TStateField<bool> Field;
  bool ValueIgnored;
};
// A decimal integer; with PositiveOnly a value <= 0 changes nothing.
struct TIntTarget {
  int TOptionState::*Field;
  bool PositiveOnly;
};
// A decimal integer, or a duration in microseconds.
struct TInt64Target {
  int64_t TOptionState::*Field;
  bool Duration;
};
struct TFloatTarget {
  float TOptionState::*Field;
};
// A decimal integer into one slot of MaxFrames.
struct TFrameLimitTarget {
  TFrameLimitSlot Slot;
};
struct TTextTarget {
  TStateField<std::string> Field;
};
struct TStreamKindTarget {
  AVMediaType Kind;
  TStreamKindHandler Handler;
};
struct THandlerTarget {
  TOptionHandler Handler;
};

using TOptionTarget = std::variant<TFlagTarget, TIntTarget, TInt64Target, TFloatTarget, TFrameLimitTarget, TTextTarget,
                                   TStreamKindTarget, THandlerTarget>;

struct TOptionRow {
  const char* Name;
  TOptionTarget Target;
  bool TakesValue = true;
  TOptionTextUse TextUse = TOptionTextUse::Applied;

  TOptionKind Kind() const;

  constexpr TOptionRow WithoutValue() const {
    TOptionRow row = *this;
    row.TakesValue = false;
    return row;
  }
  constexpr TOptionRow InText(TOptionTextUse use) const {
    TOptionRow row = *this;
    row.TextUse = use;
    return row;
  }
};

// One callable of several lambdas, for visiting a row's target.
template <typename... TLambdas>
struct TOverloaded : TLambdas... {
  using TLambdas::operator()...;
};
// Spelled out for the compilers that do not deduce an aggregate's arguments (clang before 17).
template <typename... TLambdas>
TOverloaded(TLambdas...) -> TOverloaded<TLambdas...>;

// Every row, in the order SetOption tries them.
std::span<const TOptionRow> OptionRows();

// The row of exactly that name (names are case-sensitive), or none.
const TOptionRow* FindOptionRow(const std::string& name);

}  // namespace zephrion
