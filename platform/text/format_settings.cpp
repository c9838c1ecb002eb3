/*
 * Hands out one read-only settings object, built on first use.
 */
#include "platform/text/format_settings.h"

namespace platform::text {

const FormatSettings& DefaultFormatSettings() {
  static const FormatSettings settings;
  return settings;
}

}  // namespace platform::text
