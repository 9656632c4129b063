#pragma once
// Argument readers of the tempo and meter commands: a time signature written as text
// ("6/8") or as a pair ([6, 8]), and a musical position in quarter notes, bars and beats
// (counted from 1) or seconds.

#include <optional>
#include <string_view>

#include "engine/model/tempo_track.h"
#include "engine/util/cmd_result.h"

namespace tempo {
class TempoMap;
}

namespace commands::tempo_cmds {

using commands::Json;

// The two numbers of a signature-like value: a text "a/b" (each side trimmed, digits with at
// most one leading "+", at most 4294967295) or an array of exactly two non-negative integers.
// No range check beyond 32 bits.
std::optional<tempo::Sig> sig_pair(const Json& value);

// Absent (null pointer) gives no signature; a pair with numerator 1..64 and denominator 1, 2,
// 4, 8, 16 or 32 gives it; anything else: "time signature must look like [3,4] or "6/8"".
util::Result<std::optional<tempo::Sig>> parse_sig(const Json* value);

// The beat of "qn", else "bar" (from 1, may have a fraction) with an optional "beat" (from 1,
// in the signature's beats), else "time" (seconds); keys that are not numbers count as absent.
// No key gives no position; a bar below 1: "bars count from 1".
util::Result<std::optional<double>> read_position(const tempo::TempoMap& map, const Json& args);

}  // namespace commands::tempo_cmds
