// Where a process's anonymous memory grew between two smaps files (as BENCH_SMAPS writes them):
// mappings grouped by permissions and size class, the groups that grew most first.
//
//   node bench/memory/mappings.mjs before.txt after.txt

import { readFileSync } from "node:fs";

function parse(path) {
  const maps = [];
  for (const line of readFileSync(path, "utf8").split("\n")) {
    const head = /^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \d+\s*(.*)$/.exec(line);
    if (head) {
      const kb = Number((BigInt(`0x${head[2]}`) - BigInt(`0x${head[1]}`)) / 1024n);
      maps.push({ kb, perm: head[3], name: head[4].startsWith("/") ? "file" : head[4] || "[anon]", anon: 0 });
      continue;
    }
    const anon = /^Anonymous:\s+(\d+) kB/.exec(line);
    if (anon && maps.length) maps[maps.length - 1].anon = Number(anon[1]);
  }
  return maps;
}

const sizeClass = (kb) => (kb <= 16 ? "≤ 16 KB" : kb <= 128 ? "≤ 128 KB" : kb <= 1024 ? "≤ 1 MB" : kb <= 16384 ? "≤ 16 MB" : "> 16 MB");

function groups(maps) {
  const out = new Map();
  for (const m of maps) {
    if (!m.anon) continue;
    const key = `${m.perm} ${m.name} ${sizeClass(m.kb)}`;
    const g = out.get(key) ?? { count: 0, kb: 0 };
    g.count += 1;
    g.kb += m.anon;
    out.set(key, g);
  }
  return out;
}

const [before, after] = process.argv.slice(2).map((path) => groups(parse(path)));
const rows = [...new Set([...before.keys(), ...after.keys()])].map((key) => {
  const a = before.get(key) ?? { count: 0, kb: 0 };
  const b = after.get(key) ?? { count: 0, kb: 0 };
  return { key, grew: b.kb - a.kb, a, b };
});
rows.sort((x, y) => y.grew - x.grew);
const mb = (kb) => (kb / 1024).toFixed(1);
for (const { key, grew, a, b } of rows.slice(0, 12)) {
  console.log(`${mb(grew).padStart(7)} MB  ${key.padEnd(30)} mappings ${a.count} → ${b.count}, anonymous ${mb(a.kb)} → ${mb(b.kb)} MB`);
}
