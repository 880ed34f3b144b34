#pragma once

#include "codecs/CodecManager.h"
#include "kora486/IKora486Ctrl.h"

namespace kora486 {

/// The codec manager's chooser hook over a host's C format chooser: offers the manager's formats
/// with their names and takes the host's answer as a format record. A chosen record that is
/// longer than the manager's largest format, or shorter than it claims, is taken as cancelled.
FormatChooser MakeHostFormatChooser(const CodecManager& manager, Kora486FormatChooser chooser,
                                    void* context);

}  // namespace kora486
