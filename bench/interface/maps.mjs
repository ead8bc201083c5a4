// What the web process maps and unmaps per tiny send: the real program sends ten times
// through the Send button while strace records mmap/munmap/mremap/madvise of every thread
// of the web process (the page's main thread is the process's own id).
//
//   scripts/with-display.sh node bench/interface/maps.mjs [sends]   (default 10; strace needed)

import { spawn } from "node:child_process";
import { readFileSync, readdirSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { childrenOf, sleep, startProgram } from "../support/program.mjs";

const root = resolve(import.meta.dirname, "../..");
const binary = process.env.MIREVOX_BIN ?? join(root, "native/out/release/mirevox");
const SENDS = Number(process.argv[2] ?? 10);

const server = createServer((req, res) => {
  res.writeHead(200, { "Content-Type": "text/plain" });
  res.end('{"ok":true,"id":9007199254740');
});
await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
const projects = [{
  id: "pj-b", type: "project", name: "Bench",
  baseUrls: [{ id: "bu-b", name: "Loopback", value: `http://127.0.0.1:${server.address().port}` }],
  children: [{ id: "rq-tiny", type: "request", name: "Tiny", method: "GET", endpoint: "/tiny" }],
}];
const program = await startProgram(binary, projects);
try {
  const { exec, execAsync, waitFor } = program;
  await exec("document.querySelector('[data-tree-id=\"pj-b\"]').click(); return true");
  await waitFor("return !!document.querySelector('[data-tree-id=\"rq-tiny\"]')");
  await exec("document.querySelector('[data-tree-id=\"rq-tiny\"]').click(); return true");
  await waitFor("return document.querySelector('[data-testid=request-pane]')?.getAttribute('data-request-id') === 'rq-tiny'");
  const web = childrenOf(program.appPid()).find((pid) => readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces"));
  // A first send and a rest, so that one-time set-up is not counted.
  const sendAll = (count) => execAsync(`
    const [count, done] = arguments;
    let sent = 0;
    const q = (id) => document.querySelector('[data-testid=' + id + ']');
    const next = () => {
      if (sent === count) return setTimeout(() => done(sent), 500);
      sent++;
      q('send-button').click();
      const wait = () => (q('cancel-button') ? setTimeout(wait, 2) : setTimeout(next, 300));
      setTimeout(wait, 2);
    };
    next();`, count);
  await sendAll(1);
  await sleep(1000);
  // One file per thread (out.<tid>), read into a row per thread.
  const traced = async (label, work) => {
    const slug = `mirevox-maps-${process.pid}-${label.replace(/\W+/g, "-")}`;
    const out = join(tmpdir(), slug);
    const strace = spawn("strace", ["-f", "-ff", "-e", "trace=mmap,munmap,mremap,madvise", "-o", out, "-p", String(web)], { stdio: "ignore" });
    await sleep(1000);
    const from = Date.now();
    await work();
    const ms = Date.now() - from;
    strace.kill("SIGINT");
    await new Promise((ok) => strace.once("exit", ok));
    const rows = [];
    for (const name of readdirSync(tmpdir()).filter((n) => n.startsWith(`${slug}.`))) {
      const tid = Number(name.split(".").pop());
      const calls = [...readFileSync(join(tmpdir(), name), "utf8").matchAll(/^(mmap|munmap|mremap|madvise)\((.*)\)\s+=/gm)];
      rmSync(join(tmpdir(), name));
      if (calls.length === 0) continue;
      const bytes = calls.map((m) => Number(m[2].split(", ")[1] ?? 0));
      let comm = "?";
      try { comm = readFileSync(`/proc/${web}/task/${tid}/comm`, "utf8").trim(); } catch {}
      rows.push({ name: tid === web ? `${comm} (main)` : comm, calls: calls.length,
        kinds: Object.fromEntries(["mmap", "munmap", "mremap", "madvise"].map((k) => [k, calls.filter((m) => m[1] === k).length])),
        mb: bytes.reduce((a, b) => a + b, 0) / 1048576, sizes: [...new Set(bytes)].sort((a, b) => b - a).slice(0, 5) });
    }
    rows.sort((a, b) => b.calls - a.calls);
    console.log(`${label}: ${ms} ms`);
    for (const r of rows) console.log(`  ${r.name.padEnd(26)} ${String(r.calls).padStart(5)} calls ${JSON.stringify(r.kinds)} ${r.mb.toFixed(1)} MB; largest ${r.sizes.join(", ")}`);
  };
  await traced("idle", () => sleep(3000));
  await traced(`${SENDS} sends, 300 ms apart`, () => sendAll(SENDS));
} finally {
  await program.stop();
  server.close();
}
