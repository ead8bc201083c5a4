// The warning list of one alert.

/** Most warnings one alert lists: a message box taller than the screen cannot be read or closed. */
export const MAX_ALERT_WARNINGS = 12;

export function warningLines(warnings: readonly string[]): string[] {
  if (warnings.length <= MAX_ALERT_WARNINGS) return [...warnings];
  const rest = warnings.length - MAX_ALERT_WARNINGS;
  return [...warnings.slice(0, MAX_ALERT_WARNINGS), `…and ${rest} more warning${rest === 1 ? "" : "s"}.`];
}
