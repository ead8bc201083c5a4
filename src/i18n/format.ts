// Locale-aware formatting. Nothing here throws: unusable input renders as "—".
import "./common";
import { messages } from "./catalog";
import { localeRow } from "./locales";
import { currentLocale } from "./store";
import { translate } from "./translate";

const DASH = "—";

export const DATE_SHAPES: Record<string, Intl.DateTimeFormatOptions> = {
  time: { hour: "2-digit", minute: "2-digit" },
  timeSeconds: { hour: "2-digit", minute: "2-digit", second: "2-digit" },
  date: { year: "numeric", month: "short", day: "numeric" },
  dateTime: { year: "numeric", month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" },
};

// One platform formatter per (kind, locale); null remembers one that could not be made.
const cache = new Map<string, unknown>();

function cached<F>(kind: string, locale: string, make: (tag: string) => F): F | null {
  const id = `${kind}|${locale}`;
  if (!cache.has(id)) {
    try {
      cache.set(id, make(localeRow(locale).tag));
    } catch {
      cache.set(id, null);
    }
  }
  return (cache.get(id) as F | null) ?? null;
}

export function formatNumber(value: unknown, options?: Intl.NumberFormatOptions | null, locale: string = currentLocale()): string {
  if (typeof value !== "number" || !Number.isFinite(value)) return DASH;
  const kind = options ? `num-${JSON.stringify(options)}` : "num";
  const fmt = cached(kind, locale, (tag) => new Intl.NumberFormat(tag, options ?? undefined));
  try {
    return fmt ? fmt.format(value) : String(value);
  } catch {
    return String(value);
  }
}

/** A size in the language's units: bytes below 1 KB, else KB or MB with one decimal. */
export function formatSize(bytes: number, locale: string = currentLocale()): string {
  const unit = (key: string) => translate(messages, locale, `common.unit.${key}`);
  if (bytes < 1024) return `${formatNumber(bytes, null, locale)} ${unit("bytes")}`;
  const one = { minimumFractionDigits: 1, maximumFractionDigits: 1 };
  if (bytes < 1048576) return `${formatNumber(bytes / 1024, one, locale)} ${unit("kb")}`;
  return `${formatNumber(bytes / 1048576, one, locale)} ${unit("mb")}`;
}

function toDate(value: unknown): Date | null {
  let date: Date | null = null;
  if (value instanceof Date) date = value;
  else if (typeof value === "number" || typeof value === "string") date = new Date(value);
  return date && Number.isFinite(date.getTime()) ? date : null;
}

export function formatDate(value: unknown, shape: string = "dateTime", locale: string = currentLocale()): string {
  const date = toDate(value);
  if (!date) return DASH;
  const name = Object.prototype.hasOwnProperty.call(DATE_SHAPES, shape) ? shape : "dateTime";
  const fmt = cached(`date-${name}`, locale, (tag) => new Intl.DateTimeFormat(tag, DATE_SHAPES[name]));
  try {
    return fmt ? fmt.format(date) : date.toISOString();
  } catch {
    return date.toISOString();
  }
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

export function formatRelative(value: unknown, now: unknown = Date.now(), locale: string = currentLocale()): string {
  const date = toDate(value);
  const base = toDate(now);
  if (!date || !base) return DASH;
  const diff = date.getTime() - base.getTime();
  const abs = Math.abs(diff);
  if (abs < MINUTE) return translate(messages, locale, "common.time.justNow");
  if (abs >= 30 * DAY) return formatDate(date, "date", locale);
  const fmt = cached("rel", locale, (tag) => new Intl.RelativeTimeFormat(tag, { numeric: "auto" }));
  if (!fmt) return formatDate(date, "dateTime", locale);
  const sign = diff < 0 ? -1 : 1;
  // Half up on the size, then signed: 90 s ago is two minutes ago.
  const [amount, unit]: [number, Intl.RelativeTimeFormatUnit] =
    abs < HOUR ? [Math.round(abs / MINUTE), "minute"] : abs < DAY ? [Math.round(abs / HOUR), "hour"] : [Math.round(abs / DAY), "day"];
  try {
    return fmt.format(sign * amount, unit);
  } catch {
    return formatDate(date, "dateTime", locale);
  }
}

export function formatList(items: unknown, type: Intl.ListFormatType = "conjunction", locale: string = currentLocale()): string {
  const list = (Array.isArray(items) ? items : []).filter(Boolean).map((item) => String(item));
  if (list.length === 0) return "";
  if (list.length === 1) return list[0];
  const fmt = cached(`list-${type}`, locale, (tag) => new Intl.ListFormat(tag, { type }));
  try {
    return fmt ? fmt.format(list) : list.join(", ");
  } catch {
    return list.join(", ");
  }
}
