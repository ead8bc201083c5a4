// Ids for imported nodes and rows, in the shape of the model's ids (a prefix, a dash and
// the first 20 hex digits of a random version-4 UUID), drawn from a pool of random bytes:
// an import of ten thousand requests mints tens of thousands of them.
const DIGITS = "0123456789abcdef";
// Each byte's two hex digits as character codes: the digits go into one flat string at once,
// where a template of eleven parts made a rope the engine had to flatten later.
const HIGH = Uint8Array.from({ length: 256 }, (_, i) => DIGITS.charCodeAt(i >> 4));
const LOW = Uint8Array.from({ length: 256 }, (_, i) => DIGITS.charCodeAt(i & 15));
const POOL_SIZE = 4096;
let pool = new Uint8Array(0);
let at = POOL_SIZE;

function refill(): void {
  pool = new Uint8Array(POOL_SIZE);
  const c = globalThis.crypto as Crypto | undefined;
  if (c && typeof c.getRandomValues === "function") c.getRandomValues(pool);
  else for (let i = 0; i < POOL_SIZE; i++) pool[i] = Math.floor(Math.random() * 256);
  at = 0;
}

export function importId(prefix: string): string {
  if (at + 10 > POOL_SIZE) refill();
  const b = pool;
  const i = at;
  at += 10;
  // Bytes 6 and 8 carry the UUID's version (4) and variant (10xx) bits.
  const b6 = (b[i + 6] & 0x0f) | 0x40;
  const b8 = (b[i + 8] & 0x3f) | 0x80;
  const digits = String.fromCharCode(
    HIGH[b[i]], LOW[b[i]], HIGH[b[i + 1]], LOW[b[i + 1]], HIGH[b[i + 2]], LOW[b[i + 2]], HIGH[b[i + 3]], LOW[b[i + 3]],
    HIGH[b[i + 4]], LOW[b[i + 4]], HIGH[b[i + 5]], LOW[b[i + 5]], HIGH[b6], LOW[b6], HIGH[b[i + 7]], LOW[b[i + 7]],
    HIGH[b8], LOW[b8], HIGH[b[i + 9]], LOW[b[i + 9]],
  );
  return `${prefix}-${digits}`;
}
