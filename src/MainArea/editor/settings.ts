// The request's own network settings: how stored fields are read, and what each control writes.
export const DEFAULT_RESPONSE_LIMIT_MB = 256;
export const RESPONSE_LIMIT_WARNING_MB = 512;
export const DEFAULT_MAX_REDIRECTS = 10;

type Req = Record<string, unknown>;

const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : Number.NaN);

/** A typed number: rounded, clamped, and `min` when it is not a number. */
export function clampTyped(text: string, min: number, max = Number.POSITIVE_INFINITY): number {
  const n = text.trim() === "" ? Number.NaN : Number(text);
  if (!Number.isFinite(n)) return min;
  return Math.min(max, Math.max(min, Math.round(n)));
}

export const timeoutFromText = (text: string) => clampTyped(text, 1);
export const hopsFromText = (text: string) => clampTyped(text, 1, 50);
export const sizeMbFromText = (text: string) => clampTyped(text, 1, 4096);

export function settingsView(req: Req) {
  const timeoutMs = num(req.timeoutMs) || 1000;
  const maxRedirects = Number.isFinite(num(req.maxRedirects)) ? num(req.maxRedirects) : DEFAULT_MAX_REDIRECTS;
  const maxResponseMb = num(req.maxResponseMb) || DEFAULT_RESPONSE_LIMIT_MB;
  return {
    timeoutEnabled: req.timeoutEnabled === true,
    timeoutMs,
    followRedirects: req.followRedirects !== false,
    maxRedirects,
    enableCookieJar: req.enableCookieJar === true,
    verifyTls: req.insecureSsl !== true,
    maxResponseEnabled: req.maxResponseEnabled === true,
    maxResponseMb,
    sizeWarning: maxResponseMb > RESPONSE_LIMIT_WARNING_MB,
  };
}

export function timeoutSwitchPatch(req: Req, on: boolean): Req {
  return { timeoutEnabled: on, timeoutMs: num(req.timeoutMs) || 1000 };
}

export function sizeSwitchPatch(req: Req, on: boolean): Req {
  return { maxResponseEnabled: on, maxResponseMb: num(req.maxResponseMb) || DEFAULT_RESPONSE_LIMIT_MB };
}

/** Whether the Settings sub-tab carries its dot (the size override does not light it). */
export function hasCustomSettings(req: Req): boolean {
  const hops = req.maxRedirects === undefined || req.maxRedirects === null ? DEFAULT_MAX_REDIRECTS : req.maxRedirects;
  return !!req.timeoutEnabled || req.followRedirects === false || hops !== DEFAULT_MAX_REDIRECTS || !!req.enableCookieJar || !!req.insecureSsl;
}
