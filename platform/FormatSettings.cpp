/*
 * Hands out one function-local static settings object, built on first use.
 */
#include "platform/FormatSettings.h"

TFormatSettings& FormatSettings() {
  static TFormatSettings settings;
  return settings;
}
