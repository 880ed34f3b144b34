#pragma once

#include <string>

#include "platform/com/HResult.h"
#include "platform/com/Registrar.h"
#include "platform/com/TypeLibRegistration.h"

namespace kora486 {

/// The registry entries of KORA486Ctrl for the library at `modulePath`: its ProgIDs, its class
/// key (replaced whole) with the server, threading model, toolbox picture, misc-status, type
/// library and version.
RegistrarScript ControlClassScript(const std::string& modulePath);

/// The registry entries of the property page KORA486CtrlProp: its ProgIDs and class key.
RegistrarScript PageClassScript(const std::string& modulePath);

/// The type library KORA486Lib as the class root learns of it.
TypeLibDescription Kora486TypeLib();

/// Registers both classes and the type library for the library at `modulePath`; the first
/// failure ends it and is answered.
HResult RegisterKora486(const std::string& modulePath);

/// Takes the classes and the type library away again; the first failure is answered.
HResult UnregisterKora486();

}  // namespace kora486
