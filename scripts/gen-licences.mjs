#!/usr/bin/env node
// Writes the licence notices the program shows offline, from what this build contains:
//   <out>/web.json     the npm production tree as installed
//   <out>/native.json  every shared library the executable loads, and the compiled-in
//                      headers, with their Debian copyright files
// Usage: gen-licences.mjs --out DIR --kind release|debug [--cc COMPILER] [--pkg-config "mod ..."]
// A release build fails when the native notices cannot be complete; a debug build
// writes what it found and the viewer says the build is not ready to distribute.
import { spawnSync } from "node:child_process";
import { closeSync, existsSync, mkdirSync, openSync, readFileSync, readSync, readdirSync, realpathSync, writeFileSync } from "node:fs";
import { basename, dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { noticesText } from "./licences/parse.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");

function args() {
  const out = { out: join(root, "build/licenses"), kind: "debug", cc: "c++", modules: [] };
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) {
    const [key, value] = [argv[i], argv[i + 1] ?? ""];
    if (key === "--out") out.out = resolve(value);
    else if (key === "--kind") out.kind = value;
    else if (key === "--cc") out.cc = value || "c++";
    else if (key === "--pkg-config") out.modules = value.split(/\s+/).filter(Boolean);
    else throw new Error(`unknown argument ${key}`);
  }
  return out;
}

function run(cmd, argv) {
  const r = spawnSync(cmd, argv, { encoding: "utf8", maxBuffer: 64 << 20 });
  if (r.error) throw new Error(`${cmd}: ${r.error.message}`);
  return r;
}

// ---- Web packages ----------------------------------------------------------------

const LICENSE_FILE = /^(licen[cs]e|copying)(\.(md|txt|markdown))?$/i;
const COPYLEFT = /\b(A?GPL|LGPL|MPL|EPL|CDDL|EUPL|OSL)\b/;

function readJson(path) {
  return JSON.parse(readFileSync(path, "utf8"));
}

function packageDir(name, from) {
  // Node's own lookup: the nearest node_modules upwards from the dependent package.
  for (let dir = from; ; dir = dirname(dir)) {
    const candidate = join(dir, "node_modules", name);
    if (existsSync(join(candidate, "package.json"))) return candidate;
    if (dir === dirname(dir)) return null;
  }
}

function licenseText(dir) {
  const file = readdirSync(dir).filter((n) => LICENSE_FILE.test(n)).sort()[0];
  return file ? readFileSync(join(dir, file), "utf8") : "";
}

function webPackages() {
  const seen = new Map();
  const visit = (name, from) => {
    const dir = packageDir(name, from);
    if (!dir) throw new Error(`web package ${name} is not installed; run npm ci`);
    const pkg = readJson(join(dir, "package.json"));
    const key = `${pkg.name}@${pkg.version}`;
    if (seen.has(key)) return;
    const license = typeof pkg.license === "string" ? pkg.license : (pkg.license?.type ?? "");
    const author = typeof pkg.author === "string" ? pkg.author : (pkg.author?.name ?? "");
    let text = licenseText(dir);
    // Monaco bundles other projects' code and ships their notices beside its licence.
    const notices = join(dir, "ThirdPartyNotices.txt");
    if (existsSync(notices)) text = `${text.trimEnd()}\n\n${readFileSync(notices, "utf8")}`;
    seen.set(key, {
      name: pkg.name,
      version: pkg.version,
      license,
      author,
      homepage: pkg.homepage ?? "",
      copyleft: COPYLEFT.test(license),
      text,
    });
    for (const dep of Object.keys(pkg.dependencies ?? {})) visit(dep, dir);
  };
  const top = readJson(join(root, "package.json"));
  for (const dep of Object.keys(top.dependencies ?? {})) visit(dep, root);
  return [...seen.values()].sort((a, b) => a.name.localeCompare(b.name) || a.version.localeCompare(b.version));
}

// ---- Native libraries --------------------------------------------------------------

// What the executable links beyond pkg-config's list: the C++ runtime and libc.
const RUNTIME_LIBS = ["stdc++", "gcc_s", "m", "c"];

function isElf(path) {
  try {
    const fd = openSync(path, "r");
    const buf = Buffer.alloc(4);
    readSync(fd, buf, 0, 4, 0);
    closeSync(fd);
    return buf.toString("latin1") === "\x7fELF";
  } catch {
    return false;
  }
}

/**
 * The shared libraries the executable loads, without needing the executable: the linker
 * resolves each library the target links, and ldd on those gives what they pull in.
 */
function nativeLibraries(cc, modules) {
  const names = new Set(RUNTIME_LIBS);
  if (modules.length) {
    const r = run("pkg-config", ["--libs", ...modules]);
    if (r.status !== 0) throw new Error(`pkg-config failed: ${r.stderr.trim()}`);
    for (const flag of r.stdout.split(/\s+/)) if (flag.startsWith("-l")) names.add(flag.slice(2));
  }
  const direct = [];
  const unresolved = [];
  for (const name of [...names].sort()) {
    const r = run(cc, [`-print-file-name=lib${name}.so`]);
    const path = r.stdout.trim();
    if (r.status === 0 && path.startsWith("/") && existsSync(path)) direct.push(realpathSync(path));
    else unresolved.push(`lib${name}.so`);
  }
  const loaded = new Set();
  for (const lib of direct) {
    if (!isElf(lib)) continue; // libc.so is a linker script; ldd on the others finds libc.so.6
    loaded.add(lib);
    const r = run("ldd", [lib]);
    for (const line of r.stdout.split("\n")) {
      const m = /(?:=>\s*)?(\/\S+)\s+\(0x/.exec(line);
      if (m) loaded.add(m[1]);
    }
  }
  return { paths: [...loaded].sort(), unresolved };
}

function usrMergeVariants(path) {
  const out = [path];
  if (path.startsWith("/usr/lib/")) out.push(path.slice(4));
  else if (path.startsWith("/lib/") || path.startsWith("/lib64/")) out.push("/usr" + path);
  return out;
}

/** path → Debian package, trying the path as given, its target and the /usr-merged twins. */
function owners(paths) {
  const candidates = new Map();
  for (const p of paths) {
    const list = new Set(usrMergeVariants(p));
    try {
      for (const v of usrMergeVariants(realpathSync(p))) list.add(v);
    } catch {}
    candidates.set(p, [...list]);
  }
  const all = [...new Set([...candidates.values()].flat())];
  const r = run("dpkg", ["-S", ...all]);
  const byPath = new Map();
  for (const line of r.stdout.split("\n")) {
    const m = /^(.+?): (\/.*)$/.exec(line);
    if (!m) continue;
    const pkg = m[1].split(",")[0].trim().replace(/:.*$/, "");
    for (const f of m[2].split(", ")) byPath.set(f.trim(), pkg);
  }
  const out = new Map();
  for (const [p, list] of candidates) {
    const pkg = list.map((v) => byPath.get(v)).find(Boolean);
    if (pkg) out.set(p, pkg);
  }
  return out;
}

function versions(pkgs) {
  const r = run("dpkg-query", ["-W", "-f=${Package} ${Version}\n", ...pkgs]);
  const out = new Map();
  for (const line of r.stdout.split("\n")) {
    const [name, version] = line.split(" ");
    if (name && version) out.set(name, version);
  }
  return out;
}

function nativeNotices(cc, modules) {
  const { paths, unresolved } = nativeLibraries(cc, modules);
  // nlohmann::json is compiled in: headers only, so no library on disk names it.
  const headers = [["nlohmann::json", "/usr/include/nlohmann/json.hpp"]].filter(([, p]) => existsSync(p));
  const owner = owners([...paths, ...headers.map(([, p]) => p)]);
  const groups = new Map();
  const missing = [...unresolved];
  const add = (path, label) => {
    const pkg = owner.get(path);
    if (!pkg) return missing.push(label);
    if (!groups.has(pkg)) groups.set(pkg, new Set());
    groups.get(pkg).add(label);
  };
  for (const p of paths) add(p, basename(p));
  for (const [label, p] of headers) add(p, label);
  const version = versions([...groups.keys()]);
  const packages = [];
  for (const [name, libs] of groups) {
    const file = `/usr/share/doc/${name}/copyright`;
    if (!existsSync(file)) {
      for (const l of libs) missing.push(l);
      continue;
    }
    packages.push({ name, version: version.get(name) ?? "", libraries: [...libs], copyright: readFileSync(file, "utf8") });
  }
  const commons = new Map();
  for (const pkg of packages) {
    for (const m of pkg.copyright.matchAll(/\/usr\/share\/common-licenses\/([A-Za-z0-9][A-Za-z0-9.+_-]*[A-Za-z0-9+])/g)) {
      const file = `/usr/share/common-licenses/${m[1]}`;
      if (!commons.has(m[1]) && existsSync(file)) commons.set(m[1], readFileSync(file, "utf8"));
    }
  }
  const libraryCount = packages.reduce((n, p) => n + p.libraries.length, 0);
  return {
    doc: { generated: libraryCount > 0, libraryCount, missingCount: missing.length, text: libraryCount ? noticesText(packages, commons) : "" },
    missing: missing.sort(),
    packageCount: packages.length,
  };
}

// ---- Main --------------------------------------------------------------------------

const opts = args();
const web = webPackages();
let native;
try {
  native = nativeNotices(opts.cc, opts.modules);
} catch (err) {
  native = { doc: { generated: false, libraryCount: 0, missingCount: 0, text: "" }, missing: [String(err.message ?? err)], packageCount: 0 };
}
const complete = native.doc.generated && native.doc.missingCount === 0;
if (!complete) {
  const what = native.missing.join(", ") || "no library found";
  if (opts.kind === "release") {
    console.error(`gen-licences: the native notices are incomplete (${what}); a release cannot ship without them`);
    process.exit(1);
  }
  console.warn(`gen-licences: native notices incomplete (${what}); this build is not ready to distribute`);
}
mkdirSync(opts.out, { recursive: true });
writeFileSync(join(opts.out, "web.json"), JSON.stringify(web) + "\n");
writeFileSync(join(opts.out, "native.json"), JSON.stringify(native.doc) + "\n");
console.log(
  `gen-licences: ${web.length} web packages; ${native.doc.libraryCount} native libraries from ${native.packageCount} packages` +
    (native.doc.missingCount ? `, ${native.doc.missingCount} missing` : ""),
);
