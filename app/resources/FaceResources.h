#pragma once

namespace sonvale {

/// Registers the resources of the program's face (icons, theme, help pages). They are compiled
/// into a static library, whose registration the linker would otherwise drop; every piece that
/// reads them calls this first. Registering again does nothing.
void EnsureFaceResources();

}  // namespace sonvale
