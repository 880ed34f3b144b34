#pragma once

namespace sonvale {

/// A call the control refused, already shown: the rest of the handler in progress is skipped.
struct RefusedCall {};

/// Runs a handler's body; a refusal ends it there.
template <typename Body>
void Guarded(Body body) {
    try {
        body();
    } catch (const RefusedCall&) {
    }
}

}  // namespace sonvale
