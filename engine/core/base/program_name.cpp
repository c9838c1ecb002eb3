/*
 * Converts an engine name from CP874 to UTF-8 through the platform layer.
 */
#include "engine/core/base/program_name.h"

#include "platform/text/cp874.h"

namespace vel {

std::string ProgramName(std::string_view cp874) { return platform::text::Cp874ToUtf8(cp874); }

}  // namespace vel
