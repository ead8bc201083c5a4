// Opt-in timings and memory readings for paths a rendering profiler cannot see. Off by
// default; while off every hook is one boolean test, so the calls stay in hot paths.

export interface MemoryReading {
  used: number;
  total: number;
  limit: number;
}

export interface MemoryRow extends MemoryReading {
  label: string;
  at: number;
}

export interface SummaryRow {
  label: string;
  n: number;
  min: number;
  median: number;
  max: number;
  mean: number;
}

let enabled = false;
const samples = new Map<string, number[]>();
const memoryRows: MemoryRow[] = [];
/** When each span ended, to set beside the frames (the last few thousand). */
const spanEnds: { label: string; end: number; ms: number }[] = [];
const wallStart = Date.now();

function now(): number {
  if (typeof performance !== "undefined" && typeof performance.now === "function") return performance.now();
  return Date.now() - wallStart;
}

function record(label: string, ms: number): void {
  if (spanEnds.length >= 5000) spanEnds.shift();
  spanEnds.push({ label, end: now(), ms });
  const list = samples.get(label);
  if (list) list.push(ms);
  else samples.set(label, [ms]);
}

const noop = () => {};

export function isPerfEnabled(): boolean {
  return enabled;
}

export function measure<T>(label: string, fn: () => T): T {
  if (!enabled) return fn();
  const start = now();
  try {
    return fn();
  } finally {
    record(label, now() - start);
  }
}

export async function measureAsync<T>(label: string, fn: () => Promise<T> | T): Promise<T> {
  if (!enabled) return fn();
  const start = now();
  try {
    return await fn();
  } finally {
    record(label, now() - start);
  }
}

/** A time measured elsewhere (a worker's own share of a span). */
export function recordSpan(label: string, ms: number): void {
  if (enabled) record(label, ms);
}

export function startSpan(label: string): () => void {
  if (!enabled) return noop;
  const start = now();
  let done = false;
  return () => {
    if (done) return;
    done = true;
    record(label, now() - start);
  };
}

const MIB = 1048576;

export function memoryNow(): MemoryReading | undefined {
  const memory =
    typeof performance !== "undefined"
      ? (performance as unknown as { memory?: { usedJSHeapSize: number; totalJSHeapSize: number; jsHeapSizeLimit: number } }).memory
      : undefined;
  if (!memory || typeof memory.usedJSHeapSize !== "number") return undefined;
  return {
    used: Math.round(memory.usedJSHeapSize / MIB),
    total: Math.round(memory.totalJSHeapSize / MIB),
    limit: Math.round(memory.jsHeapSizeLimit / MIB),
  };
}

export function mem(label: string): MemoryReading | undefined {
  if (!enabled) return undefined;
  const reading = memoryNow();
  if (!reading) return undefined;
  memoryRows.push({ label, ...reading, at: Math.round(now()) });
  return reading;
}

const round2 = (n: number) => Math.round(n * 100) / 100;

export function perfSummary(): SummaryRow[] {
  const rows: SummaryRow[] = [];
  for (const [label, list] of samples) {
    if (list.length === 0) continue;
    const sorted = [...list].sort((a, b) => a - b);
    const n = sorted.length;
    const sum = sorted.reduce((a, b) => a + b, 0);
    rows.push({
      label,
      n,
      min: round2(sorted[0]),
      median: round2(sorted[Math.floor(n / 2)]),
      max: round2(sorted[n - 1]),
      mean: round2(sum / n),
    });
  }
  return rows;
}

function memReport(): MemoryRow[] {
  if (memoryRows.length === 0) {
    console.log("[mvPerf] no memory samples — did you call __mvPerf.on() first?");
    if (!memoryNow()) console.warn("[mvPerf] performance.memory is not available in this engine at all");
    return [];
  }
  const rows = memoryRows.map((row) => ({ ...row }));
  console.table(rows);
  return rows;
}

export const perfConsole = {
  on(): void {
    enabled = true;
    samples.clear();
    spanEnds.length = 0;
    console.log("[mvPerf] recording — run __mvPerf.report() when done");
  },
  off(): void {
    enabled = false;
  },
  clear(): void {
    samples.clear();
    memoryRows.length = 0;
  },
  now: memoryNow,
  mem,
  memReport,
  get enabled(): boolean {
    return enabled;
  },
  summary: perfSummary,
  report(): SummaryRow[] {
    if (memoryRows.length > 0) memReport();
    const rows = perfSummary();
    if (rows.length === 0) {
      console.log("[mvPerf] nothing recorded — did you call __mvPerf.on() first?");
      return rows;
    }
    console.table(rows);
    return rows;
  },
  spans(): { label: string; end: number; ms: number }[] {
    return spanEnds.map((s) => ({ ...s }));
  },
  raw(): Record<string, number[]> {
    const out: Record<string, number[]> = {};
    for (const [label, list] of samples) out[label] = list.map(round2);
    return out;
  },
};

declare global {
  interface Window {
    __mvPerf?: typeof perfConsole;
  }
}

if (typeof window !== "undefined") window.__mvPerf = perfConsole;
