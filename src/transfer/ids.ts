// Ids for imported nodes and rows, in the shape of the model's ids (a prefix, a dash and
// the first 20 hex digits of a random version-4 UUID), drawn from a pool of random bytes:
// an import of ten thousand requests mints tens of thousands of them.
const HEX = Array.from({ length: 256 }, (_, i) => i.toString(16).padStart(2, "0"));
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
  return (
    `${prefix}-${HEX[b[i]]}${HEX[b[i + 1]]}${HEX[b[i + 2]]}${HEX[b[i + 3]]}${HEX[b[i + 4]]}${HEX[b[i + 5]]}` +
    `${HEX[(b[i + 6] & 0x0f) | 0x40]}${HEX[b[i + 7]]}${HEX[(b[i + 8] & 0x3f) | 0x80]}${HEX[b[i + 9]]}`
  );
}
